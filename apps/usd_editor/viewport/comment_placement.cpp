/*
 * Works out the size and place of review comment pins and cards over the viewport. A marker's x
 * and y are multiplied by the overlay size, so they act as fractions of it, and positions are
 * returned as centres, not corners. The card is placed from the position of a compact pin. Text is
 * measured with the two fonts defined here, so drawing with others would break the computed sizes.
 */
#include "apps/usd_editor/viewport/comment_placement.hpp"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace tovel::editor {

namespace {

// Leading is added by hand because QFontMetricsF::height() leaves it out.
double lineHeight(const QFontMetricsF& metrics) { return metrics.ascent() + metrics.descent() + metrics.leading(); }

// The edge a pin side starts at: the wanted start, at least 4, and pulled
// back so the pin ends 4 before the far edge; 4 when it cannot fit at all.
double pinStart(double wanted, double extent, double side) {
    double start = wanted <= 4 ? 4 : wanted;
    // With an extent of 100 and a side of 28, a wanted start of 90 becomes 68, so the pin ends at
    // 96.
    if (extent - side - 4 >= 4) return std::min(start, extent - side - 4);
    return 4;
}

}  // namespace

QFont viewportCommentBodyFont() {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(11);
    font.setWeight(QFont::Normal);
    return font;
}

QFont viewportCommentCountFont() {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

std::string viewportCommentReplyText(int replyCount) {
    return std::to_string(replyCount) + (replyCount == 1 ? " reply" : " replies");
}

ViewportCommentPinMetrics viewportCommentPinMetrics(const std::string& originalBody, int replyCount,
                                                    bool hasComments) {
    ViewportCommentPinMetrics metrics;
    if (!hasComments) return metrics;
    // The width steps with the digits: 7 replies give 15, 42 give 18, and 100 or more give 21.
    metrics.countWidth = replyCount < 1 ? 0 : replyCount < 10 ? 15 : replyCount < 100 ? 18 : 21;
    const QFontMetricsF body(viewportCommentBodyFont());
    const QFontMetricsF count(viewportCommentCountFont());
    const QString text = QString::fromStdString(originalBody);
    // The body's share tops out at 174 + 40 = 214, so only a wide reply text can push the preview
    // to the 220 cap.
    const double bodyPart = std::min(std::ceil(body.horizontalAdvance(text)), 174.0) + 40;
    double width = 0;
    if (replyCount >= 1) {
        const double countPart =
            std::ceil(count.horizontalAdvance(QString::fromStdString(viewportCommentReplyText(replyCount)))) + 40;
        width = std::min(std::max(bodyPart, countPart), 220.0);
    } else {
        width = std::min(std::max(bodyPart, 40.0), 220.0);
    }
    // Takes off the same 40 that was added above. An empty body without replies has width 40, and
    // the floor of 1 keeps its column from being zero.
    const double column = std::max(width - 40, 1.0);
    // The height is practically unbounded so the text wraps freely; the next line then caps it at
    // three lines.
    const QRectF laid = body.boundingRect(QRectF(0, 0, column, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
    const double bodyHeight = std::min(std::ceil(laid.height()), 3 * std::ceil(lineHeight(body)));
    const double countLine = replyCount >= 1 ? std::ceil(lineHeight(count)) + 5 : 0;
    metrics.preview = QSizeF(width, std::ceil(countLine + std::max(bodyHeight, 22.0) + 12));
    return metrics;
}

QPointF viewportCommentPinPosition(const EditorReviewCommentMarker& marker, QSizeF pinSize, QSizeF overlaySize) {
    const double w = pinSize.width();
    const double h = pinSize.height();
    // The left edge, not the centre, is tied to the marker, so wider pins grow to the right. At
    // marker x 0.5 in a 1000 wide overlay it is 486: a pin 28 wide centres on 500, one 200 wide on
    // 586.
    const double left = pinStart(overlaySize.width() * marker.x - 14, overlaySize.width(), w);
    const double top = pinStart(overlaySize.height() * marker.y - 33, overlaySize.height(), h);
    return {left + w / 2, top + h / 2};
}

QSizeF viewportCommentCardSize(QSizeF overlaySize) {
    return {std::clamp(overlaySize.width() - 16, 220.0, 340.0), std::clamp(overlaySize.height() - 16, 150.0, 360.0)};
}

QPointF viewportCommentCardPosition(const EditorReviewCommentMarker& marker, QSizeF overlaySize) {
    const QPointF p = viewportCommentPinPosition(
        marker, QSizeF(kCommentPinCompactSide, kCommentPinCompactSide), overlaySize);
    const QSizeF card = viewportCommentCardSize(overlaySize);
    const double cw = card.width();
    const double ch = card.height();
    const double W = overlaySize.width();
    const double H = overlaySize.height();
    // Follows the pin but keeps 8 free at each side: a 340 wide card in a 1000 wide overlay
    // centres between 178 and 822. If both margins cannot hold, the left one wins.
    const double x = std::min(std::max(W - cw / 2 - 8, cw / 2 + 8), std::max(p.x(), cw / 2 + 8));
    // Above the pin if the card's top stays at 8 or lower down, otherwise below it. For a 360 high
    // card in a 600 high overlay, a pin at 400 gives 202; a pin at 300 would give 498 below,
    // pulled up to 412.
    double y = p.y() - 18 - ch >= 8 ? p.y() - 18 - ch / 2 : std::min(p.y() + 18 + ch / 2, H - ch / 2 - 8);
    // Applied last, so in a short overlay the top margin wins over the bottom one.
    y = std::max(y, ch / 2 + 8);
    return {x, y};
}

}  // namespace tovel::editor
