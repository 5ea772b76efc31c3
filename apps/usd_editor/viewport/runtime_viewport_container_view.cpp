/*
 * Shows a borrowed host view over a black background and keeps it stretched to its own size.
 * attach moves the host in, resizeEvent keeps it fitted, and detach, also run on destruction,
 * takes it out again before Qt would delete it as a child.
 */
#include "apps/usd_editor/viewport/runtime_viewport_container_view.hpp"

#include <QPalette>

#include "apps/usd_editor/viewport/runtime_viewport_host_view.hpp"

namespace tovel::editor {

RuntimeViewportContainerView::RuntimeViewportContainerView(QWidget* parent) : QWidget(parent) {
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

RuntimeViewportContainerView::~RuntimeViewportContainerView() { detach(); }

void RuntimeViewportContainerView::attach(RuntimeViewportHostView& host) {
    if (host.parentWidget() == this) {
        host.setGeometry(rect());
        return;
    }
    host.setParent(this);
    host.setGeometry(rect());
    hostedView_ = &host;
    host.show();
}

void RuntimeViewportContainerView::detach() {
    // Another container may have attached the host meanwhile; then just the stale reference is
    // dropped and the host stays where it is.
    if (hostedView_ != nullptr && hostedView_->parentWidget() == this) {
        hostedView_->hide();
        hostedView_->setParent(nullptr);
    }
    hostedView_ = nullptr;
}

void RuntimeViewportContainerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (hostedView_ != nullptr && hostedView_->parentWidget() == this) hostedView_->setGeometry(rect());
}

}  // namespace tovel::editor
