/*
 * Loads the workspace list into the model and sends the create and archive requests. A load runs
 * in three stages: an HTTP request, a decode on a worker, then a queued delivery that applies the
 * reply or the failure. The generation number taken at the start is checked again at the later
 * stages, and the captured scope is compared once more before the list is stored. The two commands
 * don't change the list here; they hand a JSON body to the shared workspace request.
 */
#include "apps/usd_editor/model/workspace/workspace_catalog_controller.hpp"

#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/workspace/workspace_operation_requests.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

void WorkspaceCatalogController::refreshWorkspaceCatalog() {
    ProjectStore& project = model_.projectStore();
    const EditorConfiguration& configuration = project.configuration();
    // Only when both addresses are blank is there no server to ask. The list is then built on the
    // spot, with no request and no loading state.
    if (blank(configuration.projectServerURL) && blank(configuration.remoteStageURL)) {
        std::string workspace = model_.workspaceStore().currentWorkspace();
        if (workspace.empty()) workspace = "main";
        model_.setWorkspaceState(workspace, fallbackWorkspaceList(workspace), true);
        project.setWorkspaceCatalogError("");
        project.setWorkspaceCatalogLoading(false);
        return;
    }
    // The URL is optional, so it is tested together with the project context before anything is
    // dereferenced or marked as loading.
    const std::optional<std::string> url = model_.projectServerAPIURL("/api/workspaces");
    if (!model_.hasProjectServerContext() || !url) {
        project.setWorkspaceCatalogError("No project is open.");
        project.setWorkspaceCatalogLoading(false);
        return;
    }
    // Advancing makes this load the newest. If load 4 is still on its way when load 5 starts, the
    // reply to 4 fails the isCurrent test below and changes nothing.
    const std::uint64_t generation = generations_.advance();
    // Taken before the request goes out, so that applyReply can compare where the editor was with
    // where it is when the answer comes.
    const SharedClientScope scope = activeSharedClientScope(model_);
    project.setWorkspaceCatalogError("");
    project.setWorkspaceCatalogLoading(true);
    // A connection problem is published whichever load met it.
    model_.authorizedData(*url, true,
                          [this, alive = alive_, generation, scope](HttpGetResult result,
                                                                    std::shared_ptr<const std::exception> failure) {
                          // The flag is captured by value and outlives the controller. It has to
                          // be read first, because the generation check on the next line already
                          // touches a member.
                          if (!*alive) return;
                          if (!generations_.isCurrent(generation)) return;
                          if (failure) return applyFailure(failure->what());
                          // Only 200 to 299 goes on to decoding, so an error page with status 500
                          // is reported by its number and not as a JSON fault.
                          if (result.status < 200 || result.status > 299) {
                              return applyFailure("Workspace list returned HTTP " + std::to_string(result.status));
                          }
                          // The worker reports only through the queued delivery,
                          // which dies with this controller; the model joins its
                          // workers before any controller goes.
                          model_.workers().start([this, generation, scope, body = std::move(result.body)] {
                              // A decoding error is caught on the worker and carried back as text.
                              // An exception that left a thread function unhandled would end the
                              // program.
                              try {
                                  auto reply = decode_record<ProjectWorkspaceCatalogResponse>(body);
                                  generations_.deliver(generation, [this, scope, reply = std::move(reply)] {
                                      // Compared with false instead of tested for truth, so only
                                      // an explicit refusal takes the failure path.
                                      if (reply.accepted != false) return applyReply(scope, reply);
                                      const std::string message(trimmedWhitespace(reply.message.value_or("")));
                                      // A missing message and one made of whitespace both end up
                                      // empty here and get the general text.
                                      applyFailure(message.empty() ? "Vorn could not load the workspace list."
                                                                   : message);
                                  });
                              } catch (const std::exception& error) {
                                  generations_.deliver(generation,
                                                       [this, message = std::string(error.what())] {
                                                           applyFailure(message);
                                                       });
                              }
                          });
                      });
}

