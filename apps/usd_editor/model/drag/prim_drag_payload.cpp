/*
 * Turns a list of prim paths into drag text and back, and works out the ancestors of a selection.
 * The writer removes empty and repeated paths before it counts them, so the form depends on how
 * many distinct paths remain. The reader trims the text, tests the prefix and leaves undoing the
 * slash escape to the JSON parser.
 */
#include "apps/usd_editor/model/drag/prim_drag_payload.hpp"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/drag/plain_text_items.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "libs/base/json_escape.hpp"

namespace tovel::editor {
namespace {

// The compact array with "/" escaped; none when a path is not UTF-8, which
// no JSON text can carry.
std::optional<std::string> compactPathArray(const std::vector<std::string>& paths) {
    std::string json = "[";
    for (const std::string& path : paths) {
        if (!isStrictUtf8(path)) return std::nullopt;
        // Anything past the opening bracket means a path came before, so a comma is due.
        if (json.size() > 1) json += ',';
        json += '"';
        for (const char c : json_escape(path)) {
            // Added after json_escape has run, so this backslash is not itself escaped: /A is
            // written as \/A.
            if (c == '/') json += '\\';
            json += c;
        }
        json += '"';
    }
    json += ']';
    return json;
}

}  // namespace

std::string tovelPrimDragPayload(const std::vector<std::string>& paths) {
    std::vector<std::string> kept;
    for (const std::string& path : paths) {
        if (path.empty() || std::find(kept.begin(), kept.end(), path) != kept.end()) continue;
        kept.push_back(path);
    }
    std::string payload(kPrimDragPrefix);
    if (kept.empty()) return payload;
    if (kept.size() > 1) {
        if (auto json = compactPathArray(kept)) return std::string(kPrimListDragPrefix) + *json;
    }
    return payload + kept.front();
}

std::vector<std::string> tovelPrimPaths(std::string_view payload) {
    const std::string_view text = trimmedWhitespace(payload);
    // The list prefix is tested first: "tovel-prim:" is a prefix of it.
    if (text.starts_with(kPrimListDragPrefix)) {
        // With exceptions off, broken JSON gives a discarded value, which is not an array and so
        // yields no paths.
        const auto json = nlohmann::json::parse(text.substr(kPrimListDragPrefix.size()), nullptr, false);
        if (!json.is_array()) return {};
        std::vector<std::string> paths;
        for (const auto& element : json) {
            // One element that is not a string rejects the whole list, including paths already
            // gathered.
            if (!element.is_string()) return {};
            auto path = element.get<std::string>();
            if (!path.empty()) paths.push_back(std::move(path));
        }
        return paths;
    }
    if (text.starts_with(kPrimDragPrefix)) {
        const std::string_view path = text.substr(kPrimDragPrefix.size());
        if (path.empty()) return {};
        return {std::string(path)};
    }
    return {};
}

std::unordered_set<std::string> hierarchySelectionAncestorPaths(const std::vector<std::string>& paths) {
    std::unordered_set<std::string> ancestors;
    for (const std::string& path : paths) {
        if (!path.starts_with('/')) continue;
        std::vector<std::string_view> pieces;
        std::string_view rest(path);
        while (!rest.empty()) {
            const auto slash = rest.find('/');
            const std::string_view piece = rest.substr(0, slash);
            if (!piece.empty()) pieces.push_back(piece);
            // The last piece has no slash after it; substr with npos has already taken the whole
            // rest.
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        std::string ancestor;
        // Stops before the last piece, so /World/Set/Lamp adds /World and /World/Set, while /World
        // alone adds nothing.
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            ancestor += '/';
            ancestor += pieces[i];
            ancestors.insert(ancestor);
        }
    }
    return ancestors;
}

}  // namespace tovel::editor
