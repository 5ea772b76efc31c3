/*
 * Shows remote presences as a strip of dots, all worked out from the filtered list that
 * setPresences() stores. The size, the painting and the tooltip must use the same dot pitch and
 * the same cap, or a tooltip would name the wrong dot.
 */
#include "apps/usd_editor/hierarchy/widgets/remote_selection_dots.hpp"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "apps/usd_editor/hierarchy/hierarchy_row_rules.hpp"
#include "apps/usd_editor/model/view_text/plain_tool_tip.hpp"

namespace tovel::editor {

namespace {
constexpr int kDot = 7;
constexpr int kSpacing = 3;
}  // namespace

RemoteSelectionDots::RemoteSelectionDots(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RemoteSelectionDots::setPresences(const std::vector<RemoteSelectionPresence>& presences) {
    routed_ = routedRemoteSelectionPresences(presences);
    setAccessibleName(QString::fromStdString(remoteSelectionDotsLabel(routed_)));
    // The size policy is fixed, so the layout must be told that the hint may have changed.
    updateGeometry();
    update();
}

QSize RemoteSelectionDots::sizeHint() const {
    const int shown = static_cast<int>(std::min(routed_.size(), kMaxRemoteSelectionDots));
    // Three dots need 3 * 7 + 2 * 3 = 27 pixels across, and no dots need zero.
    return {shown == 0 ? 0 : shown * kDot + (shown - 1) * kSpacing, kDot + 2};
}

void RemoteSelectionDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < routed_.size() && i < kMaxRemoteSelectionDots; ++i) {
        // Dereferenced unchecked, so routed_ must hold only entries whose colour parses.
        const auto rgb = rgbColorFromHex(routed_[i].color);
        painter.setBrush(QColor::fromRgbF(static_cast<float>(rgb->red), static_cast<float>(rgb->green), static_cast<float>(rgb->blue)));
        painter.drawEllipse(QRectF(static_cast<double>(i) * (kDot + kSpacing), 1, kDot, kDot));
    }
}

bool RemoteSelectionDots::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    // The gap after a dot counts as that dot: x from 10 to 19 is slot 1.
    const int slot = help->pos().x() / (kDot + kSpacing);
    if (slot >= 0 && static_cast<std::size_t>(slot) < std::min(routed_.size(), kMaxRemoteSelectionDots)) {
        // Another client's name: shown as written, never as markup.
        QToolTip::showText(help->globalPos(),
                           plainToolTip(QString::fromStdString(routed_[static_cast<std::size_t>(slot)].name)), this);
    } else {
        QToolTip::hideText();
    }
    return true;
}

}  // namespace tovel::editor
