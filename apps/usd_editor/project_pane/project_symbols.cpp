/*
 * Draws small pictures named by a symbol string with plain QPainter calls, and picks the colour a
 * tint stands for. Callers that have a painter go straight to the drawing function with a box of
 * their size; callers that need an icon get the same drawing rendered once into a transparent
 * pixmap. The drawing is laid out as fractions of a centred, inset square, so one set of numbers
 * serves every size. Nothing is kept between calls, and the painter comes back in the state it was
 * given.
 */
#include "apps/usd_editor/project_pane/project_symbols.hpp"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tovel::editor {

// The accent follows the palette's highlight colour and so changes with the theme; the other tints
// are fixed RGB values that look the same under a light or a dark palette.
QColor projectAssetTintColor(ProjectAssetTint tint, const QPalette& palette) {
    switch (tint) {
    case ProjectAssetTint::accent: return palette.color(QPalette::Highlight);
    case ProjectAssetTint::purple: return QColor(175, 82, 222);
    case ProjectAssetTint::green: return QColor(52, 199, 89);
    case ProjectAssetTint::orange: return QColor(255, 149, 0);
    case ProjectAssetTint::pink: return QColor(255, 45, 85);
    case ProjectAssetTint::blue: return QColor(0, 122, 255);
    case ProjectAssetTint::secondary: return QColor(142, 142, 147);
    }
    // Reached only by a value that matches no enumerator, since each case above returns; it gets
    // the same grey as `secondary`.
    return QColor(142, 142, 147);
}

