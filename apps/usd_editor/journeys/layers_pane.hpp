#pragma once

// The Layers pane as a person uses it: opened from the hierarchy's button,
// a new layer's name typed into its field and the add button clicked.

#include <string>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {

// Clicks the hierarchy's "Show layers" button.
void openLayersPane(JourneySession& session);

// With the pane open: the name field clicked, its text replaced with `name`
// and the add button clicked. A root that holds the scene's prims asks
// first whether to move them, which the caller answers.
void addLayerInPane(JourneySession& session, const std::string& name);

}  // namespace tovel::editor::journeys
