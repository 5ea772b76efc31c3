/*
 * Brings USD's process-wide muted set into line with the list a root layer carries. The list is
 * parsed once, then each direct sublayer is matched against it under several spellings and muted
 * or unmuted. Since the set outlives any one scene, unmuting matters as much as muting.
 */
#include "tools/usd_inspector/reader/layer_muting.hpp"

#include <system_error>
#include <vector>

namespace tovel {

using usd::SdfLayer;
using usd::SdfLayerHandle;
using usd::SdfLayerRefPtr;

// For a layer at /a/b/scene.usda, "../lib/x.usda" becomes /a/lib/x.usda, while a rooted path
// ignores the layer.
std::filesystem::path resolve_sublayer_path(const SdfLayerHandle& layer, const std::string& authored) {
    const std::filesystem::path path(authored);
    if (path.has_root_directory()) return path.lexically_normal();
    std::filesystem::path base;
    if (layer && !layer->GetRealPath().empty()) {
        base = std::filesystem::path(layer->GetRealPath()).parent_path();
    } else {
        // The error_code overload does not throw; on failure the base is empty and the result
        // stays relative.
        std::error_code error;
        base = std::filesystem::current_path(error);
    }
    return (base / path).lexically_normal();
}

std::set<std::string> muted_layers_from_root(const SdfLayerHandle& layer) {
    std::set<std::string> result;
    if (!layer) return result;
    const usd::VtDictionary data = layer->GetCustomLayerData();
    const auto found = data.find("tovel:mutedLayers");
    if (found == data.end() || !found->second.IsHolding<std::string>()) return result;
    const std::string& text = found->second.UncheckedGet<std::string>();
    std::size_t start = 0;
    // With "a\n\nb" the starts are 0, 2 and 3: "a" is kept, the empty line is skipped, "b" ends at
    // the text's end, and start becomes 5, which stops the loop. Lines are not trimmed, so stray
    // spaces count as part of an entry.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) result.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

void apply_muted_layers_from_root(const std::string& scene_path) {
    const SdfLayerRefPtr root = SdfLayer::FindOrOpen(scene_path);
    if (!root) return;
    const std::set<std::string> muted = muted_layers_from_root(root);
    for (const std::string& authored : root->GetSubLayerPaths()) {
        const std::string resolved = resolve_sublayer_path(root, authored).string();
        std::vector<std::string> candidates{authored, resolved};
        // Opening the sublayer is only a way to learn its identifier; if that fails, the other two
        // spellings are still handled.
        if (const SdfLayerRefPtr opened = SdfLayer::FindOrOpen(resolved)) candidates.push_back(opened->GetIdentifier());
        bool listed = false;
        // The verdict is settled over all spellings before any is applied, so one match mutes them
        // all.
        for (const std::string& candidate : candidates) listed = listed || muted.contains(candidate);
        for (const std::string& candidate : candidates) {
            if (listed) {
                SdfLayer::AddToMutedLayers(candidate);
            } else {
                SdfLayer::RemoveFromMutedLayers(candidate);
            }
        }
    }
    // Covers entries that match no direct sublayer, such as a layer nested deeper.
    for (const std::string& entry : muted) SdfLayer::AddToMutedLayers(entry);
}

}  // namespace tovel
