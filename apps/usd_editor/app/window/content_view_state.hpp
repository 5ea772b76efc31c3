#pragma once

// The main window's own state: pane sizes and drag anchors, popover and
// sheet flags, selections that live only in the window, focus mode's
// floating panes and the start-up flags, each with its first value. The
// layout reads it; the dividers, the toolbar and the panes write it through
// `ContentView`, which lays out again after a write.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/inspector/asset_picker_state.hpp"
#include "apps/usd_editor/project_pane/project_pane_state.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

enum class FocusFloatingPane { hierarchy, inspector, project };
// "hierarchy", "inspector", "project"; any other text gives none.
std::optional<FocusFloatingPane> focusFloatingPaneFromRaw(std::string_view text);
std::string_view rawValue(FocusFloatingPane pane);

enum class FocusedPane { hierarchy, project };

inline constexpr std::string_view kProjectSidebarProjectExpandedKey = "VornEditor.assetsProjectSectionExpanded";
inline constexpr std::string_view kProjectSidebarStoreExpandedKey = "VornEditor.assetsStoreSectionExpanded";

struct ContentViewState {
    // Start-up.
    bool didInitialRefresh = false;
    bool didStartSelectionTimingAutorun = false;
    bool didStartStructuralTimingAutorun = false;
    bool didStartPlayTimingAutorun = false;
    bool didStartHierarchyTimingAutorun = false;

    // Inspector, hierarchy and layer panes.
    std::set<std::string> collapsedComponents;
    std::optional<std::string> draggedComponentType;
    std::optional<std::string> draggedLayerIdentifier;
    std::set<std::string> collapsedHierarchyPaths;
    std::uint64_t hierarchyCollapseRevision = 0;
    std::set<std::string> hierarchyKnownPathsAtSync;
    bool attributesExpanded = false;

    // Drop highlights and the project browser.
    bool viewportDropTargeted = false;
    std::optional<std::string> storePreviewFocusPath;
    // Persisted by ContentView under kProjectSidebar*ExpandedKey.
    bool projectSidebarProjectExpanded = true;
    bool projectSidebarStoreExpanded = false;

    // Pane sizes (logical pixels) and drag anchors.
    double hierarchyWidth = 260;
    double projectHeight = 220;
    std::optional<double> projectDragStartHeight;
    std::optional<double> projectDragStartLocationY;
    double layerPaneHeight = 156;
    std::optional<double> layerPaneDragStartHeight;
    std::optional<double> layerPaneDragStartLocationY;
    std::string layerDraftName = "Gameplay";
    double inspectorWidth = 320;
    std::optional<double> hierarchyDragStartWidth;
    std::optional<double> hierarchyDragStartLocationX;
    std::optional<double> inspectorDragStartWidth;
    std::optional<double> inspectorDragStartLocationX;

    // Chrome, pickers, popovers and sheets.
    bool transformToolHotkeysInstalled = false;
    std::optional<AssetPickerRequest> activeAssetPicker;
    AssetPickerTab assetPickerTab = AssetPickerTab::project;
    ProjectViewMode assetPickerViewMode = ProjectViewMode::list;
    bool storePreviewsSheetPresented = false;
    bool workspacePopoverPresented = false;
    bool focusScenePickerPresented = false;
    bool workspaceHistoryPopoverPresented = false;
    std::string historyPreviewRestoreError;
    bool accountPopoverPresented = false;
    std::set<FocusFloatingPane> focusFloatingPanes;
    std::optional<std::string> activeViewportCommentPath;
    std::optional<std::string> hoveredViewportCommentPath;
    std::optional<std::string> hoveredViewportCommentCardPath;
    std::string viewportCommentDraft;
    // The pending end of a pin preview (a scheduler task); at most one.
    std::optional<std::uint64_t> viewportCommentCollapseWorkItem;
    // The last seen value of the model's comments switch, to act on changes only.
    bool viewportCommentsShown = false;
    bool viewportCommentToolActive = false;
    bool editAccountSheetPresented = false;
    std::string editAccountNameDraft;
    std::string editAccountColorDraft = "#2f80ed";

    // The pane with the keyboard (the project pane keeps its own state).
    std::optional<FocusedPane> focusedPane;
};

}  // namespace tovel::editor
