/*
 * Animates a widget's "pos" property with one animation per widget, made on the first call. It is
 * a child of the widget and is found again by its name, so no separate record of moves is kept and
 * it is deleted with the widget.
 */
#include "apps/usd_editor/app/window/spatial_tracking_smoothing.hpp"

#include <QPropertyAnimation>
#include <QWidget>

namespace tovel::editor {
namespace {
constexpr int kDurationMilliseconds = 120;
constexpr const char* kAnimationName = "spatialTrackingSmoothing";
}  // namespace

void moveSmoothly(QWidget& item, QPoint target) {
    auto* animation = item.findChild<QPropertyAnimation*>(QString::fromLatin1(kAnimationName),
                                                         Qt::FindDirectChildrenOnly);
    if (!animation) {
        animation = new QPropertyAnimation(&item, "pos", &item);
        animation->setObjectName(QString::fromLatin1(kAnimationName));
        animation->setDuration(kDurationMilliseconds);
        // Critically damped: it settles on the point without passing it.
        animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    // Repeating the target of a running move must not restart it, as that would put off the
    // arrival by another 120 ms.
    if (animation->state() == QAbstractAnimation::Running && animation->endValue().toPoint() == target) return;
    animation->stop();
    // A move from x 0 to 100 that is interrupted at 60 goes on from 60, without a jump.
    animation->setStartValue(item.pos());
    animation->setEndValue(target);
    animation->start();
}

}  // namespace tovel::editor
