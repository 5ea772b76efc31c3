#pragma once

// One row of the hierarchy: a visible prim with every value its painting
// needs, computed once per update by the pane.

#include <string>
#include <vector>

#include "apps/usd_editor/hierarchy/hierarchy_row_rules.hpp"

namespace tovel::editor {

struct HierarchyRow {
    const UsdPrimNode* node = nullptr;  // into the snapshot the row model keeps
    int depth = 0;
    bool selectionActive = false;
    std::string activeLayerIdentifier;
    bool selected = false;
    bool containsSelection = false;
    bool expanded = false;
    std::vector<RemoteSelectionPresence> presences;
    std::string presenceKey;
    std::vector<std::string> dragPaths;
    bool multipleSelection = false;

    // The row equality: the node by its own equality, the presences by key;
    // the derived values follow from these.
    bool operator==(const HierarchyRow& other) const;
};

}  // namespace tovel::editor
