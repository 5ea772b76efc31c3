#pragma once

// The one editor window, identifier "editor". Its panes come with the main
// window's work; today it shows the project label as its title and the
// model's status line, and its first show starts the initial refresh.

#include <QMainWindow>

namespace tovel::editor {

class EditorModel;

class EditorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit EditorWindow(EditorModel& model);
    ~EditorWindow() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateTitle();

    EditorModel& model_;
    bool shown_ = false;
};

}  // namespace tovel::editor
