#pragma once

// The material inspector as a person finds it: a material's tile found
// with the project pane's search and clicked, and each control on the row
// of its label, to the label's right.

#include <cstddef>
#include <functional>

#include <QRect>
#include <QString>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {

// Opens the inspector of the stage's material `name`: the project pane's
// search finds its tile (not the hierarchy's row of the same name), which
// is clicked; returns once the inspector shows.
void openMaterialInspector(JourneySession& session, const QString& name);

// The usual world (see JourneySession::start), its editor logging each stage
// refresh it lands, with nothing selected and the inspector of the material
// `name` open.
void startOnMaterialInspector(JourneySession& session, const QString& name);

// Whether `node` is inside the material inspector.
bool inMaterialInspector(const ProbeTree& tree, const ProbeNode& node);

// The material inspector's control of class `className` on the row of its
// label `label`: to the label's right.
const ProbeNode* besideLabel(const ProbeTree& tree, const QString& label, const QString& className);

// Whether the control beside `label` shows `value`.
std::function<bool(const ProbeTree&)> showing(const QString& label, const QString& className, const QString& value);

// What the control beside `label` shows, or "(no such control)".
QString shownBeside(const ProbeTree& tree, const QString& label, const QString& className);

// Where the control beside `label` is, once the inspector shows it.
QRect controlRect(JourneySession& session, const QString& label, const QString& className);

// Waits until the editor has landed a stage refresh more than the `before`
// it had landed when the edit was made (the editor logs them with
// TOVEL_PROJECT_SWITCH_TIMING set).
bool refreshLandedAfter(JourneySession& session, std::size_t before);

}  // namespace tovel::editor::journeys
