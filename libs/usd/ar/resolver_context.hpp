#pragma once

// ArResolverContext: the settings asset resolution runs under for one stage,
// as a plain value: copied, compared, ordered and hashed, so stages and layer
// stacks opened under equal contexts can be told apart from the rest.
//
// The default resolver's context is ArDefaultResolverContext, a search path
// of folders. An empty context (the default) means "no settings".
// ArResolverContextBinder makes a context current for the calling thread
// for as long as the binder lives.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovel::usd {

class ArDefaultResolverContext {
public:
    ArDefaultResolverContext() = default;
    // Relative folders are made absolute against the current directory.
    explicit ArDefaultResolverContext(const std::vector<std::string>& searchPath);

    const std::vector<std::string>& GetSearchPath() const { return search_path_; }
    std::string GetAsString() const;

    bool operator==(const ArDefaultResolverContext& other) const { return search_path_ == other.search_path_; }
    bool operator<(const ArDefaultResolverContext& other) const { return search_path_ < other.search_path_; }

private:
    std::vector<std::string> search_path_;
};

class ArResolverContext {
public:
    ArResolverContext() = default;
    ArResolverContext(const ArDefaultResolverContext& context) : default_(context) {}

    bool IsEmpty() const { return !default_.has_value(); }
    // The held context of type T, or null.
    template <class T>
    const T* Get() const;
    std::string GetDebugString() const;

    bool operator==(const ArResolverContext& other) const { return default_ == other.default_; }
    bool operator!=(const ArResolverContext& other) const { return !(*this == other); }
    // Empty first, then by content.
    bool operator<(const ArResolverContext& other) const { return default_ < other.default_; }
    std::size_t Hash() const;

private:
    std::optional<ArDefaultResolverContext> default_;
};

template <>
inline const ArDefaultResolverContext* ArResolverContext::Get<ArDefaultResolverContext>() const {
    return default_ ? &*default_ : nullptr;
}

// Binds `context` to the calling thread until destroyed; binders nest.
class ArResolverContextBinder {
public:
    explicit ArResolverContextBinder(const ArResolverContext& context);
    ~ArResolverContextBinder();
    ArResolverContextBinder(const ArResolverContextBinder&) = delete;
    ArResolverContextBinder& operator=(const ArResolverContextBinder&) = delete;

private:
    ArResolverContext previous_;
};

// The context bound to the calling thread (empty when none is).
const ArResolverContext& ArGetCurrentResolverContext();

}  // namespace tovel::usd

template <>
struct std::hash<tovel::usd::ArResolverContext> {
    std::size_t operator()(const tovel::usd::ArResolverContext& context) const { return context.Hash(); }
};
