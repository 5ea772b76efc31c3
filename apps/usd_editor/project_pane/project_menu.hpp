#pragma once

// A QMenu made from a computed entry list, when the menu opens.

#include <vector>

#include "apps/usd_editor/project_pane/project_item_menus.hpp"

class QMenu;

namespace tovel::editor {

// Appends the entries; a destructive entry carries the property
// "destructive" (the style sheet draws it red).
void fillProjectMenu(QMenu& menu, const std::vector<ProjectMenuEntry>& entries);

}  // namespace tovel::editor
