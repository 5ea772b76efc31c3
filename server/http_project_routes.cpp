/*
 * Answers four HTTP routes with JSON about the served projects: the project list, one project's
 * workspaces, the target of a deep link, and a request for access. Each handler takes the server
 * state as const and first settles which project is meant, through the shared request helpers or a
 * lookup by id. It then builds the object as text in a local string, writing the commas by hand
 * between fields, and passes the finished string to reply_json. The workspace array comes from a
 * function with external linkage, which writes a bare array so that a caller can place it under
 * its own key.
 */
#include "project/project_workspace.hpp"
#include "project/workspace_listing.hpp"
#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>

namespace tovel::server {

namespace {

void list_projects(const ServerState& state, httplib::Response& response) {
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "authEnabled", state.auth.enabled());
    out += ',';
    append_json_field(out, "root", state.catalog.projects_root().string());
    // No project is open on the server itself: each client names its own.
    out += ',';
    // A bare literal is a char pointer, which overload resolution converts to bool before it
    // considers string_view, so the explicit type keeps the value a string wherever a bool
    // overload is on offer.
    append_json_field(out, "current", std::string_view(""));
    out += ",\"projects\":[";
    // The comma hangs on a flag rather than on the loop position, because skipped projects write
    // nothing. With the ids "", "a" and "b" the array holds two objects and one comma, and none at
    // the front.
    bool first = true;
    for (const ServedProject* project : state.catalog.projects()) {
        if (project->id.empty()) continue;  // cannot be named by any request
        if (!first) out += ',';
        first = false;
        out += '{';
        append_json_field(out, "id", project->id);
        out += ',';
        append_json_field(out, "name", project->name);
        out += ',';
        append_json_field(out, "path", project->root.string());
        out += ',';
        append_json_field(out, "scene", project->main_scene.string());
        out += ',';
        append_json_field(out, "role", std::string_view("owner"));
        out += ',';
        append_json_field(out, "current", false);
        out += ',';
        // One token opens every project: there is no one to invite.
        append_json_field(out, "canInvite", false);
        out += '}';
    }
    out += "]}";
    reply_json(response, 200, std::move(out));
}

void list_workspaces(const httplib::Request& request, httplib::Response& response, const ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    // The list is read in full before any JSON is built, so an exception leads to a 500 reply
    // alone, never to one mixed with a half-written success.
    std::vector<ProjectWorkspace> workspaces;
    try {
        workspaces = list_project_workspaces(project->root, false);
    } catch (const std::exception& error) {
        const ProjectMention named = mention(*project);
        reply_failure(response, 500, "server_error", error.what(), &named);
        return;
    }
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "projectId", project->id);
    out += ",\"workspaces\":";
    // The empty current id means that no workspace is marked as current in this reply.
    append_workspace_summaries(out, *project, workspaces, "", state);
    out += "}";
    reply_json(response, 200, std::move(out));
}

void resolve_deep_link(const httplib::Request& request, httplib::Response& response, const ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    // The query value is echoed in the reply as it was sent, and is empty when the parameter is
    // absent. The scene, by contrast, is the path held by the resolved scope.
    const std::string workspace = request.get_param_value("w");
    const auto scope = requested_scene(request, response, state, *project);
    if (!scope) return;
    // This reference points into scope, so scope has to stay alive until the path has been written
    // out.
    const std::filesystem::path& scene = scope->scene;
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "address", state.address);
    out += ',';
    // The same id goes out under two keys, "id" and "projectId", so a change to one has to be made
    // to the other.
    append_json_field(out, "id", project->id);
    out += ',';
    append_json_field(out, "projectId", project->id);
    out += ',';
    append_json_field(out, "project", project->name);
    out += ',';
    append_json_field(out, "scene", scene.string());
    out += ',';
    append_json_field(out, "workspace", workspace);
    out += '}';
    reply_json(response, 200, std::move(out));
}

// Every caller who reaches a project of this server may open it (the one
// token, when there is one, has been checked already): a request for access
// is answered as granted, and only for a project the server holds.
void request_access(const httplib::Request& request, httplib::Response& response, const ServerState& state) {
    const auto body = json_object_body(request, response);
    if (!body) return;
    const std::string project_id = json_text_field(*body, "projectId");
    // The catalog can hold projects with an empty id, which the project list skips, so an empty id
    // is turned down before the lookup.
    if (project_id.empty()) {
        reply_failure(response, 400, "bad_request", "the request names no project (projectId)");
        return;
    }
    const ServedProject* project = state.catalog.find_by_id(project_id);
    if (project == nullptr) {
        // There is no project to build the mention from, so it is filled by hand with the id the
        // client sent.
        const ProjectMention unknown{project_id, "", false};
        reply_failure(response, 404, "project_not_found", "project not found: " + project_id, &unknown);
        return;
    }
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "projectId", project->id);
    out += ',';
    append_json_field(out, "message", "You already have access to " + project->name + ".");
    out += '}';
    reply_json(response, 200, std::move(out));
}

}  // namespace

// Appends to out and leaves what is already there. The brackets are part of the output, so an
// empty vector gives "[]" and the caller writes just the key before it.
void append_workspace_summaries(std::string& out, const ServedProject& project,
                                const std::vector<ProjectWorkspace>& workspaces, std::string_view current,
                                const ServerState& state) {
    out += '[';
    for (std::size_t at = 0; at < workspaces.size(); ++at) {
        const ProjectWorkspace& workspace = workspaces[at];
        if (at > 0) out += ',';
        out += '{';
        append_json_field(out, "id", workspace.id);
        out += ',';
        append_json_field(out, "name", workspace.name);
        out += ',';
        // Without the emptiness test, a workspace with an empty id would count as current whenever
        // the caller names none.
        append_json_field(out, "current", !current.empty() && workspace.id == current);
        out += ',';
        append_json_field(out, "parentId", workspace.parent_id);
        out += ',';
        append_json_field(out, "baseScene", workspace.base_scene);
        out += ',';
        append_json_field(out, "headKey", workspace.head_key);
        out += ',';
        append_json_field(out, "archived", workspace.archived);
        out += ',';
        append_json_field(out, "updatedAt", workspace.updated_at);
        out += ',';
        append_json_field(out, "author", workspace.author);
        out += ',';
        // The count is asked for anew for each workspace on each call, so it can differ between
        // two replies even when the workspaces are unchanged.
        append_json_field(out, "activeClientCount",
                          static_cast<std::uint64_t>(state.tools.active_client_count(project, workspace.id)));
        out += '}';
    }
    out += ']';
}

// The handlers keep a reference to state and run after this function has returned, so state must
// outlive the serving of requests by http.
void register_project_routes(httplib::Server& http, ServerState& state) {
    http.Get("/api/projects", [&state](const httplib::Request&, httplib::Response& response) {
        list_projects(state, response);
    });
    http.Get("/api/workspaces", [&state](const httplib::Request& request, httplib::Response& response) {
        list_workspaces(request, response, state);
    });
    http.Get("/api/deep-link", [&state](const httplib::Request& request, httplib::Response& response) {
        resolve_deep_link(request, response, state);
    });
    http.Post("/api/projects/request-access", [&state](const httplib::Request& request, httplib::Response& response) {
        request_access(request, response, state);
    });
}

}  // namespace tovel::server
