/*
 * Decides which source texts name a USD model, which ones a cook may read, and fetches their
 * bytes. A scoped read puts the text through the scope check first and only then hands it to the
 * plain reader, which tries the file system before the USD resolver. A refused or missing source
 * comes back as an empty optional.
 */
#include "pipeline/cook/model_source.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/source_file.hpp"
#include "pipeline/prim/ascii_case.hpp"
#include "pipeline/prim/project_scope.hpp"

#include "libs/usd/ar/resolver.hpp"

#include <filesystem>

namespace tovel {

std::string lowercase_extension(std::string_view path) {
    return ascii_lowercase(std::filesystem::path(path).extension().string());
}

// A package member such as "a.usdz[b.usdc]" has the extension ".usdc]" here, so it does not match.
bool is_openusd_model_source(std::string_view path) {
    const std::string extension = lowercase_extension(path);
    return extension == ".usd" || extension == ".usda" || extension == ".usdc" || extension == ".usdz";
}

std::optional<std::vector<std::byte>> read_resolved_asset(const std::string& text) {
    constexpr std::uint64_t kMaxSourceBytes = std::uint64_t{2} << 30;
    if (text.empty()) return std::nullopt;
    std::error_code error;
    // A regular file is settled here: if its read fails, the resolver is not tried.
    if (std::filesystem::is_regular_file(text, error)) return read_source_file(text, 1, kMaxSourceBytes);
    std::shared_ptr<const std::string> asset;
    try {
        asset = usd::ArGetResolver().OpenAsset(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!asset || asset->empty() || asset->size() > kMaxSourceBytes) return std::nullopt;
    const auto* begin = reinterpret_cast<const std::byte*>(asset->data());
    return std::vector<std::byte>(begin, begin + asset->size());
}

bool cook_source_in_scope(const std::string& text, const std::filesystem::path& scope) {
    if (text.empty()) return false;
    // Tested before the empty scope, so a store URI passes even when there is no scope.
    if (is_store_uri(text)) return true;
    if (scope.empty()) return false;  // no scope: nothing is readable
    return is_within_project_scope(scope, outer_package_file(text));
}

std::optional<std::vector<std::byte>> read_scoped_resolved_asset(const std::string& text,
                                                                 const std::filesystem::path& scope) {
    if (!cook_source_in_scope(text, scope)) return std::nullopt;
    return read_resolved_asset(text);
}

std::optional<std::string> store_uri_in_pointer_text(std::string_view text) {
    const std::size_t begin = text.find("tovel-store://");
    if (begin == std::string_view::npos) return std::nullopt;
    // Scanning starts at the scheme, which holds no stop character; text without one runs to its
    // end.
    std::size_t end = begin;
    while (end < text.size()) {
        const char c = text[end];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '"' || c == '\'' ||
            c == ',' || c == '}')
            break;
        ++end;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace tovel
