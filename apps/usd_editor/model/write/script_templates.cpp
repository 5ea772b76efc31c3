/*
 * Picks a script example's ID from a Store item, trying its source, then its uri, then its name.
 */
#include "apps/usd_editor/model/write/script_templates.hpp"

#include "libs/base/prim_name.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

std::string storeScriptExampleID(const StoreCatalogItem& item) {
    if (item.source) {
        const std::string_view source = trimmedWhitespace(*item.source);
        constexpr std::string_view kPrefix = "example:";
        // A source without the prefix falls through to the uri.
        if (source.starts_with(kPrefix)) return std::string(source.substr(kPrefix.size()));
    }
    std::string_view uri = item.uri;
    while (!uri.empty() && uri.back() == '/') uri.remove_suffix(1);
    if (!uri.empty()) {
        // Trailing slashes are gone by now, so "a/b/" gives "b"; a uri of slashes alone falls to
        // the name.
        const std::size_t slash = uri.rfind('/');
        return std::string(slash == std::string_view::npos ? uri : uri.substr(slash + 1));
    }
    return tovel::sanitize_prim_name(item.name);
}

}  // namespace tovel::editor
