/*
 * Decides how the layers pane presents each layer and where a dragged layer lands, using only the
 * values passed in. The movable set, the index map and the minimum index are computed once from
 * the list and stored in the drop delegate, whose checks then read those stored copies. A drop
 * runs the validity check first, takes the shared drag state, and turns the target row and pointer
 * height into an index.
 */
#include "apps/usd_editor/hierarchy/layer_rows.hpp"

#include <algorithm>

namespace tovel::editor {

namespace {

// An absent depth counts as not nested: depth 1 gives false, depth 2 gives true.
bool nestedDeeperThanOne(const UsdLayerInfo& layer) { return layer.depth && *layer.depth > 1; }

}  // namespace

bool isSystemLayer(const UsdLayerInfo& layer) { return layer.system.value_or(false); }

int layerIndentLevel(const UsdLayerInfo& layer) {
    if (!layer.depth) return 0;
    // Clamped as a 64-bit value before the cast, so a huge depth becomes 8 instead of being cut
    // down to some other int.
    return static_cast<int>(std::clamp<std::int64_t>(*layer.depth, 0, 8));
}

std::string layerDisplayName(const UsdLayerInfo& layer) {
    if (!layer.name.empty()) return layer.name;
    return layer.root ? "Root Layer" : "Layer";
}

std::unordered_set<std::string> movableLayerIdentifiers(const std::vector<UsdLayerInfo>& layers) {
    std::unordered_set<std::string> movable;
    for (const UsdLayerInfo& layer : layers) {
        // The same conditions as in layerDragPayload, so a row that offers a payload is also in
        // this set. The two have to change together.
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
    // emplace leaves an existing entry alone, which is what makes the first of two equal
    // identifiers win.
    for (std::size_t i = 0; i < layers.size(); ++i) indices.emplace(layers[i].identifier, static_cast<int>(i));
    return indices;
}

std::string layerDragPayload(const UsdLayerInfo& layer) {
    // The clamped indent exceeds 1 exactly when the depth does, so this matches
    // nestedDeeperThanOne.
    if (layer.root || isSystemLayer(layer) || !layer.writable || layerIndentLevel(layer) > 1) return {};
    return "tovel-layer:" + layer.identifier;
}

LayerRowDropDelegate LayerRowDropDelegate::make(const UsdLayerInfo& target, const std::vector<UsdLayerInfo>& layers,
                                                 std::optional<std::string>& draggedLayerIdentifier) {
    // The values follow the member order of the struct. `editor::` is needed because members of
    // the same names hide the free functions here. Target and layers are copied, but the drag
    // state is held by reference and must outlive the delegate.
    return LayerRowDropDelegate{target,
                                layers,
                                editor::layerIndexByIdentifier(layers),
                                editor::movableLayerIdentifiers(layers),
                                editor::minimumLayerIndex(layers),
                                draggedLayerIdentifier};
}

bool LayerRowDropDelegate::validateDrop() const {
    const std::optional<std::string>& dragged = draggedLayerIdentifier;
    if (!dragged || *dragged == targetLayer.identifier) return false;
    if (nestedDeeperThanOne(targetLayer)) return false;
    // Also refuses an identifier that is not in the list at all.
    return movableLayerIdentifiers.count(*dragged) != 0;
}

std::optional<std::pair<UsdLayerInfo, int>> LayerRowDropDelegate::performDrop(double dropY) {
    // A drop is only ever performed where it validates; a row is never
    // dropped onto itself.
    const bool valid = validateDrop();
    // Taken only after validateDrop, which reads the same state. A moved-from optional still has a
    // value, hence the reset that follows.
    const std::optional<std::string> dragged = std::move(draggedLayerIdentifier);
    draggedLayerIdentifier.reset();
    if (!valid) return std::nullopt;
    // `dragged` has a value here, since validateDrop refuses an empty one.
    const auto source = layerIndexByIdentifier.find(*dragged);
    const auto target = layerIndexByIdentifier.find(targetLayer.identifier);
    const int count = static_cast<int>(layers.size());
    if (source == layerIndexByIdentifier.end() || target == layerIndexByIdentifier.end()) return std::nullopt;
    const int s = source->second;
    int t = target->second;
    if (s < 0 || s >= count || t < 0 || t >= count) return std::nullopt;
    // Checked again by index: with repeated identifiers the movable set may owe its entry to a
    // later layer, while the index names the first.
    if (nestedDeeperThanOne(layers[static_cast<std::size_t>(s)]) ||
        nestedDeeperThanOne(layers[static_cast<std::size_t>(t)])) {
        return std::nullopt;
    }
    // The last index, but never below the minimum.
    const int upper = std::max(count - 1, minimumLayerIndex);
    // The index counts positions after the dragged layer is taken out. With four layers and the
    // root at 0, moving 1 onto 3 at dropY 20 gives 4, then 3 once the gap closes. Moving 2 onto 1
    // at dropY 20 gives 2, its own place. A dropY of exactly 18 still means above.
    if (dropY > kLayerRowUpperPart) t += 1;
    if (s < t) t -= 1;
    // Keeps a drop on the upper part of a root at index 0 from landing above it: 0 becomes 1.
    t = std::max(t, minimumLayerIndex);
    return std::pair{layers[static_cast<std::size_t>(s)], std::min(t, upper)};
}

void LayerRowDropDelegate::dropExited(bool carriedText) {
    if (!carriedText) draggedLayerIdentifier.reset();
}

LayerRowState layerRowState(const UsdLayerInfo& layer, const std::string& activeIdentifier, bool canMergeDown) {
    const bool system = isSystemLayer(layer);
    LayerRowState row;
    row.active = layer.identifier == activeIdentifier;
    row.handleSymbol = system ? "pencil.and.outline" : "line.3.horizontal";
    row.activeSymbol = row.active ? "smallcircle.filled.circle" : "circle";
    row.activeButtonEnabled = layer.writable && !system && !layer.muted;
    row.activeButtonHelp = layer.muted ? "Enable layer before editing it" : "Set active edit layer";
    // The switch and remove button leave out the root test in their enabled flags because this
    // flag hides them there. The menu items test for root themselves.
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
    // Does not look at `muted`, so a muted layer can be enabled again.
    row.muteEnabled = layer.writable && !system && !layer.root;
    row.mergeDownEnabled = canMergeDown;
    row.clearEnabled = layer.writable && !system && !layer.muted;
    row.removeEnabled = layer.writable && !system && !layer.root;
    return row;
}

double resizedLayerPaneHeight(double startHeight, double startY, double currentY) {
    // Measured from the start of the drag, so overshoot does not pile up: from 156, a move of 50
    // gives 206 and a move of 200 stops at 280.
    return std::clamp(startHeight + (currentY - startY), kLayerPaneMinimumHeight, kLayerPaneMaximumHeight);
}

}  // namespace tovel::editor
