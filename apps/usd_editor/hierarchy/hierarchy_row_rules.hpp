#pragma once

// What one prim row shows and offers, as plain values the row widgets draw:
// its kind icon, its override dot, its menu's enablement, the creation
// items, the other clients' presence dots, and the selection-derived sets
// the pane computes once per rendering for all rows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "apps/usd_editor/records/hex_color.hpp"
#include "apps/usd_editor/records/presence_routing.hpp"
#include "apps/usd_editor/records/scene_client_records.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

// The kind icon: a symbol name (an identity the widgets map to a drawing),
// an sRGB colour (0 to 255 each) and the tooltip title.
struct HierarchyKindVisual {
    std::string symbol;
    int red = 0;
    int green = 0;
    int blue = 0;
    std::string title;
    bool operator==(const HierarchyKindVisual&) const = default;
};

HierarchyKindVisual hierarchyKindVisual(const UsdPrimNode& node, int depth);

// "" when not overridden; else "Override in active layer: <name>" or
// "Override in <name>", an empty name read as "layer".
std::string overrideDotHelpText(bool isOverridden, bool inActiveLayer, const std::string& layerName);

// The override dot of a prim row for the active layer.
struct OverrideDotInputs {
    bool isOverridden = false;
    bool inActiveLayer = false;
    std::string layerName;
    bool operator==(const OverrideDotInputs&) const = default;
};
OverrideDotInputs primOverrideDot(const UsdPrimNode& node, const std::string& activeLayerIdentifier);

// Enablement and labels of a prim row's context menu.
struct PrimRowMenuState {
    bool addChildEnabled = false;
    bool editable = false;  // "Rename...", "Duplicate", "Delete"
    bool removeOverrideEnabled = false;
    std::string duplicateLabel;
    std::string deleteLabel;
    bool operator==(const PrimRowMenuState&) const = default;
};
PrimRowMenuState primRowMenuState(const UsdPrimNode& node, bool multipleSelection, bool overrideInActiveLayer);

// One item of the creation menus ("Add prim" and "Add Child"); an empty
// label is a divider.
struct HierarchyCreationItem {
    std::string_view label;
    std::string_view primitiveKind;
    std::string_view baseName;
};
inline constexpr std::array<HierarchyCreationItem, 9> kHierarchyCreationItems{{
    {"Cube", "cube", "Cube"},
    {"Sphere", "sphere", "Sphere"},
    {"Cylinder", "cylinder", "Cylinder"},
    {"Cone", "cone", "Cone"},
    {"", "", ""},
    {"Sphere Light", "sphereLight", "SphereLight"},
    {"Distant Light", "distantLight", "DistantLight"},
    {"", "", ""},
    {"Camera", "camera", "Camera"},
}};

// The presence dots: at most four drawn, all kept names in the label.
inline constexpr std::size_t kMaxRemoteSelectionDots = 4;
std::string remoteSelectionDotsLabel(const std::vector<RemoteSelectionPresence>& routed);

// The presence part of a row's equality: "<clientId>@<seconds since
// 2001-01-01 UTC>" joined with ",". A colour change without a new update
// time keeps the key.
std::string localRemotePresenceKey(const std::vector<RemoteSelectionPresence>& presences);

// The selection list: the paths, preceded by the primary path when it is
// not empty and not among them.
std::vector<std::string> hierarchySelectionList(const std::string& primaryPath, const std::vector<std::string>& paths);


// "<verb> <name>" for the disclosure control.
std::string disclosureLabel(bool expanded, const std::string& name);

}  // namespace tovel::editor
