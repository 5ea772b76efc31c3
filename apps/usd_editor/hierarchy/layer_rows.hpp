#pragma once

// The layers pane's rules as plain values: what each row shows and enables,
// which rows may be dragged, where a dropped row lands, and how far the
// pane resizes. The list is in stack order, strongest layer first.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

inline constexpr double kLayerPaneMinimumHeight = 96;
inline constexpr double kLayerPaneMaximumHeight = 280;
inline constexpr double kLayerPaneInitialHeight = 156;
// A drop lower than this many points below a row's top goes below the row.
inline constexpr double kLayerRowUpperPart = 18;
inline constexpr int kLayerIndentPoints = 14;

bool isSystemLayer(const UsdLayerInfo& layer);
// `depth` clamped to 0..8; 0 when absent.
int layerIndentLevel(const UsdLayerInfo& layer);
// The name, or "Root Layer" / "Layer" when empty.
std::string layerDisplayName(const UsdLayerInfo& layer);

// Not root, writable, not the workspace edit layer, depth absent or at most 1.
std::unordered_set<std::string> movableLayerIdentifiers(const std::vector<UsdLayerInfo>& layers);
// 1 when a root layer is listed, else 0.
int minimumLayerIndex(const std::vector<UsdLayerInfo>& layers);
// The first position of each identifier.
std::unordered_map<std::string, int> layerIndexByIdentifier(const std::vector<UsdLayerInfo>& layers);

// What a drag started on the row carries: "tovel-layer:<identifier>", or ""
// for a row that cannot move (root, workspace edit layer, read-only, nested
// deeper than one level).
std::string layerDragPayload(const UsdLayerInfo& layer);

// The drop target of one layer row: the values it is built from and the
// window's drag state, which it reads and clears.
struct LayerRowDropDelegate {
    UsdLayerInfo targetLayer;
    std::vector<UsdLayerInfo> layers;
    std::unordered_map<std::string, int> layerIndexByIdentifier;
    std::unordered_set<std::string> movableLayerIdentifiers;
    int minimumLayerIndex = 0;
    // The row the drag started on (a binding to the window's state).
    std::optional<std::string>& draggedLayerIdentifier;

    // The delegate of `target`'s row among `layers` (stack order).
    static LayerRowDropDelegate make(const UsdLayerInfo& target, const std::vector<UsdLayerInfo>& layers,
                                     std::optional<std::string>& draggedLayerIdentifier);
    // Something movable is dragged, it is not the target itself, and the
    // target is nested at most one level.
    bool validateDrop() const;
    // The dragged layer and the index handed to the model's move, for a drop
    // `dropY` points below the target row's top; none when the drop is
    // refused. The drag state is cleared either way.
    std::optional<std::pair<UsdLayerInfo, int>> performDrop(double dropY);
    // A drag that carried no text leaves the row: it was not a layer's, and
    // the drag state goes.
    void dropExited(bool carriedText);
};

// A row's controls and menu items.
struct LayerRowState {
    bool active = false;
    std::string handleSymbol;  // "pencil.and.outline" or "line.3.horizontal"
    std::string activeSymbol;  // "smallcircle.filled.circle" or "circle"
    bool activeButtonEnabled = false;
    std::string activeButtonHelp;
    bool showsSwitchAndRemove = false;  // not on the root layer
    bool switchEnabled = false;
    std::string switchHelp;
    bool removeButtonEnabled = false;
    std::string removeButtonHelp;
    std::string name;
    double opacity = 1;
    // Menu items.
    bool setActiveEnabled = false;
    std::string muteLabel;   // "Enable Layer" or "Disable Layer"
    std::string muteSymbol;  // "eye" or "eye.slash"
    bool muteEnabled = false;
    bool mergeDownEnabled = false;
    bool clearEnabled = false;
    bool removeEnabled = false;
    bool operator==(const LayerRowState&) const = default;
};
LayerRowState layerRowState(const UsdLayerInfo& layer, const std::string& activeIdentifier, bool canMergeDown);

// The pane's height during a resize drag, both pointer positions in window
// coordinates, clamped to 96..280.
double resizedLayerPaneHeight(double startHeight, double startY, double currentY);

}  // namespace tovel::editor
