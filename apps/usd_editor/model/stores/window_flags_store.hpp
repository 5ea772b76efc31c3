#pragma once

// Which panes the main window shows and whether it is in the full 3D view:
// the docked hierarchy, inspector, project and layer panes, the comment pins
// over the viewport, and focus mode. Plain flags with their first values; a
// setter signals only a real change. Not persisted. GUI thread only.

#include <QObject>

namespace tovel::editor {

class WindowFlagsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool viewportFocusMode() const { return viewportFocusMode_; }
    bool showHierarchyPane() const { return showHierarchyPane_; }
    bool showInspectorPane() const { return showInspectorPane_; }
    bool showProjectPane() const { return showProjectPane_; }
    bool showLayerPane() const { return showLayerPane_; }
    bool showViewportComments() const { return showViewportComments_; }

    void setViewportFocusMode(bool value) { assign(viewportFocusMode_, value); }
    void setShowHierarchyPane(bool value) { assign(showHierarchyPane_, value); }
    void setShowInspectorPane(bool value) { assign(showInspectorPane_, value); }
    void setShowProjectPane(bool value) { assign(showProjectPane_, value); }
    void setShowLayerPane(bool value) { assign(showLayerPane_, value); }
    void setShowViewportComments(bool value) { assign(showViewportComments_, value); }

signals:
    void flagsChanged();

private:
    void assign(bool& field, bool value);

    bool viewportFocusMode_ = false;
    bool showHierarchyPane_ = true;
    bool showInspectorPane_ = true;
    bool showProjectPane_ = true;
    bool showLayerPane_ = false;
    bool showViewportComments_ = true;
};

}  // namespace tovel::editor
