#pragma once

// The open project's workspace list and the two catalog commands of the
// workspace menu. A load records the generation and the scope it was made
// for; a reply of an older load, or one made for a scope the editor has
// left, is dropped whole. Without a project server the list is the one
// current workspace. Creating asks for a name and archiving for a
// confirmation; both then go through the workspace request. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/usd_editor/model/stores/shared_scope_switch.hpp"
#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

class EditorModel;
class WorkspaceOperationRequests;

// The list used where the server gave none: one current summary for `workspace`.
std::vector<ProjectWorkspaceSummary> fallbackWorkspaceList(const std::string& workspace);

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
    std::uint64_t workspaceCatalogRefreshGeneration() const { return generation_; }
    // A project transition makes every load on its way stale.
    void dropLoadsInFlight() { ++generation_; }
    void createWorkspace();
    void archiveWorkspace(const ProjectWorkspaceSummary& summary);

private:
    void applyReply(std::uint64_t generation, const SharedClientScope& scope, const ProjectWorkspaceCatalogResponse& reply);
    void applyFailure(std::uint64_t generation, const std::string& error);

    EditorModel& model_;
    WorkspaceOperationRequests& requests_;
    NamePrompt prompt_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
