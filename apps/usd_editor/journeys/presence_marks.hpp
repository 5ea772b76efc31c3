#pragma once

// Another person's marks as an editor draws them: the presence dot at a
// hierarchy row's right end, and the outline in their colour that the
// viewport draws around what they selected.

#include <array>

#include <QImage>
#include <QRect>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {

// Two people on one project: editors A and B side by side (A on the left),
// hosted on one new server of the session, with nothing selected on either
// side; B's settled picture of the viewport then, and where it draws the
// Crate. Throws std::runtime_error when B draws no crate.
struct TwoPeople {
    JourneyServer& server;
    JourneyEditor& a;
    JourneyEditor& b;
    QImage bViewport;
    QRect bCrate;
};
TwoPeople startTwoPeopleWithNothingSelected(JourneySession& session);

// Pixels of the square at a hierarchy row's right end (`row` in the
// picture's coordinates), where its presence dot (its last mark) is drawn,
// that differ from the square's corner: none on a row without a mark,
// selected or not, since the selection's highlight is one flat colour there.
long markPixels(const QImage& picture, const QRect& row);

// What changed in a viewport from `before` (its picture before the other
// person selected), judged against the screen area of what they selected
// (`drawn`, in the pictures' coordinates). The outline is a frame just
// outside the rectangle the object is drawn in, so it lies beyond the
// object's own pixels on all four sides, close to them; a change farther
// away marks something else.
struct OutlineSeen {
    long around = 0;              // changed pixels near the object
    long elsewhere = 0;           // changed pixels anywhere else
    std::array<long, 4> sides{};  // near it, beyond its left, right, top and bottom edge
    bool framesIt() const;
};

OutlineSeen outlineAround(const QImage& before, const QImage& after, const QRect& drawn);

}  // namespace tovel::editor::journeys
