#pragma once

// Which panes the window shows and the viewport's view options: published,
// not persisted (every window starts with the same layout). The menu binds
// its toggles to these properties; the window and the viewport follow them.
// A setter assigns only a changed value, so an unchanged one redraws
// nothing. GUI thread only.

#include <QObject>

namespace tovel::editor {

class EditorViewOptionsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showHierarchyPane READ showHierarchyPane WRITE setShowHierarchyPane NOTIFY viewOptionsChanged)
    Q_PROPERTY(bool showInspectorPane READ showInspectorPane WRITE setShowInspectorPane NOTIFY viewOptionsChanged)
    Q_PROPERTY(bool showProjectPane READ showProjectPane WRITE setShowProjectPane NOTIFY viewOptionsChanged)
    Q_PROPERTY(bool viewportFocusMode READ viewportFocusMode WRITE setViewportFocusMode NOTIFY viewOptionsChanged)
    Q_PROPERTY(bool showRigidBodyShapes READ showRigidBodyShapes WRITE setShowRigidBodyShapes NOTIFY viewOptionsChanged)
    Q_PROPERTY(bool showViewportGrid READ showViewportGrid WRITE setShowViewportGrid NOTIFY viewOptionsChanged)
    Q_PROPERTY(
        bool showViewportComments READ showViewportComments WRITE setShowViewportComments NOTIFY viewOptionsChanged)

public:
    using QObject::QObject;

    bool showHierarchyPane() const { return showHierarchyPane_; }
    bool showInspectorPane() const { return showInspectorPane_; }
    bool showProjectPane() const { return showProjectPane_; }
    bool viewportFocusMode() const { return viewportFocusMode_; }
    bool showRigidBodyShapes() const { return showRigidBodyShapes_; }
    bool showViewportGrid() const { return showViewportGrid_; }
    bool showViewportComments() const { return showViewportComments_; }

    void setShowHierarchyPane(bool value) { assign(showHierarchyPane_, value); }
    void setShowInspectorPane(bool value) { assign(showInspectorPane_, value); }
    void setShowProjectPane(bool value) { assign(showProjectPane_, value); }
    void setViewportFocusMode(bool value) { assign(viewportFocusMode_, value); }
    void setShowRigidBodyShapes(bool value) { assign(showRigidBodyShapes_, value); }
    void setShowViewportGrid(bool value) { assign(showViewportGrid_, value); }
    void setShowViewportComments(bool value) { assign(showViewportComments_, value); }

signals:
    void viewOptionsChanged();

private:
    void assign(bool& field, bool value) {
        if (field == value) return;
        field = value;
        emit viewOptionsChanged();
    }

    bool showHierarchyPane_ = true;
    bool showInspectorPane_ = true;
    bool showProjectPane_ = true;
    bool viewportFocusMode_ = false;
    bool showRigidBodyShapes_ = false;
    bool showViewportGrid_ = false;
    bool showViewportComments_ = true;
};

}  // namespace tovel::editor
