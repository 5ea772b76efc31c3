#pragma once

// Another person's marks as an editor draws them: the presence dot at a
// hierarchy row's right end, and the outline in their colour that the
// viewport draws around what they selected.

#include <array>

#include <QImage>
#include <QRect>

namespace tovel::editor::journeys {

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
