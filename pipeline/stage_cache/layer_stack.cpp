/*
 * Answers questions about a root layer and its sublayers by comparing path and identifier strings,
 * opening sublayer files where the strings alone don't settle it. Authored sublayer entries go
 * through resolve_sublayer_path, so the search, the mute test and the choice of operation root
 * agree on the file a relative entry names. An overlay root hands its role to its first sublayer,
 * while layer_for_identifier starts at the stage's own root layer. The functions keep no state of
 * their own between calls.
 */
#include "pipeline/stage_cache/layer_stack.hpp"

#include "pipeline/stage_cache/layer_muting.hpp"

#include <set>
#include <system_error>
#include <vector>

namespace tovel {

using usd::SdfLayer;
using usd::SdfLayerHandle;
using usd::SdfLayerRefPtr;

std::filesystem::path layer_folder(const SdfLayerHandle& layer) {
    const std::string& real = layer ? layer->GetRealPath() : std::string();
    // Normalised before the parent is taken: "/p/a/../b/root.usda" gives "/p/b", not "/p/a/../b".
    return real.empty() ? std::filesystem::path() : std::filesystem::path(real).lexically_normal().parent_path();
}

bool root_opinion_names_only_children(const SdfLayerHandle& layer, const usd::SdfPrimSpec& root,
                                      const std::function<bool(std::string_view property)>& allowed) {
    if (!layer || !root) return false;
    const auto& keys = usd::SdfFieldKeys();
    // The first field not accounted for here makes the answer false. Without `allowed`, a property
    // list counts as such a field; with it, the list is passed over and each property is judged by
    // name below.
    for (const usd::TfToken& field : layer->ListFields(root.GetPath())) {
        if (field == usd::SdfChildrenKeys().PrimChildren) continue;
        if (allowed && field == usd::SdfChildrenKeys().PropertyChildren) continue;
        if (field == keys.Specifier && root.GetSpecifier() == usd::SdfSpecifier::Over) continue;
        return false;
    }
    if (!allowed) return true;
    for (const usd::SdfPropertySpec& property : root.GetProperties()) {
        if (!allowed(property.GetPath().GetName())) return false;
    }
    return true;
}

std::filesystem::path resolve_sublayer_path(const SdfLayerHandle& layer, const std::string& authored) {
    const std::filesystem::path path(authored);
    // A path with a root directory but no drive, such as "/lib/a.usda" on Windows, is kept too,
    // though is_absolute would be false for it there. Relative case: "../lib/a.usda" in a layer
    // under "/p/scene" becomes "/p/lib/a.usda".
    if (path.has_root_directory()) return path.lexically_normal();
    std::filesystem::path base = layer_folder(layer);
    if (base.empty()) {
        std::error_code error;
        // The error_code overload doesn't throw; on failure the base is empty and the result stays
        // relative.
        base = std::filesystem::current_path(error);
    }
    return (base / path).lexically_normal();
}

bool is_workspace_overlay_root(const SdfLayerHandle& root) {
    if (!root) return false;
    const std::string& real = root->GetRealPath();
    const std::string& text = real.empty() ? root->GetIdentifier() : real;
    // The leading separator is part of the match, so a relative ".derived/workspaces/w/root.usda"
    // doesn't count.
    return text.find("/.derived/workspaces/") != std::string::npos ||
           text.find("\\.derived\\workspaces\\") != std::string::npos;
}

SdfLayerRefPtr operation_root_of_root_layer(const SdfLayerHandle& root) {
    if (!root) return {};
    const SdfLayerRefPtr self = root.lock();
    if (is_workspace_overlay_root(root)) {
        const std::vector<std::string> sublayers = root->GetSubLayerPaths();
        if (!sublayers.empty()) {
            // Only the first entry is tried; when it doesn't open, the overlay root itself is the
            // answer.
            if (SdfLayerRefPtr first = SdfLayer::FindOrOpen(resolve_sublayer_path(root, sublayers.front()).string())) {
                return first;
            }
        }
    }
    return self;
}

SdfLayerHandle layer_operation_root_layer(const usd::UsdStageRefPtr& stage) {
    if (!stage || !stage->GetRootLayer()) return {};
    const SdfLayerRefPtr root = operation_root_of_root_layer(stage->GetRootLayer());
    return root ? SdfLayerHandle(root) : stage->GetRootLayer();
}

SdfLayerRefPtr layer_for_identifier(const usd::UsdStageRefPtr& stage, const std::string& identifier) {
    if (!stage) return {};
    const SdfLayerHandle root = stage->GetRootLayer();
    if (!root) return {};
    if (identifier.empty() || identifier == root->GetIdentifier() || identifier == root->GetRealPath()) return root.lock();

    // Pre-order over the sublayer tree with an explicit stack: each frame is
    // one layer and the position of the next sublayer entry to look at, so a
    // deep stack never exhausts the call stack and the visit order is that of
    // a recursive search.
    struct Frame {
        SdfLayerRefPtr layer;
        std::vector<std::string> sublayers;
        std::size_t next = 0;
    };
    std::set<std::string> visited;
    // The real path comes first so that one file reached under two identifiers counts as one
    // layer; a layer without a file falls back to its identifier.
    const auto visit_key = [](const SdfLayerHandle& layer) {
        return layer->GetRealPath().empty() ? layer->GetIdentifier() : layer->GetRealPath();
    };
    std::vector<Frame> frames;
    visited.insert(visit_key(root));
    frames.push_back({root.lock(), root->GetSubLayerPaths(), 0});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next >= frame.sublayers.size()) {
            frames.pop_back();
            continue;
        }
        // The position moves on before any `continue` below, so an entry that fails to open or
        // repeats is not looked at twice.
        const std::string authored = frame.sublayers[frame.next++];
        const std::string resolved = resolve_sublayer_path(frame.layer, authored).string();
        SdfLayerRefPtr sublayer = SdfLayer::FindOrOpen(resolved);
        // Tested before the null check: an entry the identifier names but that doesn't open ends
        // the search with null instead of letting a later layer match.
        if (identifier == authored || identifier == resolved) return sublayer;
        if (!sublayer) continue;
        if (identifier == sublayer->GetIdentifier() || identifier == sublayer->GetRealPath()) return sublayer;
        const std::string key = visit_key(sublayer);
        // A repeated layer was already compared above, so only its descent is skipped. With root
        // listing a, a listing b and b listing a, the second a stops here.
        if (!key.empty() && !visited.insert(key).second) continue;
        std::vector<std::string> children = sublayer->GetSubLayerPaths();
        // The push may move the frames, so `frame` must not be used after it.
        frames.push_back({std::move(sublayer), std::move(children), 0});
    }
    return {};
}

