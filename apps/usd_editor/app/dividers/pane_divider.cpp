/*
 * Draws the line between two panes and turns a left-button drag on it into signals. placeOverSlot
 * sets the geometry, which paintEvent relies on to find the line inside the wider widget. The
 * mouse handlers share dragging_ and dragStart_: a press sets both, moves report against them, and
 * the release clears the flag. Highlight changes go through setHovering.
 */
#include "apps/usd_editor/app/dividers/pane_divider.hpp"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace tovel::editor {

PaneDivider::PaneDivider(PaneDividerOrientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
    setAttribute(Qt::WA_Hover);
    // Without tracking, moves arrive only while a button is held, and the hover branch of
    // mouseMoveEvent would not run.
    setMouseTracking(true);
    setCursor(orientation == PaneDividerOrientation::vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

void PaneDivider::placeOverSlot(const QRect& slot) {
    const int hit = static_cast<int>(hitThickness_);
    const int thickness = static_cast<int>(visibleThickness_);
    // Centre the grab area on the line: the same overhang on both sides.
    const int before = (hit - thickness) / 2;
    if (orientation_ == PaneDividerOrientation::vertical) {
        setGeometry(slot.x() - before, slot.y(), hit, slot.height());
    } else {
        setGeometry(slot.x(), slot.y() - before, slot.width(), hit);
    }
    // The overhang lies on top of the neighbouring panes, which would otherwise cover it and take
    // its clicks.
    raise();
}

void PaneDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour;
    if (isHovering_) {
        colour = palette().color(QPalette::Highlight);
        colour.setAlphaF(0.55f);
    } else {
        colour = palette().color(QPalette::Mid);
    }
    const double thickness = drawnThickness();
    // With 12 and 1 this is 5.5: the line starts at 5.5 at rest and at 5.0 when hovered, centred
    // on 6 both times.
    const double before = (hitThickness_ - visibleThickness_) / 2;
    // A 2-point highlight overhangs the 1-point line by half a point each side.
    const double offset = before + (visibleThickness_ - thickness) / 2;
    if (orientation_ == PaneDividerOrientation::vertical) {
        painter.fillRect(QRectF(offset, 0, thickness, height()), colour);
    } else {
        painter.fillRect(QRectF(0, offset, width(), thickness), colour);
    }
}

void PaneDivider::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void PaneDivider::leaveEvent(QEvent* event) {
    // A drag can carry the pointer off the widget; the highlight stays until the release checks
    // the position again.
    if (!dragging_) setHovering(false);
    QWidget::leaveEvent(event);
}

void PaneDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = true;
    // Global, because local coordinates shift when the divider itself moves during the drag.
    dragStart_ = event->globalPosition();
    setHovering(true);
    event->accept();
    emit dragChanged(dragStart_, dragStart_);
}

void PaneDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        // Hover is also followed here: a pointer that arrives without an
        // enter event (a synthetic move) still lights the line.
        setHovering(rect().contains(event->position().toPoint()));
        return;
    }
    emit dragChanged(dragStart_, event->globalPosition());
}

void PaneDivider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    emit dragEnded();
    setHovering(rect().contains(event->position().toPoint()));
}

void PaneDivider::setHovering(bool hovering) {
    // Called on every plain move, so an unchanged state must not cause a repaint.
    if (isHovering_ == hovering) return;
    isHovering_ = hovering;
    update();
}

}  // namespace tovel::editor
