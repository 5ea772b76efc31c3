/*
 * Turns a requested pane size into the size shown. The inspector, hierarchy and project clamps
 * work out the room left by their neighbours' minima, then take the smaller of room and request
 * after raising both to the pane's own minimum, so a cramped window gives that minimum, not a
 * negative size.
 */
#include "apps/usd_editor/app/window/window_layout.hpp"

#include <algorithm>

namespace tovel::editor {

using C = WindowLayoutConstants;

double clampedInspectorWidth(double totalWidth, double requestedWidth, bool hierarchyShown) {
    const double hierarchy = hierarchyShown ? C::minHierarchyWidth + C::dividerThickness : 0;
    // With 1200 in total and the hierarchy shown, 638 is left (1200 - 360 - 201 - 1): a request of
    // 700 gives 638, one of 100 gives 320.
    const double room = totalWidth - C::minViewportWidth - hierarchy - C::dividerThickness;
    return std::min(std::max(C::minInspectorWidth, room), std::max(C::minInspectorWidth, requestedWidth));
}

double clampedHierarchyWidth(double rowWidth, double requestedWidth) {
    const double room = rowWidth - C::minViewportWidth - C::dividerThickness;
    return std::min(std::max(C::minHierarchyWidth, room), std::max(C::minHierarchyWidth, requestedWidth));
}

double clampedProjectHeight(double columnHeight, double requestedHeight) {
    const double room = columnHeight - C::minWorkspaceHeight - C::dividerThickness;
    return std::min(std::max(C::minProjectHeight, room), std::max(C::minProjectHeight, requestedHeight));
}

double clampedLayerPaneHeight(double requestedHeight) {
    return std::clamp(requestedHeight, C::minLayerPaneHeight, C::maxLayerPaneHeight);
}

double widthBesidePane(double totalWidth, double paneWidth, bool paneShown) {
    if (!paneShown) return std::max(0.0, totalWidth);
    return std::max(0.0, totalWidth - paneWidth - C::dividerThickness);
}

FocusInsets focusInsets(double topSafeAreaInset, bool projectFloating) {
    FocusInsets insets;
    // The first term is 56, so the safe area inset takes over once it exceeds 48.
    insets.top = std::max(C::focusChromePillHeight + 16, topSafeAreaInset + 8);
    insets.bottom = projectFloating ? C::focusProjectHeight + 2 * C::focusMargin : C::focusMargin;
    return insets;
}

}  // namespace tovel::editor
