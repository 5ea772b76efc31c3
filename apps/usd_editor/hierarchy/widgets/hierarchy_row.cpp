/*
 * Compares two rows by value, so that the row model can tell whether a replaced row needs a
 * repaint.
 */
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row.hpp"

namespace tovel::editor {

bool HierarchyRow::operator==(const HierarchyRow& other) const {
    // The same pointer or two nulls match at once; one null against a node differs, and is never
    // dereferenced.
    return (node == other.node || (node && other.node && *node == *other.node)) && depth == other.depth &&
           selectionActive == other.selectionActive && activeLayerIdentifier == other.activeLayerIdentifier &&
           selected == other.selected && containsSelection == other.containsSelection &&
           expanded == other.expanded && presenceKey == other.presenceKey && dragPaths == other.dragPaths &&
           multipleSelection == other.multipleSelection;
}

}  // namespace tovel::editor
