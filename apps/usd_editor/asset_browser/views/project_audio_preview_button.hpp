#pragma once

// The play and pause button over an audio asset's picture: shown while the
// pointer is over its area or while its asset plays, and only then taking
// clicks (a hidden button lets the click through to the tile). The pane
// tracks the pointer (mouse tracking on its view, only while the window is
// active) and draws the button from these.

#include <QPalette>
#include <QRectF>
#include <QString>

class QPainter;

namespace tovel::editor {

struct ProjectAudioPreviewButton {
    static bool shown(bool playing, bool pointerInside) { return playing || pointerInside; }
    // The circle, centred in `area`: 24 across in dense rows, else 34.
    static QRectF buttonRect(const QRectF& area, bool compact);
    // "Pause audio preview" while playing, else "Play audio preview".
    static QString help(bool playing);
    // Draws nothing while hidden.
    static void paint(QPainter& painter, const QRectF& area, bool compact, bool playing, bool pointerInside,
                      const QPalette& palette);
};

}  // namespace tovel::editor
