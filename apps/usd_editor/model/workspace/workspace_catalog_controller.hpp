#pragma once

// The open project's workspace list and the two catalog commands of the
// workspace menu. A load records the generation and the scope it was made
// for; a reply of an older load, or one made for a scope the editor has
// left, is dropped whole. Without a project server the list is the one
// current workspace. The reply is decoded on a worker thread; a result whose
// load is no longer the newest never comes back. Creating asks for a name and archiving for a
// confirmation; both then go through the workspace request. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/usd_editor/model/background/generational_results.hpp"
#include "apps/usd_editor/model/stores/shared_scope_switch.hpp"
#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

class EditorModel;
class WorkspaceOperationRequests;

class WorkspaceCatalogController {
public:
    // Asks for the new workspace's name (none: cancelled).
    using NamePrompt = std::function<std::optional<std::string>(const std::string& title,
                                                                const std::string& informative,
                                                                const std::string& initialText,
                                                                const std::string& confirmLabel)>;

    WorkspaceCatalogController(EditorModel& model, WorkspaceOperationRequests& requests)
        : model_(model), requests_(requests) {}
    ~WorkspaceCatalogController() { *alive_ = false; }
    WorkspaceCatalogController(const WorkspaceCatalogController&) = delete;
    WorkspaceCatalogController& operator=(const WorkspaceCatalogController&) = delete;

    void setNamePrompt(NamePrompt prompt) { prompt_ = std::move(prompt); }

    void refreshWorkspaceCatalog();
    std::uint64_t workspaceCatalogRefreshGeneration() const { return generations_.current(); }
    // A project transition makes every load on its way stale.
    void dropLoadsInFlight() { generations_.advance(); }
    void createWorkspace();
    void archiveWorkspace(const ProjectWorkspaceSummary& summary);

private:
    // Both run only for the newest load (the caller's delivery sees to it).
    void applyReply(const SharedClientScope& scope, const ProjectWorkspaceCatalogResponse& reply);
    void applyFailure(const std::string& error);

    EditorModel& model_;
    WorkspaceOperationRequests& requests_;
    NamePrompt prompt_;
    GenerationalResults generations_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
