/*
 * Walks from a prim up to, but not including, the pseudo-root and folds every prim's clip entries
 * into one set of names and a wildcard flag, from which the recipe key is written. Selections only
 * add up: a descendant can widen what an ancestor selects but cannot take a clip away. Because
 * names are lower-cased and kept in an ordered set, the key does not depend on the order, case or
 * repetition of the entries.
 */
#include "pipeline/prim/animation_selection.hpp"

#include "pipeline/prim/ascii_case.hpp"
#include "pipeline/prim/prim_readers.hpp"

#include <string_view>
#include <vector>

namespace tovel {
namespace {

// The result is a view into `text` and must not outlive it. " Run \n" has its first kept character
// at 1 and its last at 3, so three characters are returned.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string> entries_of(const usd::UsdPrim& prim) {
    std::vector<std::string> entries;
    if (const auto strings = read_usd_attr<usd::VtArray<std::string>>(prim, "tovel:animationClips")) {
        entries.assign(strings->begin(), strings->end());
    } else if (const auto tokens = read_usd_attr<usd::VtArray<usd::TfToken>>(prim, "tovel:animationClips")) {
        for (const usd::TfToken& token : *tokens) entries.push_back(token.GetString());
    } else if (const auto text = read_usd_string_attr(prim, "tovel:animationClips")) {
        std::string_view rest(*text);
        while (true) {
            const std::size_t comma = rest.find(',');
            // With no comma left, `comma` is npos and substr takes the whole rest, so the last
            // piece is stored before the loop ends. "Run, ,Walk" gives "Run", "" and "Walk"; the
            // caller drops the empty one.
            entries.emplace_back(trimmed(rest.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return entries;
}

}  // namespace

AnimationLibrarySelection inherited_animation_library_selection(const usd::UsdPrim& prim) {
    AnimationLibrarySelection selection;
    for (usd::UsdPrim walk = prim; walk && !walk.GetPath().IsAbsoluteRootPath(); walk = walk.GetParent()) {
        for (std::string& entry : entries_of(walk)) {
            entry = ascii_lowercase(std::move(entry));
            if (entry == "*") {
                // The walk goes on after a wildcard, so names are still collected: "*" with "Run"
                // gives the key "animation-library:*:run".
                selection.all_clips = true;
            } else if (!entry.empty()) {
                selection.names.insert(std::move(entry));
            }
        }
    }
    return selection;
}

std::string animation_library_recipe_key(const usd::UsdPrim& prim) {
    const AnimationLibrarySelection selection = inherited_animation_library_selection(prim);
    std::string key = selection.all_clips ? "animation-library:*" : "animation-library:selected";
    for (const std::string& name : selection.names) key += ":" + name;
    return key;
}

}  // namespace tovel
