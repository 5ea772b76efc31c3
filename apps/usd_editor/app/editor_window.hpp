#pragma once

// The one editor window, identifier "editor": the content view (the panes,
// toolbar and overlay) as its central widget and the model's status line
// below. The content's first show starts the initial refresh.

#include <QMainWindow>

namespace tovel::editor {

class ContentView;
class EditorModel;
class WindowScreenshot;

class EditorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit EditorWindow(EditorModel& model);

    ContentView& contentView() const { return *content_; }
    WindowScreenshot& screenshot() const { return *screenshot_; }

private:
    EditorModel& model_;
    ContentView* content_;
    WindowScreenshot* screenshot_;
};

}  // namespace tovel::editor