bool layer_is_muted_for_root(const SdfLayerHandle& root, const std::string& identifier, const SdfLayerHandle& layer) {
    if (!root || !layer) return false;
    if (root->GetIdentifier() == layer->GetIdentifier()) return false;
    const std::set<std::string> muted = muted_layers_from_root(root);
    if (muted.empty()) return false;
    // The muted list may spell a layer in any of its forms, so the spellings known for it are
    // gathered first and looked up together at the end.
    std::vector<std::string> candidates{identifier, layer->GetIdentifier(), layer->GetRealPath()};
    for (const std::string& authored : root->GetSubLayerPaths()) {
        const std::string resolved = resolve_sublayer_path(root, authored).string();
        const SdfLayerRefPtr opened = SdfLayer::FindOrOpen(resolved);
        const bool describes = identifier == authored || identifier == resolved ||
                               (opened && (identifier == opened->GetIdentifier() ||
                                           opened->GetIdentifier() == layer->GetIdentifier()));
        if (!describes) continue;
        candidates.push_back(authored);
        candidates.push_back(resolved);
        if (opened) {
            candidates.push_back(opened->GetIdentifier());
            candidates.push_back(opened->GetRealPath());
        }
    }
    for (const std::string& candidate : candidates) {
        // A layer without a file has an empty real path, which must not match an empty entry in
        // the muted list.
        if (!candidate.empty() && muted.contains(candidate)) return true;
    }
    return false;
}

bool root_content_requires_layer_stack_initialization(const SdfLayerHandle& layer) {
    if (!layer) return false;
    if (!layer->GetSubLayerPaths().empty()) return false;
    return !layer->GetRootPrims().empty();
}

}  // namespace tovel
