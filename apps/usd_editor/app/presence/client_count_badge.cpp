/*
 * Draws a count as label text over a translucent capsule. setCount() stores the number and derives
 * text, tool tip and text colour from it, while paintEvent() picks the capsule's colour afresh
 * from the same accented() test.
 */
#include "apps/usd_editor/app/presence/client_count_badge.hpp"

#include <algorithm>

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace tovel::editor {

WorkspaceClientCountBadge::WorkspaceClientCountBadge(int count, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("workspaceClientCountBadge"));
    setAlignment(Qt::AlignCenter);
    setContentsMargins(4, 0, 4, 0);
    setMinimumSize(18, 18);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(10);
    setFont(digits);
    setCount(count);
}

QString WorkspaceClientCountBadge::helpText(int count) {
    return QString::number(std::max(count, 0)) + QStringLiteral(" attached client") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

void WorkspaceClientCountBadge::setCount(int count) {
    // Stored first because accented() reads it below. The raw value is kept: for -2, count()
    // returns -2 while the text shows 0.
    count_ = count;
    setText(QString::number(std::max(count, 0)));
    setToolTip(helpText(count));
    QPalette colours = palette();
    // Only WindowText is replaced, so Highlight and PlaceholderText stay intact as sources for the
    // next call.
    colours.setColor(QPalette::WindowText,
                     accented() ? colours.color(QPalette::Highlight) : colours.color(QPalette::PlaceholderText));
    setPalette(colours);
    update();
}

void WorkspaceClientCountBadge::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before QLabel paints the text, since a widget takes
        // only one active painter at a time.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = accented() ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText);
        fill.setAlphaF(accented() ? 0.16F : 0.12F);
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.fillPath(path, fill);
    }
    QLabel::paintEvent(event);
}

}  // namespace tovel::editor
