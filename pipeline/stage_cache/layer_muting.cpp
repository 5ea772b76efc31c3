/*
 * Keeps a root layer's muted list as text in its custom data and carries it over to the
 * process-wide muted set. Reading and writing the text touch only the layer; muting touches only
 * the process. Opening a scene joins the two: it reads the list, then mutes or unmutes each
 * sublayer to match.
 */
#include "pipeline/stage_cache/layer_muting.hpp"

#include "pipeline/stage_cache/layer_stack.hpp"

#include <vector>

namespace tovel {

using usd::SdfLayer;
using usd::SdfLayerHandle;
using usd::SdfLayerRefPtr;

std::set<std::string> muted_layers_from_root(const SdfLayerHandle& layer) {
    std::set<std::string> result;
    if (!layer) return result;
    const usd::VtDictionary data = layer->GetCustomLayerData();
    const auto found = data.find(kMutedLayersKey);
    if (found == data.end() || !found->second.IsHolding<std::string>()) return result;
    const std::string& text = found->second.UncheckedGet<std::string>();
    std::size_t start = 0;
    // "a\nb\n" gives "a" and "b", then an empty rest at start 4 that is skipped. A last line
    // without a line feed is read too.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) result.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

void set_muted_layers_on_root(const SdfLayerHandle& layer, const std::set<std::string>& muted) {
    if (!layer) return;
    // The whole dictionary is read, changed and set back, so the layer's other keys survive.
    usd::VtDictionary data = layer->GetCustomLayerData();
    if (muted.empty()) {
        data.erase(kMutedLayersKey);
    } else {
        // std::set iterates in ascending byte order, the persisted order.
        std::string text;
        for (const std::string& member : muted) {
            text += member;
            text += '\n';
        }
        data[kMutedLayersKey] = usd::VtValue(text);
    }
    layer->SetCustomLayerData(data);
}

void set_layer_muted_in_process(const SdfLayerHandle& root, const std::string& alias, bool muted) {
    if (alias.empty()) return;
    // An identifier with a scheme ("anon:...") names no file.
    const std::size_t colon = alias.find(':');
    // A colon counts only before the first "/": "anon:x" has a scheme, "./a:b.usda" is a path.
    const bool scheme = colon != std::string::npos && alias.find('/') > colon;
    const std::string identifier = scheme ? alias : resolve_sublayer_path(root, alias).string();
    if (muted) {
        SdfLayer::AddToMutedLayers(identifier);
    } else {
        SdfLayer::RemoveFromMutedLayers(identifier);
    }
}

void apply_muted_layers_from_root(const std::string& scene_path) {
    const SdfLayerRefPtr scene_root = SdfLayer::FindOrOpen(scene_path);
    if (!scene_root) return;
    const SdfLayerRefPtr root = operation_root_of_root_layer(scene_root);
    const std::set<std::string> muted = muted_layers_from_root(root);
    for (const std::string& authored : root->GetSubLayerPaths()) {
        const std::string resolved = resolve_sublayer_path(root, authored).string();
        std::vector<std::string> aliases;
        if (!authored.empty()) aliases.push_back(authored);
        if (!resolved.empty()) aliases.push_back(resolved);
        if (const SdfLayerRefPtr opened = SdfLayer::FindOrOpen(resolved)) aliases.push_back(opened->GetIdentifier());
        // One listed spelling mutes the sublayer under all its spellings. With none listed they
        // are all unmuted, which clears a mute left in the process from earlier.
        bool listed = false;
        for (const std::string& alias : aliases) listed = listed || muted.contains(alias);
        for (const std::string& alias : aliases) set_layer_muted_in_process(root, alias, listed);
    }
    // Runs last, so a listed entry ends up muted even if the loop above unmuted the same
    // identifier, and entries that are not direct sublayers are covered.
    for (const std::string& entry : muted) set_layer_muted_in_process(root, entry, true);
}

}  // namespace tovel
