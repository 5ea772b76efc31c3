#pragma once

// Moving the editor between workspaces of the open project, and the create
// and archive operations that ride on the same request. A switch waits while
// edits are unsent; otherwise it first asks for the one connection
// transition and only then begins its coordinator switch, so a switch
// refused with "Already opening a project" leaves the running operation's
// generation current and its reply still ends the transition. An open
// reconnects to the target at once (the optimistic reconnect); a failure,
// a rejection or an address that cannot be built takes that back. A reply
// whose generation is no longer current changes nothing. GUI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/shared_scope_switch.hpp"
#include "apps/usd_editor/records/hosted_project_records.hpp"
#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

class EditorModel;

inline constexpr const char* kInvalidProjectServerURLStatus = "Invalid project server URL";

// Where the editor is now: the configured server, project, root and scene,
// the transport workspace and the active layer.
SharedClientScope activeSharedClientScope(EditorModel& model);

class WorkspaceOperationRequests {
public:
    explicit WorkspaceOperationRequests(EditorModel& model) : model_(model) {}
    ~WorkspaceOperationRequests() { *alive_ = false; }
    WorkspaceOperationRequests(const WorkspaceOperationRequests&) = delete;
    WorkspaceOperationRequests& operator=(const WorkspaceOperationRequests&) = delete;

    // The entry of a switch: closes a history preview (refreshing only when
    // `target` is the current workspace), then switches now or waits for
    // the unsent edits ("Saving changes before opening " and the name).
    void switchWorkspace(const ProjectWorkspaceSummary& target);
    void performWorkspaceSwitch(const ProjectWorkspaceSummary& target);
    // Begins the transition and posts `body` to `path`; the reply is applied
    // here. `sharedGeneration` is the coordinator's switch (0: none).
    void switchWorkspaceRequest(const std::string& path, const nlohmann::json& body, const std::string& transition,
                                bool preserveViewport, std::uint64_t sharedGeneration, bool openReturnedWorkspace);

    const std::optional<ProjectWorkspaceSummary>& deferredWorkspaceSwitch() const { return deferred_; }
    // Every path that ends an edit calls this: a waiting switch goes once
    // nothing is pending, unless a project switch waits too (that one wins).
    void continueDeferredWorkspaceSwitchIfReady(bool projectSwitchDeferred);
    // An edit failed while a switch waited: it is dropped, and the status says why.
    void cancelDeferredWorkspaceSwitchForSaveFailure(const std::string& message);

    // What a posted operation's reply is applied with.
    struct Context {
        std::uint64_t generation = 0;
        std::uint64_t startNanoseconds = 0;
        std::optional<SharedClientScope> previousScope;
        nlohmann::json body;
        bool openReturnedWorkspace = false;
        std::string activeLayer;
        bool seamless = false;
        bool preserveViewport = false;
        bool previousSeamless = false;
    };
    // Applies a decoded reply, or `failure` when the request failed.
    void complete(const std::optional<HostedProjectOperationResponse>& reply, const std::string& failure,
                  const Context& context);

private:
    // A failed or rejected operation: its switch, its parked results and
    // what was queued meanwhile go; an optimistic reconnect is taken back.
    void undo(const Context& context, bool publishPresentation);
    void restoreScope(const SharedClientScope& previous, bool publishPresentation);
    void applyAccepted(const HostedProjectOperationResponse& reply, const Context& context);
    void followCreation(const HostedProjectOperationResponse& reply, const Context& context);
    void clearTransition();

    EditorModel& model_;
    std::optional<ProjectWorkspaceSummary> deferred_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
