// The comment overlay's numbers: pin and card centres at the edges and the
// thresholds, and the pin's preview size from the measured texts.

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "apps/usd_editor/viewport/comment_placement.hpp"
#include "apps/usd_editor/viewport/tests/host_view_fixture.hpp"

namespace tovel::editor {
namespace {

EditorReviewCommentMarker at(double x, double y) { return {"/World/A", x, y, 1, false}; }

TEST(CommentPlacement, PinsStayInsideWhereTheyFit) {
    struct Case {
        const char* name;
        EditorReviewCommentMarker marker;
        QSizeF pin;
        QSizeF overlay;
        QPointF centre;
    };
    const QSizeF compact(28, 28);
    for (const Case& row : {
             Case{"right edge", at(0.99, 0.5), compact, {100, 200}, {82, 100 - 33 + 14}},
             Case{"too narrow", at(0.5, 0.5), compact, {30, 200}, {18, 100 - 33 + 14}},
             Case{"top edge", at(0.5, 0), compact, {200, 200}, {100, 18}},
             Case{"middle", at(0.5, 0.5), compact, {400, 300}, {200, 150 - 33 + 14}},
             Case{"an expanded pin keeps its corner", at(0.5, 0.5), {120, 50}, {400, 300}, {186 + 60, 117 + 25}},
             Case{"expanded at the bottom right", at(1, 1), {120, 50}, {400, 300}, {276 + 60, 246 + 25}},
         }) {
        EXPECT_EQ(viewportCommentPinPosition(row.marker, row.pin, row.overlay), row.centre) << row.name;
    }
}

TEST(CommentPlacement, CardsPreferAboveAndKeepTheirMargin) {
    // Overlay 200 x 120: the minimum box, larger than the overlay, sits at
    // (cw/2 + 8, ch/2 + 8) wherever the pin is.
    for (const auto& marker : {at(0, 0), at(0.5, 0.5), at(1, 1)}) {
        EXPECT_EQ(viewportCommentCardSize({200, 120}), QSizeF(220, 150));
        EXPECT_EQ(viewportCommentCardPosition(marker, {200, 120}), QPointF(118, 83));
    }
    // 600 x 1024: the box is 340 x 360. The compact pin's centre y is
    // H*y - 33 + 14; above needs p.y - 18 - 360 >= 8, so p.y >= 386.
    const QSizeF overlay(600, 1024);
    const double exact = (386.0 + 19) / 1024;  // p.y exactly 386
    EXPECT_EQ(viewportCommentCardPosition(at(0.5, exact), overlay), QPointF(300, 386 - 18 - 180));
    const double under = (385.9 + 19) / 1024;  // 7.9 left above: below the pin
    const QPointF below = viewportCommentCardPosition(at(0.5, under), overlay);
    EXPECT_DOUBLE_EQ(below.y(), 385.9 + 18 + 180);
    // At the right edge the card's right side stays 8 inside.
    EXPECT_EQ(viewportCommentCardPosition(at(1, 0.9), overlay).x(), 600 - 170 - 8);
    // At the bottom the pin is pushed up (top 991, centre 1005) and the card sits above it.
    EXPECT_EQ(viewportCommentCardPosition(at(0.5, 1), overlay).y(), 1005 - 18 - 180);
}

TEST(CommentPlacement, PinMetricsFollowTheTexts) {
    test::ensureApplication();
    const ViewportCommentPinMetrics none = viewportCommentPinMetrics("anything", 3, false);
    EXPECT_EQ(none.compactWidth, 28);
    EXPECT_EQ(none.countWidth, 0);
    EXPECT_EQ(none.preview, QSizeF(28, 28));

    const QFontMetricsF body(viewportCommentBodyFont());
    const QFontMetricsF count(viewportCommentCountFont());
    const double bodyLine = std::ceil(body.ascent() + body.descent() + body.leading());
    const double countLine = std::ceil(count.ascent() + count.descent() + count.leading()) + 5;

    const ViewportCommentPinMetrics one = viewportCommentPinMetrics("Hi", 0, true);
    EXPECT_EQ(one.countWidth, 0);
    EXPECT_EQ(one.preview.width(), std::max(std::ceil(body.horizontalAdvance("Hi")) + 40, 40.0));
    EXPECT_GE(one.preview.height(), 34);

    struct Badge {
        int replies;
        double side;
        const char* line;
    };
    for (const Badge& row : {Badge{1, 15, "1 reply"}, Badge{9, 15, "9 replies"}, Badge{10, 18, "10 replies"},
                             Badge{99, 18, "99 replies"}, Badge{100, 21, "100 replies"}}) {
        const ViewportCommentPinMetrics metrics = viewportCommentPinMetrics("", row.replies, true);
        EXPECT_EQ(metrics.countWidth, row.side) << row.replies;
        EXPECT_EQ(viewportCommentReplyText(row.replies), row.line);
        // An empty body with replies: as wide as the reply line, body height 22.
        EXPECT_EQ(metrics.preview.width(), std::min(std::ceil(count.horizontalAdvance(row.line)) + 40, 220.0));
        EXPECT_EQ(metrics.preview.height(), std::ceil(countLine + 22 + 12)) << row.replies;
    }

    // A very long body: 174 + 40 wide, three lines high at most.
    const std::string longBody(2000, 'w');
    const ViewportCommentPinMetrics capped = viewportCommentPinMetrics(longBody + " " + longBody, 0, true);
    EXPECT_EQ(capped.preview.width(), 214);
    EXPECT_LE(capped.preview.height(), std::ceil(3 * bodyLine + 12));
    EXPECT_EQ(viewportCommentPinMetrics(longBody, 1, true).preview.width(),
              std::min(std::max(214.0, std::ceil(count.horizontalAdvance("1 reply")) + 40), 220.0));
}

}  // namespace
}  // namespace tovel::editor
