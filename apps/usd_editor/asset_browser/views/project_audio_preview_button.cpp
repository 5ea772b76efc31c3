/*
 * Computes and draws a round play or pause button from its arguments alone, holding no state
 * between calls. The circle that is painted comes from the same function a caller can use for hit
 * testing, so the two agree as long as both get the same area and compact flag.
 */
#include "apps/usd_editor/asset_browser/views/project_audio_preview_button.hpp"

#include <QPainter>
#include <QPolygonF>

namespace tovel::editor {

// Centred without regard to the area's size: in a 100 by 60 area the large button starts at (33,
// 13), while an area smaller than the button is overhung on all sides.
QRectF ProjectAudioPreviewButton::buttonRect(const QRectF& area, bool compact) {
    const double side = compact ? 24 : 34;
    return QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
}

QString ProjectAudioPreviewButton::help(bool playing) {
    return playing ? QStringLiteral("Pause audio preview") : QStringLiteral("Play audio preview");
}

void ProjectAudioPreviewButton::paint(QPainter& painter, const QRectF& area, bool compact, bool playing,
                                      bool pointerInside, const QPalette& palette) {
    if (!shown(playing, pointerInside)) return;
    const QRectF circle = buttonRect(area, compact);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor glass = palette.color(QPalette::Window);
    glass.setAlphaF(0.78);
    painter.setPen(QPen(palette.color(QPalette::Mid), 0.5));
    painter.setBrush(glass);
    painter.drawEllipse(circle);
    // Without an outline the glyph keeps the exact size computed below.
    painter.setPen(Qt::NoPen);
    painter.setBrush(playing ? palette.color(QPalette::Highlight) : palette.color(QPalette::Text));
    const double glyph = compact ? 10 : 15;
    const QPointF c = circle.center();
    if (playing) {
        // At glyph size 15 each bar is 4.5 wide, leaving a gap of 6 between them; the compact size
        // 10 gives bars of 3 and a gap of 4.
        const double bar = glyph * 0.3;
        painter.drawRect(QRectF(c.x() - glyph / 2, c.y() - glyph / 2, bar, glyph));
        painter.drawRect(QRectF(c.x() + glyph / 2 - bar, c.y() - glyph / 2, bar, glyph));
    } else {
        QPolygonF triangle;
        // The triangle reaches further right than left of the centre: at size 15, from 6 left to
        // 7.5 right.
        triangle << QPointF(c.x() - glyph * 0.4, c.y() - glyph / 2) << QPointF(c.x() + glyph * 0.5, c.y())
                 << QPointF(c.x() - glyph * 0.4, c.y() + glyph / 2);
        painter.drawPolygon(triangle);
    }
    painter.restore();
}

}  // namespace tovel::editor
