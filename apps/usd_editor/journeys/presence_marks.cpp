/*
 * Sets up two editors with nothing selected, then measures what one person's selection adds to the
 * other's picture. The setup's viewport picture and crate rectangle are the kind of baseline the
 * outline check takes: a picture from before, and the area the object is drawn in. Both
 * measurements count pixels that differ by more than 16 levels, so slight noise is left out.
 */
#include "apps/usd_editor/journeys/presence_marks.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "apps/usd_editor/journeys/pictures.hpp"

namespace tovel::editor::journeys {

TwoPeople startTwoPeopleWithNothingSelected(JourneySession& session) {
    JourneyServer& server = session.startServer();
    JourneyEditor& a = session.startHostedEditorInColumn(server, 0);
    JourneyEditor& b = session.startHostedEditorInColumn(server, 1);
    // World is selected when a scene opens; with nothing selected on either
    // side, nobody's mark is on anything.
    a.deselectInHierarchy("/World", false);
    // Both selections go before B's picture is taken, or a mark already drawn would be part of the
    // baseline.
    b.deselectInHierarchy("/World", false);
    QImage bViewport = b.settledViewport();
    const std::optional<QRect> crate = orangeCrateArea(bViewport);
    if (!crate) throw std::runtime_error("B's viewport draws no crate");
    return TwoPeople{server, a, b, std::move(bViewport), *crate};
}

long markPixels(const QImage& picture, const QRect& row) {
    // For a row with right edge 300 and centre 50, the square covers x 287 to 298 and y 44 to 55.
    const QImage square = picture.copy(QRect(QPoint(row.right() - 13, row.center().y() - 6), QSize(12, 12)));
    QImage flat(square.size(), square.format());
    flat.fill(square.pixel(0, 0));
    return differingPixels(square, flat, 16);
}

bool OutlineSeen::framesIt() const {
    return std::all_of(sides.begin(), sides.end(), [](long side) { return side > 10; });
}

OutlineSeen outlineAround(const QImage& before, const QImage& after, const QRect& drawn) {
    // The margin is half the longer side but at least 24: a 40x30 object gets 24, a 200x100 one
    // gets 100.
    const int margin = std::max(24, std::max(drawn.width(), drawn.height()) / 2);
    const QRect near = drawn.adjusted(-margin, -margin, margin, margin);
    OutlineSeen seen;
    forEachDifferingPixel(before, after, 16, [&](int x, int y) {
        if (!near.contains(x, y)) {
            ++seen.elsewhere;
            return true;
        }
        ++seen.around;
        // A pixel off a corner counts for two sides, and one within `drawn` for none, so the sides
        // need not add up to `around`.
        if (x < drawn.left()) ++seen.sides[0];
        if (x > drawn.right()) ++seen.sides[1];
        if (y < drawn.top()) ++seen.sides[2];
        if (y > drawn.bottom()) ++seen.sides[3];
        return true;
    });
    return seen;
}

}  // namespace tovel::editor::journeys
