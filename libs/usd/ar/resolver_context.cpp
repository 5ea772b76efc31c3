#include "libs/usd/ar/resolver_context.hpp"

#include <filesystem>

namespace tovel::usd {
namespace {
thread_local ArResolverContext t_current;
}

ArDefaultResolverContext::ArDefaultResolverContext(const std::vector<std::string>& searchPath) {
    for (const auto& folder : searchPath) {
        if (folder.empty()) continue;
        std::error_code ec;
        auto absolute = std::filesystem::absolute(folder, ec);
        search_path_.push_back(ec ? folder : absolute.lexically_normal().generic_string());
    }
}

std::string ArDefaultResolverContext::GetAsString() const {
    std::string out = "Search path: [";
    for (std::size_t i = 0; i < search_path_.size(); ++i) out += (i ? ", " : "") + search_path_[i];
    return out + "]";
}

std::string ArResolverContext::GetDebugString() const { return default_ ? default_->GetAsString() : std::string(); }

std::size_t ArResolverContext::Hash() const {
    if (!default_) return 0;
    std::size_t h = 0x9e3779b97f4a7c15ull;
    for (const auto& folder : default_->GetSearchPath())
        h = (h ^ std::hash<std::string>()(folder)) * 0x100000001b3ull;
    return h;
}

ArResolverContextBinder::ArResolverContextBinder(const ArResolverContext& context) : previous_(t_current) {
    t_current = context;
}

ArResolverContextBinder::~ArResolverContextBinder() { t_current = previous_; }

const ArResolverContext& ArGetCurrentResolverContext() { return t_current; }

}  // namespace tovel::usd
