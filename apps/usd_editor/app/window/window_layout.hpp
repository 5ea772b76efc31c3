#pragma once

// The main window's layout constants and the clamps that turn a stored pane
// size into the size shown. The layout and the divider drags share these
// functions, so a drag can never store a size the layout would show
// differently. Sizes are logical pixels and are used unrounded.

namespace tovel::editor {

struct WindowLayoutConstants {
    static constexpr double dividerThickness = 1;
    static constexpr double dividerHitThickness = 12;
    static constexpr double minHierarchyWidth = 200;
    static constexpr double minInspectorWidth = 320;
    static constexpr double minViewportWidth = 360;
    static constexpr double minWorkspaceHeight = 360;
    static constexpr double focusChromePillHeight = 40;
    static constexpr double minProjectHeight = 112;
    static constexpr double minProjectSidebarWidth = 132;
    static constexpr double maxProjectSidebarWidth = 280;
    static constexpr double minLayerPaneHeight = 96;
    static constexpr double maxLayerPaneHeight = 280;
    static constexpr double minContentWidth = 960;
    static constexpr double minContentHeight = 720;
    // Focus mode's floating panes.
    static constexpr double focusHierarchyWidth = 320;
    static constexpr double focusInspectorWidth = 380;
    static constexpr double focusProjectHeight = 260;
    static constexpr double focusMargin = 16;
    static constexpr double focusCornerRadius = 16;
};

// The inspector keeps at least its minimum and leaves the viewport (and the
// hierarchy with its divider, when shown) their minima out of `totalWidth`.
double clampedInspectorWidth(double totalWidth, double requestedWidth, bool hierarchyShown);
// The hierarchy keeps at least its minimum and leaves the viewport its
// minimum and the divider out of `rowWidth`; below that it stays at the minimum.
double clampedHierarchyWidth(double rowWidth, double requestedWidth);
// The project pane keeps at least its minimum and leaves the top workspace
// row its minimum and the divider out of `columnHeight`.
double clampedProjectHeight(double columnHeight, double requestedHeight);
double clampedLayerPaneHeight(double requestedHeight);
// What is left beside a side pane of `paneWidth` and its divider (none when
// the pane is hidden, `paneWidth` 0 then); never negative.
double widthBesidePane(double totalWidth, double paneWidth, bool paneShown);

struct FocusInsets {
    double top = 0;
    double bottom = 0;
};
// `topSafeAreaInset` is the height the floating toolbar covers.
FocusInsets focusInsets(double topSafeAreaInset, bool projectFloating);

}  // namespace tovel::editor
