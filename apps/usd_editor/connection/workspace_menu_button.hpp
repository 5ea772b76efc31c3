#pragma once

// The toolbar's workspace control: the current workspace's name, and a menu
// of the project's workspaces (the current one checked) to switch to, "New
// Workspace…", an "Archive Workspace" list of every workspace but "main",
// and "History", the current workspace's revisions, of which choosing one
// previews it read-only. Opening the menu asks for the list again; the
// entries are made from the model as it is then.

#include <QToolButton>

class QMenu;

namespace tovel::editor {

class EditorModel;

class WorkspaceMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit WorkspaceMenuButton(EditorModel& model, QWidget* parent = nullptr);

    QMenu& workspaceMenu() const { return *menu_; }
    QMenu& historyMenu() const { return *history_; }
    QMenu& archiveMenu() const { return *archive_; }
    // Makes the entries from the model's list and the last revisions loaded.
    void rebuild();
    // Asks the server for the revisions; the history entries follow.
    void loadHistory();

private:
    void refreshTitle();

    EditorModel& model_;
    QMenu* menu_;
    QMenu* history_;
    QMenu* archive_ = nullptr;
};

}  // namespace tovel::editor
