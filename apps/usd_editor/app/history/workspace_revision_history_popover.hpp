#pragma once

// The history button's popover: the current workspace's revisions as the
// project server lists them, newest first as received. A row click opens
// that revision read-only in the whole editor and closes the popover; a
// row's "Restore" asks "Restore this revision?" and restores it as a new
// revision behind the progress overlay, closing on success and showing the
// failure's text in an alert otherwise. Its state lives only while it is
// shown: every opening starts in "Loading history..." and loads anew.
//
// Every preview and restore started here carries the scope (project, scene,
// workspace, head) of the last successful load; after a failed load none
// can start. Texts from the server (summaries, authors, errors) are shown
// as plain text.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>

#include "apps/usd_editor/records/workspace_records.hpp"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tovel::editor {

class EditorDialogs;
class EditorModel;
class HistoryRestoreProgressOverlay;

class WorkspaceRevisionHistoryPopover : public QFrame {
    Q_OBJECT
public:
    enum class Content { loading, failed, list, empty };

    // Loads when first shown. `dismiss` closes the popover (its host decides how).
    WorkspaceRevisionHistoryPopover(EditorModel& model, EditorDialogs& dialogs, std::string workspaceName,
                                    std::function<void()> dismiss, QWidget* parent = nullptr);

    // A row's texts: the trimmed summary unless blank or generic, else a
    // generated one; and "<time> · <author>" of what is known, else
    // "Earlier revision" (a time that cannot be read stands as written).
    static std::string revisionTitle(const ProjectWorkspaceRevision& revision);
    static std::string revisionMetadata(const ProjectWorkspaceRevision& revision);

    void load();

    Content content() const;
    const std::vector<ProjectWorkspaceRevision>& revisions() const { return revisions_; }
    const std::optional<WorkspaceHistoryScope>& historyScope() const { return historyScope_; }
    const std::string& errorMessage() const { return errorMessage_; }
    QLabel& titleLabel() const { return *title_; }
    QToolButton& refreshButton() const { return *refresh_; }
    QLabel& errorLabel() const { return *errorDescription_; }
    HistoryRestoreProgressOverlay& progressOverlay() const { return *overlay_; }
    // The row of the revision with `key`, none when it is not listed.
    QWidget* row(const std::string& key) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showContent();
    void rebuildRows();
    QWidget* makeRow(const ProjectWorkspaceRevision& revision);
    void preview(const ProjectWorkspaceRevision& revision);
    // Asks, then restores: the restore outlives the popover.
    void askRestore(const ProjectWorkspaceRevision& revision);

    EditorModel& model_;
    EditorDialogs& dialogs_;
    std::string workspaceName_;
    std::function<void()> dismiss_;
    std::vector<ProjectWorkspaceRevision> revisions_;
    std::string headKey_;
    std::optional<WorkspaceHistoryScope> historyScope_;
    bool loading_ = true;
    bool loadedOnce_ = false;
    std::string errorMessage_;
    std::optional<ProjectWorkspaceRevision> pendingRestoreRevision_;
    std::string restoreErrorMessage_;

    QLabel* title_;
    QToolButton* refresh_;
    QStackedWidget* pages_;
    QLabel* errorDescription_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    HistoryRestoreProgressOverlay* overlay_;
};

}  // namespace tovel::editor
