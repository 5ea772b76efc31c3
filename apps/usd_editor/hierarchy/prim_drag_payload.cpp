/*
 * Writes dragged prim paths as prefixed text and reads such text back into paths. Both directions
 * share the two prefixes, and the reader answers text it does not recognise with an empty list.
 */
#include "apps/usd_editor/hierarchy/prim_drag_payload.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/hierarchy/hierarchy_selection_state.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {
constexpr std::string_view kOnePrefix = "tovel-prim:";
constexpr std::string_view kManyPrefix = "tovel-prims:";
}  // namespace

std::string tovelPrimDragPayload(const std::vector<std::string>& paths) {
    const std::vector<std::string> unique = normalizedHierarchySelectionPaths(paths);
    // No paths gives the bare prefix, which tovelPrimPaths reads back as an empty list.
    if (unique.size() <= 1) return std::string(kOnePrefix) + (unique.empty() ? std::string() : unique.front());
    try {
        return std::string(kManyPrefix) + nlohmann::json(unique).dump();
    } catch (const nlohmann::json::exception&) {
        // Invalid UTF-8 in a path cannot be written as JSON.
        return std::string(kOnePrefix) + unique.front();
    }
}

std::vector<std::string> tovelPrimPaths(const std::string& payload) {
    const std::string_view view = trimmedWhitespace(payload);
    if (view.substr(0, kManyPrefix.size()) == kManyPrefix) {
        // With exceptions turned off, bad JSON gives a discarded value, which is not an array and
        // so fails the next test.
        const auto json = nlohmann::json::parse(view.substr(kManyPrefix.size()), nullptr, false);
        if (!json.is_array()) return {};
        std::vector<std::string> paths;
        for (const auto& element : json) {
            // One element that is not a string refuses the whole list, while empty strings are
            // only skipped.
            if (!element.is_string()) return {};
            std::string path = element.get<std::string>();
            if (!path.empty()) paths.push_back(std::move(path));
        }
        return paths;
    }
    if (view.substr(0, kOnePrefix.size()) == kOnePrefix && view.size() > kOnePrefix.size()) {
        return {std::string(view.substr(kOnePrefix.size()))};
    }
    return {};
}

}  // namespace tovel::editor
