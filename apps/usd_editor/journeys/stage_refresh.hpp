#pragma once

// What a stage read again from the server must leave as the window showed
// it before: the row an edit made, still selected, and the same drawing.

#include <cstddef>
#include <string>

#include <QImage>
#include <QString>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {

// Waits for a stage refresh after the `refreshes` the editor had landed
// (its log with TOVEL_PROJECT_SWITCH_TIMING set), then expects one row
// named `row`, selected, and the viewport drawn as `shown`: no more than a
// tenth of the `edited` pixels the edit changed may differ (soft shadows
// differ a little). Returns the picture after, or a null one when no
// refresh landed (a failure then); `log` gets the editor's log.
QImage expectShownAsBeforeTheRefresh(JourneySession& session, std::size_t refreshes, const QString& row,
                                     const QImage& shown, long edited, std::string* log = nullptr);

}  // namespace tovel::editor::journeys
