/*
 * Turns the query items of a request into a project, a scene scope and the paths behind them. A
 * handler calls requested_project() first and passes the result to requested_scene(), whose scope
 * the workspace functions then take. When either lookup yields nothing, the failure reply is
 * already on the response and the handler must just return. Projects are told apart by address, so
 * the one found must be passed on as it is, not as a copy.
 */
#include "server/http_request_scope.hpp"

#include "server/http_reply.hpp"

#include "project/workspace_history.hpp"
#include "project/workspace_listing.hpp"

#include <httplib.h>

#include <algorithm>

namespace tovel::server {

const ServedProject* requested_project(const httplib::Request& request, httplib::Response& response,
                                       const ServerState& state) {
    const std::string id = request.get_param_value("p");
    if (id.empty()) {
        // A runtime opened on a scene file names no project id: its absolute
        // scene path names the project, as it does on the runtime stream.
        const std::filesystem::path scene(request.get_param_value("s"));
        // A relative scene cannot tell which project it belongs to, so without p it falls through
        // to the 400.
        if (scene.is_absolute()) {
            try {
                return state.catalog.resolve(scene.string(), "main").project;
            } catch (const ScopeNotFound&) {
                reply_failure(response, 404, "project_not_found", "no served project holds the scene " + scene.string());
                return nullptr;
            }
        }
        reply_failure(response, 400, "project_context_required", "the request names no project (p)");
        return nullptr;
    }
    const ServedProject* project = state.catalog.find_by_id(id);
    if (project == nullptr) {
        // Only the id is known, so the reply echoes it with an empty name and accessible false.
        const ProjectMention unknown{id, "", false};
        reply_failure(response, 404, "project_not_found", "project not found: " + id, &unknown);
    }
    return project;
}

std::optional<SceneScope> requested_scene(const httplib::Request& request, httplib::Response& response,
                                          const ServerState& state, const ServedProject& project) {
    const std::string scene_text = request.get_param_value("s");
    std::string workspace = request.get_param_value("w");
    if (workspace.empty()) workspace = "main";
    // With root /srv/game, s=levels/a.scene becomes /srv/game/levels/a.scene. An absolute s is
    // used unchanged, and an empty one takes the main scene by the same rule.
    const std::filesystem::path named_scene(scene_text.empty() ? project.main_scene.string() : scene_text);
    const std::filesystem::path candidate = named_scene.is_absolute() ? named_scene : project.root / named_scene;
    try {
        SceneScope scope = state.catalog.resolve(candidate.string(), workspace);
        // An absolute s can resolve into another served project. Throwing here gives it the same
        // 404 as a scene that is not found.
        if (scope.project != &project) throw ScopeNotFound("scene of another project");
        return scope;
    } catch (const ScopeNotFound&) {
        const ProjectMention named = mention(project);
        reply_failure(response, 404, "invalid_link", "scene not found in the project: " + scene_text, &named);
        return std::nullopt;
    }
}

std::filesystem::path workspace_folder(const SceneScope& scope) {
    // For main the workspace lookup is skipped. workspace_scene() makes the same split and must
    // keep to it, or folder and scene would come from different trees.
    if (scope.workspace == "main") return scope.project->root;
    return resolve_project_workspace_scene(scope.project->root, scope.scene, scope.workspace).checkout_root;
}

std::filesystem::path workspace_scene(const SceneScope& scope) {
    if (scope.workspace == "main") return scope.scene;
    return resolve_project_workspace_scene(scope.project->root, scope.scene, scope.workspace).scene;
}

const ProjectWorkspace* listed_workspace(const std::vector<ProjectWorkspace>& workspaces, const std::string& id) {
    const auto found = std::find_if(workspaces.begin(), workspaces.end(),
                                    [&](const ProjectWorkspace& workspace) { return workspace.id == id; });
    // Points into the vector, so it is valid only while that vector is alive and unchanged.
    return found == workspaces.end() ? nullptr : &*found;
}

std::string listed_workspace_id(const SceneScope& scope) {
    std::string workspace = scope.workspace;
    std::string revision;
    // The parser fills the local with the previewed workspace. If it fails, the full id is
    // returned from the scope, not from the local handed to the parser.
    if (scope.history_preview && !parse_history_preview_workspace_id(scope.workspace, workspace, revision)) {
        return scope.workspace;
    }
    return workspace;
}

bool refused_unknown_workspace(const std::string& workspace, const std::vector<ProjectWorkspace>& workspaces,
                               httplib::Response& response, const ProjectMention& named) {
    // True means the 404 is written and the caller must stop.
    if (workspace == "main" || listed_workspace(workspaces, workspace) != nullptr) return false;
    reply_failure(response, 404, "workspace_not_found", "workspace not found: " + workspace, &named);
    return true;
}

}  // namespace tovel::server
