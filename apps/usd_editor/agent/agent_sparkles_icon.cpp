/*
 * Paints a large and a small star into a transparent 32 by 32 pixmap. The colour is fixed in the
 * pixels, so a new colour needs a new icon.
 */
#include "apps/usd_editor/agent/agent_sparkles_icon.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tovel::editor {

QIcon sparklesIcon(const QColor& colour) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each curve takes the centre as its control point, which bends the sides inwards. The star at
    // (13, 18) with radius 12 spans 1 to 25 across and 6 to 30 down.
    const auto star = [&painter](QPointF centre, double radius) {
        QPainterPath path;
        path.moveTo(centre.x(), centre.y() - radius);
        path.quadTo(centre, QPointF(centre.x() + radius, centre.y()));
        path.quadTo(centre, QPointF(centre.x(), centre.y() + radius));
        path.quadTo(centre, QPointF(centre.x() - radius, centre.y()));
        path.quadTo(centre, QPointF(centre.x(), centre.y() - radius));
        painter.drawPath(path);
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    star({13, 18}, 12);
    star({25, 7}, 6);
    return QIcon(picture);
}

}  // namespace tovel::editor
