#pragma once

// One collaborator's badge: a filled disc with a white initial, ringed in the
// colour of what lies behind it so that overlapping discs stay apart.

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace tovel::editor {

struct AvatarDisc {
    QString initial;
    QColor color;
    int fontPixelSize = 9;
    // The collaborator's name and hover help; both come from other clients
    // and must be shown as plain text.
    QString name;
    QString help;

    bool operator==(const AvatarDisc&) const = default;
};

// Draws into `box` (the outline's outer edge); leaves the painter's state as
// it found it.
void paintAvatarDisc(QPainter& painter, const QRectF& box, const QColor& fill, const QString& initial,
                     int fontPixelSize, double outline, const QColor& outlineColor);

}  // namespace tovel::editor
