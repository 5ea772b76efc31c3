/*
 * Draws a one-pixel line and turns a left-button drag into resize calls on the pane; startX_ is
 * set only while a drag runs, so moves and releases outside one do nothing.
 */
#include "apps/usd_editor/project_pane/project_sidebar_divider.hpp"

#include <QMouseEvent>
#include <QPainter>

#include "apps/usd_editor/project_pane/project_pane.hpp"

namespace tovel::editor {

ProjectSidebarDivider::ProjectSidebarDivider(ProjectPane& pane) : QWidget(&pane), pane_(pane) {
    setObjectName(QStringLiteral("projectSidebarDivider"));
    setCursor(Qt::SizeHorCursor);
}

void ProjectSidebarDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor line = palette().color(QPalette::Mid);
    painter.fillRect(QRect(width() / 2, 0, 1, height()), line);
}

void ProjectSidebarDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Global, because a local x would shift whenever the divider itself moves with the resized
    // sidebar.
    startX_ = event->globalPosition().x();
}

void ProjectSidebarDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!startX_) return;
    pane_.sidebarResizeChanged(*startX_, event->globalPosition().x());
}

void ProjectSidebarDivider::mouseReleaseEvent(QMouseEvent*) {
    if (!startX_) return;
    startX_.reset();
    pane_.sidebarResizeEnded();
}

}  // namespace tovel::editor
