#pragma once

// Where a person takes hold of the move gizmo: found in the picture, as a
// person finds it, by what selecting an object added to it.

#include <optional>
#include <string>

#include <QImage>
#include <QPoint>

#include "apps/usd_editor/journeys/journey_editor.hpp"

namespace tovel::editor::journeys {

// The end of the gizmo's green (Y) handle in a picture of the viewport with
// the object selected, `selected`, beside one of it with nothing selected,
// `unselected`: the topmost green pixels the selection added, averaged.
// Nullopt when too few green pixels were added.
std::optional<QPoint> greenHandle(const QImage& unselected, const QImage& selected);

// The prim at `path` selected in `editor`'s hierarchy (nothing selected
// before) and the gizmo its viewport then draws: the settled pictures before
// and after, and where the green handle's end is on the screen. Throws
// std::runtime_error when no gizmo or no green handle is drawn.
struct GizmoShown {
    QImage unselected;
    QImage selected;
    QPoint greenHandle;
};
GizmoShown selectAndFindGreenHandle(JourneyEditor& editor, const std::string& path);

}  // namespace tovel::editor::journeys