// Stores a decoded list, provided the editor is still on the project, root, scene and workspace
// the load was made for. A reply for another scope returns before any store is touched.
void WorkspaceCatalogController::applyReply(const SharedClientScope& scope,
                                            const ProjectWorkspaceCatalogResponse& reply) {
    const SharedClientScope now = activeSharedClientScope(model_);
    // The server and the active layer do not decide which list this is.
    if (now.project != scope.project || now.projectRoot != scope.projectRoot || now.scene != scope.scene ||
        now.workspace != scope.workspace) {
        return;
    }
    std::string workspace = model_.workspaceStore().currentWorkspace();
    if (workspace.empty()) workspace = "main";
    std::vector<ProjectWorkspaceSummary> list = reply.workspaces.value_or(std::vector<ProjectWorkspaceSummary>{});
    // The current mark is worked out here from the editor's own workspace, overriding whatever the
    // reply said. With "main" open, the entry whose id is "main" is marked and an entry "draft" is
    // not.
    for (ProjectWorkspaceSummary& summary : list) summary.current = summary.id == workspace;
    model_.setWorkspaceState(workspace, std::move(list), true);
    model_.projectStore().setWorkspaceCatalogError("");
    model_.projectStore().setWorkspaceCatalogLoading(false);
}

// Leaves the workspace list as it was: only the error text and the loading flag change, so a
// failed reload doesn't empty the menu.
void WorkspaceCatalogController::applyFailure(const std::string& error) {
    model_.projectStore().setWorkspaceCatalogError(error);
    model_.projectStore().setWorkspaceCatalogLoading(false);
}

// Checks for a server before asking, so nobody types a name that could not be used. The list is
// not edited here.
void WorkspaceCatalogController::createWorkspace() {
    const EditorConfiguration& configuration = model_.projectStore().configuration();
    if (blank(configuration.projectServerURL) && blank(configuration.remoteStageURL)) {
        model_.statusLine().setStatus("Workspace switching requires the project server");
        return;
    }
    // The prompt is an empty function until setNamePrompt is called, and calling an empty
    // std::function throws.
    if (!prompt_) return;
    const std::optional<std::string> typed =
        prompt_("New Workspace", "Create a workspace from the current state.", "New Workspace", "Create");
    // No value means cancelled and ends quietly, while an entry that is blank after trimming is
    // answered with a status text.
    if (!typed) return;
    const std::string name(trimmedWhitespace(*typed));
    if (name.empty()) {
        model_.statusLine().setStatus("Workspace name is required");
        return;
    }
    // The current workspace is sent twice: as the parent of the new one and as the workspace the
    // request is made from.
    const std::string current = model_.workspaceStore().currentWorkspace();
    const nlohmann::json body = {
        {"name", name}, {"parentWorkspace", current}, {"workspace", current}, {"revision", model_.revision()}};
    requests_.switchWorkspaceRequest("/api/workspaces", body, "Creating " + name, false, 0, true);
}

void WorkspaceCatalogController::archiveWorkspace(const ProjectWorkspaceSummary& summary) {
    // Tested by id, not by name, so a workspace that merely shows the name "main" can still be
    // archived.
    if (summary.id == "main") {
        model_.statusLine().setStatus("Main workspace cannot be archived");
        return;
    }
    const std::string shown = summary.name.empty() ? summary.id : summary.name;
    // The answer comes through a callback, so it captures copies of the id and the shown name and
    // not the summary, which is only a reference to the caller's object.
    model_.confirm(ConfirmRequest{"Archive Workspace?",
                                  "Archive \"" + shown + "\"? This will hide it from the workspace list.", "Archive",
                                  true},
                   [this, alive = alive_, id = summary.id, shown](bool confirmed) {
                       if (!*alive || !confirmed) return;
                       // The revision is read when the person confirms, not when the question was
                       // opened, so it is the model's value at sending time.
                       const nlohmann::json body = {{"workspace", id}, {"revision", model_.revision()}};
                       requests_.switchWorkspaceRequest("/api/workspaces/archive", body, "Archiving " + shown, false,
                                                        0, false);
                   });
}

}  // namespace tovel::editor
