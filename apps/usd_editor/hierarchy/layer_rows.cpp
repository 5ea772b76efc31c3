#include "apps/usd_editor/hierarchy/layer_rows.hpp"

#include <algorithm>

namespace tovel::editor {

namespace {

bool nestedDeeperThanOne(const UsdLayerInfo& layer) { return layer.depth && *layer.depth > 1; }

}  // namespace

bool isSystemLayer(const UsdLayerInfo& layer) { return layer.system.value_or(false); }

int layerIndentLevel(const UsdLayerInfo& layer) {
    if (!layer.depth) return 0;
    return static_cast<int>(std::clamp<std::int64_t>(*layer.depth, 0, 8));
}

std::string layerDisplayName(const UsdLayerInfo& layer) {
    if (!layer.name.empty()) return layer.name;
    return layer.root ? "Root Layer" : "Layer";
}

std::unordered_set<std::string> movableLayerIdentifiers(const std::vector<UsdLayerInfo>& layers) {
    std::unordered_set<std::string> movable;
    for (const UsdLayerInfo& layer : layers) {
        if (!layer.root && layer.writable && !isSystemLayer(layer) && !nestedDeeperThanOne(layer)) {
            movable.insert(layer.identifier);
        }
    }
    return movable;
}

int minimumLayerIndex(const std::vector<UsdLayerInfo>& layers) {
    return std::any_of(layers.begin(), layers.end(), [](const UsdLayerInfo& layer) { return layer.root; }) ? 1 : 0;
}

std::unordered_map<std::string, int> layerIndexByIdentifier(const std::vector<UsdLayerInfo>& layers) {
    std::unordered_map<std::string, int> indices;
    for (std::size_t i = 0; i < layers.size(); ++i) indices.emplace(layers[i].identifier, static_cast<int>(i));
    return indices;
}

std::string layerDragPayload(const UsdLayerInfo& layer) {
    if (layer.root || isSystemLayer(layer) || !layer.writable || layerIndentLevel(layer) > 1) return {};
    return "tovel-layer:" + layer.identifier;
}

bool layerRowDropAccepted(const std::vector<UsdLayerInfo>& layers, const std::optional<std::string>& dragged,
                          const std::string& targetIdentifier) {
    if (!dragged || *dragged == targetIdentifier) return false;
    const auto indices = layerIndexByIdentifier(layers);
    const auto target = indices.find(targetIdentifier);
    if (target != indices.end() && nestedDeeperThanOne(layers[static_cast<std::size_t>(target->second)])) return false;
    return movableLayerIdentifiers(layers).count(*dragged) != 0;
}

std::optional<int> layerRowDropDestination(const std::vector<UsdLayerInfo>& layers,
                                           const std::optional<std::string>& dragged,
                                           const std::string& targetIdentifier, double dropY) {
    if (!layerRowDropAccepted(layers, dragged, targetIdentifier)) return std::nullopt;
    const auto indices = layerIndexByIdentifier(layers);
    const auto source = indices.find(*dragged);
    const auto target = indices.find(targetIdentifier);
    const int count = static_cast<int>(layers.size());
    if (source == indices.end() || target == indices.end()) return std::nullopt;
    const int s = source->second;
    int t = target->second;
    if (s < 0 || s >= count || t < 0 || t >= count) return std::nullopt;
    if (nestedDeeperThanOne(layers[static_cast<std::size_t>(s)]) ||
        nestedDeeperThanOne(layers[static_cast<std::size_t>(t)])) {
        return std::nullopt;
    }
    const int minimum = minimumLayerIndex(layers);
    const int upper = std::max(count - 1, minimum);
    if (dropY > kLayerRowUpperPart) t += 1;
    if (s < t) t -= 1;
    t = std::max(t, minimum);
    return std::min(t, upper);
}

LayerRowState layerRowState(const UsdLayerInfo& layer, const std::string& activeIdentifier, bool canMergeDown) {
    const bool system = isSystemLayer(layer);
    LayerRowState row;
    row.active = layer.identifier == activeIdentifier;
    row.handleSymbol = system ? "pencil.and.outline" : "line.3.horizontal";
    row.activeSymbol = row.active ? "smallcircle.filled.circle" : "circle";
    row.activeButtonEnabled = layer.writable && !system && !layer.muted;
    row.activeButtonHelp = layer.muted ? "Enable layer before editing it" : "Set active edit layer";
    row.showsSwitchAndRemove = !layer.root;
    row.switchEnabled = !system && layer.writable;
    row.switchHelp = system ? "Workspace edit layer is always enabled" : "Enable layer";
    row.removeButtonEnabled = !system && layer.writable;
    row.removeButtonHelp = system ? "Workspace edit layer cannot be removed" : "Remove layer from stack";
    row.name = layerDisplayName(layer);
    row.opacity = layer.muted ? 0.48 : 1.0;
    row.setActiveEnabled = !row.active && !layer.muted && layer.writable && !system;
    row.muteLabel = layer.muted ? "Enable Layer" : "Disable Layer";
    row.muteSymbol = layer.muted ? "eye" : "eye.slash";
    row.muteEnabled = layer.writable && !system && !layer.root;
    row.mergeDownEnabled = canMergeDown;
    row.clearEnabled = layer.writable && !system && !layer.muted;
    row.removeEnabled = layer.writable && !system && !layer.root;
    return row;
}

double resizedLayerPaneHeight(double startHeight, double startY, double currentY) {
    return std::clamp(startHeight + (currentY - startY), kLayerPaneMinimumHeight, kLayerPaneMaximumHeight);
}

}  // namespace tovel::editor
