/*
 * Describes a stage's layers for the report: it names them, lists the sublayer tree with depth and
 * mute state, and writes entries as JSON. A root under `.derived/workspaces` is treated as
 * composed: its first sublayer is the edit layer whose sublayers are listed, and its last supplies
 * the scene path to display. layers_from_stage collects the root's mute list and a visited set,
 * then append_sublayer_entries fills the result in display order.
 */
#include "tools/usd_inspector/inspector/layer_report.hpp"

#include "tools/usd_inspector/inspector/json_record.hpp"

#include <system_error>

namespace tovel {

using usd::SdfLayer;
using usd::SdfLayerHandle;
using usd::SdfLayerRefPtr;

// The path on disk is preferred; a layer without one, such as an anonymous layer, is known by its
// identifier. An expired handle gives the empty text.
std::string layer_identifier(const SdfLayerHandle& layer) {
    if (!layer) return {};
    const std::string& real = layer->GetRealPath();
    return real.empty() ? layer->GetIdentifier() : real;
}

// Tries the file name of the real path, then that of `fallback`, then `fallback` as it stands. The
// last step matters for text ending in a separator, such as `layers/`, whose file name is empty.
std::string layer_display_name(const SdfLayerHandle& layer, const std::string& fallback) {
    if (layer) {
        std::string name = std::filesystem::path(layer->GetRealPath()).filename().string();
        if (!name.empty()) return name;
    }
    std::string name = std::filesystem::path(fallback).filename().string();
    return name.empty() ? fallback : name;
}

bool layer_path_contains_fragment(const SdfLayerHandle& layer, std::string_view a, std::string_view b) {
    if (!layer) return false;
    const std::string text = layer_identifier(layer);
    return text.find(a) != std::string::npos || text.find(b) != std::string::npos;
}

bool is_workspace_composed_root(const SdfLayerHandle& root) {
    // The same directory in both separator styles, as the identifier is compared as plain text.
    return layer_path_contains_fragment(root, "/.derived/workspaces/", "\\.derived\\workspaces\\");
}

// Sublayers are ordered strongest first, so the front one is the edit layer. The result is null
// when the root is not composed, has no sublayers, or the layer does not open; callers must test
// it.
SdfLayerRefPtr workspace_edit_layer_from_composed_root(const SdfLayerHandle& root) {
    if (!root || !is_workspace_composed_root(root)) return {};
    const std::vector<std::string> sublayers = root->GetSubLayerPaths();
    if (sublayers.empty()) return {};
    return SdfLayer::FindOrOpen(resolve_sublayer_path(root, sublayers.front()).string());
}

std::string display_scene_uri_for_stage(const std::string& scene_path, const usd::UsdStageRefPtr& stage) {
    if (!stage) return scene_path;
    const SdfLayerHandle root = stage->GetRootLayer();
    if (!root || !is_workspace_composed_root(root)) return scene_path;
    const std::vector<std::string> sublayers = root->GetSubLayerPaths();
    if (sublayers.empty()) return scene_path;
    // The back entry is the weakest sublayer. With a single sublayer it is the same one the edit
    // layer comes from.
    return resolve_sublayer_path(root, sublayers.back()).string();
}

namespace {

// A layer counts as muted if the process-wide Sdf mute set holds it or the root's own list does.
bool is_muted_identifier(const std::string& identifier, const std::set<std::string>& root_list) {
    return !identifier.empty() && (SdfLayer::IsMuted(identifier) || root_list.contains(identifier));
}

// Pre-order over sublayers with an explicit stack: a deep or cyclic stack of
// layers never exhausts the call stack, and a layer already expanded is
// listed again but not expanded a second time.
void append_sublayer_entries(const SdfLayerRefPtr& start, std::int32_t start_depth,
                             const std::set<std::string>& root_list, std::set<std::string>& visited,
                             std::vector<JsonLayer>& out) {
    // Entries of one layer come out in authored order, each followed by its
    // own subtree, so the children are pushed in reverse after their entry.
    struct Task {
        // A task is one of two kinds: with `expand` set it uses `layer` and `depth`, otherwise
        // just the finished `entry`.
        SdfLayerRefPtr layer;
        std::int32_t depth;
        bool expand;  // false: emit the entry of `entry` first
        JsonLayer entry;
    };
    std::vector<Task> tasks{{start, start_depth, true, {}}};
    while (!tasks.empty()) {
        Task task = std::move(tasks.back());
        tasks.pop_back();
        if (!task.expand) {
            out.push_back(std::move(task.entry));
            continue;
        }
        if (!task.layer) continue;
        const std::string key = layer_identifier(task.layer);
        if (!key.empty()) {
            // This is what ends a cycle. If A includes B and B includes A, expanding A lists B,
            // expanding B lists A, and the second expansion of A stops here.
            if (visited.contains(key)) continue;
            visited.insert(key);
        }
        const std::set<std::string> parent_list = muted_layers_from_root(task.layer);
        std::vector<Task> children;
        for (const std::string& authored : task.layer->GetSubLayerPaths()) {
            const std::string resolved = resolve_sublayer_path(task.layer, authored).string();
            SdfLayerRefPtr opened = SdfLayer::FindOrOpen(resolved);
            // A sublayer that cannot be opened gets no entry, and the walk goes on with its
            // siblings.
            if (!opened) continue;
            JsonLayer entry;
            entry.identifier = opened->GetIdentifier().empty() ? resolved : opened->GetIdentifier();
            entry.name = layer_display_name(opened, authored);
            entry.path = authored;
            entry.depth = task.depth;
            // The list of the layer that includes this one counts too, so the same layer can
            // appear muted under one parent and unmuted under another.
            entry.muted = is_muted_identifier(entry.identifier, root_list) ||
                          (!entry.identifier.empty() && parent_list.contains(entry.identifier));
            // Each sublayer yields two tasks, its entry and then its expansion one level deeper.
            // The entry is queued before `opened` is moved away.
            children.push_back({nullptr, 0, false, std::move(entry)});
            children.push_back({std::move(opened), task.depth + 1, true, {}});
        }
        // The stack is last in, first out. For sublayers X and Y the reversed push leaves X's
        // entry on top, then X's expansion; what that adds lands above Y's entry, so X's subtree
        // is finished before Y appears.
        for (auto it = children.rbegin(); it != children.rend(); ++it) tasks.push_back(std::move(*it));
    }
}

}  // namespace

std::vector<JsonLayer> layers_from_stage(const usd::UsdStageRefPtr& stage) {
    std::vector<JsonLayer> out;
    if (!stage) return out;
    const SdfLayerRefPtr root = stage->GetRootLayer();
    if (!root) return out;
    const std::set<std::string> root_list = muted_layers_from_root(root);
    std::set<std::string> visited;
    // The composed root gets no entry of its own: the listing starts at depth 0 with the edit
    // layer's sublayers, still checked against the root's mute list. If the edit layer does not
    // open, the result is empty.
    if (is_workspace_composed_root(root)) {
        if (const SdfLayerRefPtr edit = workspace_edit_layer_from_composed_root(root)) {
            append_sublayer_entries(edit, 0, root_list, visited, out);
        }
        return out;
    }
    JsonLayer entry;
    entry.identifier = root->GetIdentifier();
    entry.name = layer_display_name(root, entry.identifier);
    entry.path = root->GetRealPath();
    entry.root = true;
    entry.muted = is_muted_identifier(entry.identifier, root_list);
    out.push_back(std::move(entry));
    // The root entry is already in place, so its sublayers start at depth 1.
    append_sublayer_entries(root, 1, root_list, visited, out);
    return out;
}

void append_layer_json(std::string& out, const JsonLayer& layer) {
    out += '{';
    append_record_member(out, "identifier", layer.identifier);
    append_record_member(out, "name", layer.name);
    append_record_member(out, "path", layer.path);
    // The comma is written by hand because a numeric member has no helper that adds it.
    out += ',';
    append_record_key(out, "depth");
    append_record_signed(out, layer.depth);
    append_record_bool_member(out, "root", layer.root);
    append_record_bool_member(out, "muted", layer.muted);
    append_record_bool_member(out, "writable", layer.writable);
    append_record_bool_member(out, "system", layer.system);
    out += '}';
}

}  // namespace tovel
