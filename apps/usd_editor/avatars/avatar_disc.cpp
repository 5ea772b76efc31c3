#include "apps/usd_editor/avatars/avatar_disc.hpp"

#include <QPainter>

namespace tovel::editor {

void paintAvatarDisc(QPainter& painter, const QRectF& box, const QColor& fill, const QString& initial,
                     int fontPixelSize, double outline, const QColor& outlineColor) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the edge: half of it inside keeps the ring in the box.
    const QRectF disc = box.adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2);
    painter.setBrush(fill);
    painter.setPen(outline > 0 ? QPen(outlineColor, outline) : QPen(Qt::NoPen));
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setPixelSize(fontPixelSize);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, initial);
    painter.restore();
}

}  // namespace tovel::editor
