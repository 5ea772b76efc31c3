#pragma once

// Overlay items that follow a point of the 3D view (the viewport's comment
// pins) move there smoothly: a 120 ms ease-out without overshoot, restarted
// from where the item is when a new point arrives before the last move ended.

#include <QPoint>

class QWidget;

namespace tovel::editor {

void moveSmoothly(QWidget& item, QPoint target);

}  // namespace tovel::editor
