#pragma once

// A workspace's revision history: the list, a read-only preview of an
// earlier revision (served under its own "history-preview--" workspace) and
// the way back, and restoring a revision as a new one. A list or restore
// reply that names another project, scene or workspace than was asked for
// is refused; a restore counts only when the server says its files became
// live. Outcomes arrive through callbacks on the GUI thread; a controller
// that is gone calls none.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

class EditorModel;

inline constexpr const char* kRestoredWorkspaceStatus = "Restored workspace as a new revision";

struct WorkspaceHistoryError {
    std::int64_t code = 0;
    std::string message;
};

class WorkspaceHistoryController {
public:
    using RevisionsDone =
        std::function<void(std::optional<WorkspaceRevisionsResponse>, std::optional<WorkspaceHistoryError>)>;
    using RestoreDone = std::function<void(std::optional<WorkspaceHistoryError>)>;

    explicit WorkspaceHistoryController(EditorModel& model) : model_(model) {}
    ~WorkspaceHistoryController() { *alive_ = false; }
    WorkspaceHistoryController(const WorkspaceHistoryController&) = delete;
    WorkspaceHistoryController& operator=(const WorkspaceHistoryController&) = delete;

    // The scene and workspace a history request names.
    std::string historyScene() const;
    std::string historyWorkspace() const;

    void fetchWorkspaceRevisions(RevisionsDone done);
    void previewWorkspaceRevision(const ProjectWorkspaceRevision& revision, const WorkspaceHistoryScope& scope);
    void closeWorkspaceHistoryPreview(bool refresh, bool retargetViewport);
    void restoreWorkspaceRevision(const ProjectWorkspaceRevision& revision, const WorkspaceHistoryScope& scope,
                                  RestoreDone done);
    bool canRestoreWorkspaceHistory() const;
    // Who a restore names as its author: the user's name, else their id.
    std::string restoreAuthor() const;

private:
    bool scopeMatches(const WorkspaceHistoryScope& scope) const;
    void beginRetainedHistoryPreviewTransition();

    EditorModel& model_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "Restored " and the revision's summary in lower case, or "earlier
// workspace state" for a blank or generic summary.
std::string restoreMessage(const std::string& summary);

}  // namespace tovel::editor
