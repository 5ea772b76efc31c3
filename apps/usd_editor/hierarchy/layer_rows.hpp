#pragma once

// The layers pane's rules as plain values: what each row shows and enables,
// which rows may be dragged, where a dropped row lands, and how far the
// pane resizes. The list is in stack order, strongest layer first.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

// The index handed to the model's move for a row dragged onto `target` and
// dropped `dropY` points below the target row's top; none when validation or
// the drop refuses (nothing dragged, the row itself, a nested row, a layer
// that cannot move).
std::optional<int> layerRowDropDestination(const std::vector<UsdLayerInfo>& layers,
                                           const std::optional<std::string>& draggedIdentifier,
                                           const std::string& targetIdentifier, double dropY);
// The validation alone (before the pointer's place is known).
bool layerRowDropAccepted(const std::vector<UsdLayerInfo>& layers, const std::optional<std::string>& draggedIdentifier,
                          const std::string& targetIdentifier);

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
