#pragma once

// Waiting on one rectangle of the screen while the rest of it may change:
// another editor's row, a ring under the pointer.

#include <functional>
#include <utility>

#include <QImage>
#include <QRect>

#include "apps/usd_editor/journeys/journey_editor.hpp"
#include "apps/usd_editor/journeys/x_display.hpp"

namespace tovel::editor::journeys {

// Grabs the screen until `done` accepts how many pixels of `area` differ
// from `reference` (a picture of the whole screen) by more than `tolerance`
// in some channel, or the cap passes. Whether `done` accepted, and the last
// picture of the whole screen.
std::pair<bool, QImage> waitForScreenArea(XDisplay& x, const QImage& reference, const QRect& area, int tolerance,
                                          const std::function<bool(long differing)>& done, Seconds cap = kChangeCap);

// Grabs `area` of the screen until `holds` accepts its picture, or the cap
// passes. Whether it accepted, and the last picture of the area.
std::pair<bool, QImage> waitForScreenAreaWhere(XDisplay& x, const QRect& area,
                                               const std::function<bool(const QImage& shown)>& holds,
                                               Seconds cap = kChangeCap);

}  // namespace tovel::editor::journeys
