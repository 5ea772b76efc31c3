/*
 * Changes to the layer pane signal only when the value differs, while each accepted reveal raises
 * the serial, from 4 to 5 for example.
 */
#include "apps/usd_editor/model/stores/hierarchy_view_store.hpp"

namespace tovel::editor {

void HierarchyViewStore::setShowLayerPane(bool value) {
    if (showLayerPane_ == value) return;
    showLayerPane_ = value;
    emit showLayerPaneChanged();
}

void HierarchyViewStore::revealHierarchyPath(const std::string& path) {
    if (path.empty()) return;
    revealRequest_ = HierarchyRevealRequest{path, revealRequest_.serial + 1};
    emit hierarchyRevealRequestChanged();
}

}  // namespace tovel::editor
