/*
 * The mode decides everything here: setMode() updates the property, runs the animation only for
 * the spinner and asks for a repaint, and paintEvent() draws the mark for the current mode. The
 * animation paints nothing itself; its ticks just schedule repaints that read its current angle.
 */
#include "apps/usd_editor/agent/agent_status_indicator.hpp"

#include <QPainter>
#include <QPainterPath>

namespace tovel::editor {

AgentStatusIndicator::AgentStatusIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setProperty("symbol", QStringLiteral("exclamationmark.circle"));
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(900);
    // Minus one loops until stopped; 360 degrees looks the same as 0, so the wrap does not show.
    turn_.setLoopCount(-1);
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AgentStatusIndicator::setMode(Mode mode) {
    // Setting the same mode again must not disturb a spinner that is already turning.
    if (mode_ == mode) return;
    mode_ = mode;
    setProperty("symbol", mode == Mode::spinner     ? QString()
                          : mode == Mode::completed ? QStringLiteral("checkmark.circle.fill")
                                                    : QStringLiteral("exclamationmark.circle"));
    if (mode == Mode::spinner) {
        turn_.start();
    } else {
        turn_.stop();
    }
    update();
}

void AgentStatusIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves room for half the widest pen: the 16 point widget gives a box of 13.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    if (mode_ == Mode::spinner) {
        painter.setPen(QPen(secondary, 2.0, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign turns
        // the spinner clockwise: at 90 degrees the start is -1440. The arc covers three quarters
        // of the circle.
        const int start = static_cast<int>(-turn_.currentValue().toDouble() * 16);
        painter.drawArc(box, start, 270 * 16);
        return;
    }
    if (mode_ == Mode::completed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(52, 199, 89));
        painter.drawEllipse(box);
        QPainterPath check;
        check.moveTo(box.left() + box.width() * 0.27, box.top() + box.height() * 0.52);
        check.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.69);
        check.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.33);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
        return;
    }
    painter.setPen(QPen(secondary, 1.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box);
    painter.setPen(QPen(secondary, 1.8, Qt::SolidLine, Qt::RoundCap));
    const double x = box.center().x();
    painter.drawLine(QPointF(x, box.top() + box.height() * 0.25), QPointF(x, box.top() + box.height() * 0.58));
    // The round cap makes this point a dot as wide as the pen.
    painter.drawPoint(QPointF(x, box.top() + box.height() * 0.76));
}

}  // namespace tovel::editor
