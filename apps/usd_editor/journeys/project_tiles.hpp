#pragma once

// The project pane as a person uses it to find a file of the project: its
// search field and the tiles its browser draws, and the mesh files a
// journey puts in the project as a person's other tools would.

#include <functional>
#include <string>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {

// A tile of the project pane's browser (below the viewport), by its name;
// throws with the tree's outline when there is none.
QRect projectTile(JourneySession& session, const QString& name);
// Where the browser draws its tiles, on the screen.
QRect projectBrowser(JourneySession& session);
// Types `text` over what the project pane's search field holds.
void searchProject(JourneySession& session, const std::string& text);

// The layer of one mesh prim named `name`, its default prim: a box
// `width` wide and deep and `height` high standing on its origin, red.
std::string redBoxLayer(const std::string& name, double width, double height);

// The red those boxes are drawn in.
bool reddish(QColor colour);
// Pixels of the square of side 2 * half around `at` that `is` accepts.
long countNear(const QImage& picture, QPoint at, int half, const std::function<bool(QColor)>& is);

}  // namespace tovel::editor::journeys
