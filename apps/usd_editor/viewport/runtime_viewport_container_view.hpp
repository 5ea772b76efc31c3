#pragma once

// The light widget the pane places where the viewport goes. It shows the one
// long-lived host view, which it refers to weakly: the host view belongs to
// the session's store, so a container that goes away gives the host view
// back (detached, still running) instead of destroying it.

#include <QPointer>
#include <QWidget>

#include "apps/usd_editor/viewport/runtime_viewport_host_view.hpp"

namespace tovel::editor {

class RuntimeViewportContainerView : public QWidget {
    Q_OBJECT
public:
    explicit RuntimeViewportContainerView(QWidget* parent = nullptr);
    // Detaches the host view first: it is not this widget's to destroy.
    ~RuntimeViewportContainerView() override;

    // Shows `host` filling this container, taking it from wherever it was.
    void attach(RuntimeViewportHostView& host);
    // Gives the host view up when it is still this container's child.
    void detach();
    RuntimeViewportHostView* hostedView() const { return hostedView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<RuntimeViewportHostView> hostedView_;
};

}  // namespace tovel::editor
