#pragma once

// Two undo journeys a person takes on any scene, whatever its size: a typed
// translation of the crate, and a cube added from the toolbar, each taken
// back with Ctrl+Z and brought again with Ctrl+Shift+Z twice over. Every
// step is judged by the layer files, the hierarchy's rows where a prim comes
// or goes, and the viewport (nothing selected). Failures are reported
// through GoogleTest, as in the journey that calls them.

#include <functional>
#include <string>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {

// The crate at Y 2 typed into its inspector, then undone and redone.
void moveTheCrateAndBackWithUndo(JourneySession& session);

// A cube added, then undone and redone; `siblingsKept`, when given, judges
// the layer text after each step besides (World's other children).
void takeAnAddedCubeBackAndForth(JourneySession& session,
                                 const std::function<bool(const std::string&)>& siblingsKept = {});

}  // namespace tovel::editor::journeys
