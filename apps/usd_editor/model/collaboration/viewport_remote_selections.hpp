#pragma once

// What the viewport outlines of other collaborators' selections: every
// prim with a presence that may be drawn (a name and a "#rrggbb" colour),
// once per collaborator, in that collaborator's colour.

#include <vector>

#include "apps/usd_editor/model/stores/presence_store.hpp"
#include "apps/usd_editor/model/stores/viewport_controls.hpp"

namespace tovel::editor {

std::vector<EditorViewportRemoteSelection> viewportRemoteSelections(const PresencesByKey& presencesByPath);

}  // namespace tovel::editor