// Compares the name from top to bottom, and the first match draws. Some branches want the exact
// name while "doc", "folder" and "square.3.layers" match by prefix, so a new symbol that starts
// with one of these must be tested before that branch. The coordinates below are fractions of `w`
// and `h`, measured from the edges of `s`.
void paintProjectSymbol(QPainter& painter, const QString& symbol, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side decides, so a wide box gets a centred square and the drawing is not
    // stretched. For a 36 by 36 box the side is 36, the 12% inset takes 4.32 from each edge, and
    // `s` is 27.36 wide; the inset leaves room for the pen's width at the outline.
    const double side = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const QRectF s = r.adjusted(side * 0.12, side * 0.12, -side * 0.12, -side * 0.12);
    // The line grows with the picture but does not get thinner than 1.2: at side 36 it is 36 / 14,
    // about 2.57, while at side 16 the quotient 1.14 is raised to 1.2.
    QPen pen(color, std::max(1.2, side / 14));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QColor fill = color;
    fill.setAlphaF(0.8f);
    // The suffix sets the brush once for whichever branch follows, so "doc.fill" and "doc" share
    // one path and differ only in the fill. The fill is the same colour at 80% opacity, which
    // keeps the outline visible against it.
    if (symbol.endsWith(QStringLiteral(".fill"))) painter.setBrush(fill);
    const double w = s.width();
    const double h = s.height();
    if (symbol == "photo") {
        painter.drawRoundedRect(s.adjusted(0, h * 0.12, 0, -h * 0.12), w * 0.1, w * 0.1);
        QPainterPath hill;
        hill.moveTo(s.left() + w * 0.08, s.bottom() - h * 0.2);
        hill.lineTo(s.left() + w * 0.4, s.top() + h * 0.45);
        hill.lineTo(s.left() + w * 0.6, s.top() + h * 0.62);
        hill.lineTo(s.left() + w * 0.72, s.top() + h * 0.52);
        hill.lineTo(s.right() - w * 0.08, s.bottom() - h * 0.2);
        painter.drawPath(hill);
        painter.drawEllipse(QPointF(s.left() + w * 0.72, s.top() + h * 0.32), w * 0.07, w * 0.07);
    } else if (symbol == "waveform") {
        // Bar heights as fractions of `h`. Each bar stands in the middle of its seventh of the
        // width, hence the `i + 0.5`, and extends equally above and below the centre line. The
        // loop bound must match the number of heights.
        const double heights[] = {0.3, 0.7, 0.45, 0.9, 0.55, 0.75, 0.35};
        for (int i = 0; i < 7; ++i) {
            const double x = s.left() + w * (i + 0.5) / 7;
            const double half = h * heights[i] / 2;
            painter.drawLine(QPointF(x, s.center().y() - half), QPointF(x, s.center().y() + half));
        }
    } else if (symbol == "curlybraces") {
        QFont font = painter.font();
        font.setPixelSize(static_cast<int>(h * 0.9));
        font.setBold(true);
        painter.setFont(font);
        // Text is drawn with the pen, so it takes the symbol's colour without regard to the brush.
        painter.drawText(s, Qt::AlignCenter, QStringLiteral("{ }"));
    } else if (symbol.startsWith(QStringLiteral("doc"))) {
        // A sheet with its top right corner cut off: the top edge stops at 38% from the right and
        // slopes down to 18% from the right. `closeSubpath` draws the left edge.
        QPainterPath page;
        page.moveTo(s.left() + w * 0.18, s.top());
        page.lineTo(s.right() - w * 0.38, s.top());
        page.lineTo(s.right() - w * 0.18, s.top() + h * 0.22);
        page.lineTo(s.right() - w * 0.18, s.bottom());
        page.lineTo(s.left() + w * 0.18, s.bottom());
        page.closeSubpath();
        painter.drawPath(page);
        if (symbol == "doc.text") {
            // Text lines at 45%, 62% and 79% of the height, all below the cut corner, which ends
            // at 22%.
            for (int i = 0; i < 3; ++i) {
                const double y = s.top() + h * (0.45 + 0.17 * i);
                painter.drawLine(QPointF(s.left() + w * 0.3, y), QPointF(s.right() - w * 0.3, y));
            }
        }
    } else if (symbol.startsWith(QStringLiteral("folder"))) {
        // The tab takes the left 38% of the top edge and slopes down to the body, whose top lies
        // at 30% of the height.
        QPainterPath folder;
        folder.moveTo(s.left(), s.top() + h * 0.18);
        folder.lineTo(s.left() + w * 0.38, s.top() + h * 0.18);
        folder.lineTo(s.left() + w * 0.48, s.top() + h * 0.3);
        folder.lineTo(s.right(), s.top() + h * 0.3);
        folder.lineTo(s.right(), s.bottom() - h * 0.1);
        folder.lineTo(s.left(), s.bottom() - h * 0.1);
        folder.closeSubpath();
        painter.drawPath(folder);
    } else if (symbol == "paintbrush.fill") {
        painter.drawEllipse(QRectF(s.left(), s.top() + h * 0.55, w * 0.4, h * 0.4));
        painter.drawLine(QPointF(s.left() + w * 0.3, s.top() + h * 0.65), QPointF(s.right(), s.top()));
    } else if (symbol == "figure.walk.motion") {
        // The head spans 2% to 22% of the height and the body starts at 25%, so a small gap stays
        // between them. Both legs start where the body line ends.
        painter.drawEllipse(QPointF(s.center().x(), s.top() + h * 0.12), w * 0.1, w * 0.1);
        painter.drawLine(QPointF(s.center().x(), s.top() + h * 0.25), QPointF(s.center().x() - w * 0.05, s.top() + h * 0.6));
        painter.drawLine(QPointF(s.center().x() - w * 0.05, s.top() + h * 0.6), QPointF(s.left() + w * 0.25, s.bottom()));
        painter.drawLine(QPointF(s.center().x() - w * 0.05, s.top() + h * 0.6), QPointF(s.right() - w * 0.25, s.bottom()));
        painter.drawLine(QPointF(s.left() + w * 0.25, s.top() + h * 0.4), QPointF(s.right() - w * 0.25, s.top() + h * 0.35));
    } else if (symbol == "textformat") {
        QFont font = painter.font();
        font.setPixelSize(static_cast<int>(h * 0.8));
        painter.setFont(font);
        painter.drawText(s, Qt::AlignCenter, QStringLiteral("Aa"));
    } else if (symbol == "plus") {
        painter.drawLine(QPointF(s.center().x(), s.top()), QPointF(s.center().x(), s.bottom()));
        painter.drawLine(QPointF(s.left(), s.center().y()), QPointF(s.right(), s.center().y()));
    } else if (symbol == "bag") {
        painter.drawRoundedRect(s.adjusted(0, h * 0.3, 0, 0), w * 0.08, w * 0.08);
        // QPainter counts arc angles in sixteenths of a degree, counterclockwise from three
        // o'clock, so 0 to 180 * 16 is the upper half. The ellipse is 60% high and its middle lies
        // at 30%, exactly the top edge of the bag, so the handle ends on it.
        painter.drawArc(QRectF(s.left() + w * 0.3, s.top(), w * 0.4, h * 0.6), 0, 180 * 16);
    } else if (symbol.startsWith(QStringLiteral("square.3.layers"))) {
        // Three flat diamonds starting at 15%, 40% and 65% of the height. Each is 30% high, so
        // neighbours overlap by 5% and the last ends at 95%.
        for (int i = 0; i < 3; ++i) {
            const double y = s.top() + h * (0.15 + 0.25 * i);
            QPolygonF layer;
            layer << QPointF(s.center().x(), y) << QPointF(s.right(), y + h * 0.15)
                  << QPointF(s.center().x(), y + h * 0.3) << QPointF(s.left(), y + h * 0.15);
            // "filled" does not end in ".fill", so the suffix test above leaves the brush empty
            // for it. The brush is set anew for each layer because only the first, uppermost one
            // is filled.
            painter.setBrush(i == 0 && symbol.endsWith(QStringLiteral("filled")) ? QBrush(fill) : QBrush(Qt::NoBrush));
            painter.drawPolygon(layer);
        }
    } else {
        // "shippingbox", "cube.transparent" and anything unknown: a box.
        QPolygonF top;
        // The lid is a diamond 44% high. The edges below hang from its left, right and front
        // corners and meet at the bottom centre; only the lid can carry a fill.
        top << QPointF(s.center().x(), s.top()) << QPointF(s.right(), s.top() + h * 0.22)
            << QPointF(s.center().x(), s.top() + h * 0.44) << QPointF(s.left(), s.top() + h * 0.22);
        painter.drawPolygon(top);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QPointF(s.left(), s.top() + h * 0.22), QPointF(s.left(), s.bottom() - h * 0.22));
        painter.drawLine(QPointF(s.right(), s.top() + h * 0.22), QPointF(s.right(), s.bottom() - h * 0.22));
        painter.drawLine(QPointF(s.center().x(), s.top() + h * 0.44), QPointF(s.center().x(), s.bottom()));
        painter.drawLine(QPointF(s.left(), s.bottom() - h * 0.22), QPointF(s.center().x(), s.bottom()));
        painter.drawLine(QPointF(s.right(), s.bottom() - h * 0.22), QPointF(s.center().x(), s.bottom()));
    }
    painter.restore();
}

// Renders at a fixed 36 by 36 pixels; other sizes are scaled by QIcon from this one pixmap.
// QPixmap needs a running QGuiApplication.
QIcon projectSymbolIcon(const QString& symbol, const QColor& color) {
    QPixmap pixmap(36, 36);
    // A new pixmap's content is undefined, so it has to be cleared before the antialiased lines
    // are blended onto it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintProjectSymbol(painter, symbol, QRectF(0, 0, 36, 36), color);
    // Painting ends before the icon takes its copy, because the two share pixel data and a pixmap
    // should not be shared while a painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace tovel::editor
