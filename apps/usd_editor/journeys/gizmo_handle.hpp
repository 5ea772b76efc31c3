#pragma once

// Where a person takes hold of the move gizmo: found in the picture, as a
// person finds it, by what selecting an object added to it.

#include <optional>

#include <QImage>
#include <QPoint>

namespace tovel::editor::journeys {

// The end of the gizmo's green (Y) handle in a picture of the viewport with
// the object selected, `selected`, beside one of it with nothing selected,
// `unselected`: the topmost green pixels the selection added, averaged.
// Nullopt when too few green pixels were added.
std::optional<QPoint> greenHandle(const QImage& unselected, const QImage& selected);

}  // namespace tovel::editor::journeys
