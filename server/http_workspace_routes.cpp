// POST /api/workspaces (create), /api/workspaces/archive and
// /api/workspaces/open; GET /api/workspaces/<w>/revisions and POST
// /api/workspaces/<w>/restore. Workspace ids from the path or a body are one
// plain id each (never "." or "..", never a path), checked before any folder
// or store is touched. A restore runs only while the project, workspace,
// scene and head the caller saw still hold; any difference refuses it with
// nothing changed.

#include "project/workspace_create.hpp"
#include "project/workspace_history.hpp"
#include "project/workspace_listing.hpp"
#include "project/workspace_merge.hpp"
#include "project/workspace_restore.hpp"
#include "server/http_entity_tag.hpp"
#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>

#include <algorithm>
#include <optional>
#include <string>

namespace tovel::server {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Serves twice in restore_revision: as the new revision's summary when the caller sends no
// message, and as the reply's message even when the caller did send one.
constexpr std::string_view kRestoredMessage = "Restored workspace as a new revision";

// "main" is accepted before the id check, so it passes whatever is_valid_workspace_id makes of
// that word. Passing says nothing about existence; live_workspace settles that.
bool usable_workspace_id(const std::string& id) { return id == "main" || is_valid_workspace_id(id); }

// The listed (unarchived) workspace `id`, "main" included; none when the
// project has no such workspace.
std::optional<ProjectWorkspace> live_workspace(const ServedProject& project, const std::string& id) {
    // "main" is answered without reading the list, so it is found even when the project lists no
    // other workspace.
    if (id == "main") return main_workspace(project.root);
    for (ProjectWorkspace& listed : list_project_workspaces(project.root, false)) {
        // The list is a temporary that lives until the loop ends, so the match can be moved out of
        // it instead of copied.
        if (listed.id == id) return std::move(listed);
    }
    return std::nullopt;
}

// Falls back to the id so that a reply's message still names the workspace when it has no name.
std::string display_name(const ProjectWorkspace& workspace) {
    return workspace.name.empty() ? workspace.id : workspace.name;
}

// Works on the path text alone, without touching the disk. With root /srv/p and scene
// /srv/p/shots/a.usda it gives "shots/a.usda", with forward slashes on every platform.
// restore_revision compares the caller's expected scene with this text.
std::string scene_reference(const SceneScope& scope) {
    return scope.scene.lexically_relative(scope.project->root).generic_string();
}

// The file tree a workspace's edits and restores change.
fs::path workspace_tree(const SceneScope& scope) {
    // "main" has no checkout of its own: its files are the project root itself. Other workspaces
    // resolve to a separate checkout root. Both callers call this inside their try block, so a
    // failure to resolve becomes a 409 reply.
    if (scope.workspace == "main") return scope.project->root;
    return resolve_project_workspace_scene(scope.project->root, scope.scene, scope.workspace).checkout_root;
}

// The project and scene of the request, in workspace `workspace` instead of
// the one its "w" names; none with the failure written.
std::optional<SceneScope> scope_in_workspace(const httplib::Request& request, httplib::Response& response,
                                             const ServerState& state, const std::string& workspace) {
    // Both lookups write their own failure into the response, so a caller that gets none just
    // returns; writing another reply there would replace the precise one.
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return std::nullopt;
    std::optional<SceneScope> scope = requested_scene(request, response, state, *project);
    if (!scope) return std::nullopt;
    // Set after the scene lookup, which works from the request itself, so the given workspace wins
    // over the one in "w". It is stored unchecked: callers pass the id through usable_workspace_id
    // first.
    scope->workspace = workspace;
    // The flag belongs to the workspace that "w" named. Left set, it would carry over to a
    // workspace that the request did not ask to preview.
    scope->history_preview = false;
    return scope;
}

// For an id that is malformed, as opposed to refuse_unknown_workspace, which answers 404 for a
// well-formed id that the project does not list. Both return void, so handlers can refuse and
// leave in one return statement.
void refuse_workspace_id(httplib::Response& response, const std::string& id, const ProjectMention& named) {
    reply_failure(response, 400, "bad_request", "invalid workspace id: " + id, &named);
}

void refuse_unknown_workspace(httplib::Response& response, const std::string& id, const ProjectMention& named) {
    reply_failure(response, 404, "workspace_not_found", "workspace not found: " + id, &named);
}

// Replaces whatever `out` held and leaves the object open after "workspace". The caller adds a
// comma before each further field and must append the closing brace itself. `workspace` is passed
// apart from `scope` because create_workspace reports the new workspace while its scope is the
// parent.
void begin_operation_reply(std::string& out, std::uint64_t revision, std::string_view message,
                           const SceneScope& scope, std::string_view workspace) {
    out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "revision", revision);
    out += ',';
    append_json_field(out, "message", message);
    out += ',';
    append_json_field(out, "projectId", scope.project->id);
    out += ',';
    append_json_field(out, "projectPath", scope.project->root.string());
    out += ',';
    append_json_field(out, "workspace", workspace);
}

// The checks run from cheap to costly: project, body, name, parent id, scene, then the store. The
// work that can throw is kept in the try block, so a refusal by the store reaches the client as a
// 409 with its text.
void create_workspace(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    const auto body = json_object_body(request, response, named);
    if (!body) return;
    const std::string name = json_trimmed_text_field(*body, "name");
    // The name is already trimmed, so one made of blanks is refused here as well.
    if (name.empty()) {
        reply_failure(response, 400, "bad_request", "a workspace needs a name", &named);
        return;
    }
    // The parent is the first non-empty of "parentWorkspace", "workspace" and "main". A body with
    // just "workspace": "w1" therefore branches from w1, and a body with neither branches from
    // "main".
    std::string parent = json_trimmed_text_field(*body, "parentWorkspace");
    if (parent.empty()) parent = json_trimmed_text_field(*body, "workspace");
    if (parent.empty()) parent = "main";
    if (!usable_workspace_id(parent)) return refuse_workspace_id(response, parent, named);
    const auto scope = scope_in_workspace(request, response, state, parent);
    if (!scope) return;
    try {
        if (!live_workspace(*project, parent)) return refuse_unknown_workspace(response, parent, named);
        // The parent's acknowledged edits reach its files first: the new
        // workspace starts from the state its creator saw.
        auto change = state.file_changes.begin(workspace_tree(*scope), state.sessions.session_for(*scope),
                                               state.sessions.sessions_sharing_files(*scope), state.tools,
                                               *state.editor);
        // If the parent's edits could not be saved, stop before creating anything: the new
        // workspace would otherwise start from files that lack them.
        if (!change.failure().empty()) {
            reply_failure(response, 409, "not_saved", "Create workspace failed: " + change.failure(), &named);
            return;
        }
        // `change` is still alive here, and must be: it was begun on the parent's tree, and this
        // call takes its starting state from that parent.
        const ProjectWorkspace created = create_project_workspace(project->root, scope->scene, parent, name, "editor");
        // Reads the number without raising it, unlike a restore, because creating a workspace is
        // not a change to the parent's content. The number belongs to the parent's session,
        // although the reply names the new workspace.
        const std::uint64_t revision = change.current();
        std::string out;
        begin_operation_reply(out, revision, "Created workspace " + display_name(created) + ".", *scope, created.id);
        out += ',';
        append_json_field(out, "scene", created.base_scene);
        out += '}';
        reply_json(response, 200, std::move(out));
    } catch (const std::exception& error) {
        // `change` was declared inside the try block, so it has been destroyed by the time this
        // refusal is written.
        reply_failure(response, 409, "workspace_refused", error.what(), &named);
    }
}

void archive_workspace(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    const auto body = json_object_body(request, response, named);
    if (!body) return;
    const std::string id = json_trimmed_text_field(*body, "workspace");
    // An empty id gets the same refusal as "main". This handler has no default workspace, unlike
    // open_workspace, where an empty id means "main".
    if (id.empty() || id == "main") {
        reply_failure(response, 400, "bad_request", "Main workspace cannot be archived", &named);
        return;
    }
    // The plain check is enough here, since "main" was turned away above.
    if (!is_valid_workspace_id(id)) return refuse_workspace_id(response, id, named);
    // Keeps the workspace that the request's "w" names, instead of replacing it through
    // scope_in_workspace: where the caller stands decides where it continues.
    const auto scope = requested_scene(request, response, state, *project);
    if (!scope) return;
    try {
        // Fetched before archiving, because live_workspace looks through unarchived workspaces and
        // the reply still needs the name afterwards.
        const auto workspace = live_workspace(*project, id);
        if (!workspace) return refuse_unknown_workspace(response, id, named);
        archive_project_workspace(project->root, id);
        // A caller that archived the workspace it stands in continues in "main".
        const std::string next = scope->workspace == id || scope->history_preview ? "main" : scope->workspace;
        SceneScope continued = *scope;
        continued.workspace = next;
        continued.history_preview = false;
        std::string out;
        // The revision is that of the session the caller continues in, not of the archived
        // workspace, so it matches the workspace and scene in the same reply.
        begin_operation_reply(out, state.sessions.session_for(continued)->revision(),
                              "Archived workspace " + display_name(*workspace) + ".", continued, next);
        out += ',';
        append_json_field(out, "scene", scene_reference(continued));
        out += '}';
        reply_json(response, 200, std::move(out));
    } catch (const std::exception& error) {
        reply_failure(response, 409, "workspace_refused", error.what(), &named);
    }
}

// Replies with the workspace's revision and, on request, its composed stage. The caller can send
// the tag of a stage it already holds to avoid receiving the same body again.
void open_workspace(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    const auto body = json_object_body(request, response, named);
    if (!body) return;
    std::string id = json_trimmed_text_field(*body, "workspace");
    if (id.empty()) id = "main";
    if (!usable_workspace_id(id)) return refuse_workspace_id(response, id, named);
    const auto scope = scope_in_workspace(request, response, state, id);
    if (!scope) return;
    const auto include = body->find("includeStage");
    // Just a JSON true counts; a missing field, 1 or "true" reads as false. The type test must
    // come before get<bool>(), which throws on other types, and this line is outside the try
    // block.
    const bool include_stage = include != body->end() && include->is_boolean() && include->get<bool>();
    const std::string held_tag = json_text_field(*body, "stageETag");
    try {
        const auto workspace = live_workspace(*project, id);
        if (!workspace) return refuse_unknown_workspace(response, id, named);
        const std::uint64_t revision = state.sessions.session_for(*scope)->revision();
        std::shared_ptr<const StageBody> stage;
        // A held tag alone is reason enough to compose the stage, since the comparison needs the
        // current tag. With neither a tag nor includeStage the stage is skipped, and the reply has
        // no stage fields.
        if (include_stage || !held_tag.empty()) {
            std::string failure;
            stage = composed_stage_body(*scope, state, failure);
            if (!stage) {
                reply_failure(response, 500, "stage_unavailable", failure, &named);
                return;
            }
        }
        std::string out;
        begin_operation_reply(out, revision, "Opened workspace " + display_name(*workspace) + ".", *scope, id);
        out += ',';
        append_json_field(out, "scene", scene_reference(*scope));
        if (stage) {
            const std::string& tag = stage->tag;
            // With includeStage and a matching tag, the reply says true and omits the envelope.
            // With a stale tag it says false and carries the envelope. With a stale tag but no
            // includeStage it says false and gives the new tag without a body. An empty tag counts
            // as modified.
            const bool not_modified = !held_tag.empty() && if_none_match_matches(held_tag, tag);
            out += ',';
            append_json_field(out, "stageNotModified", not_modified);
            out += ',';
            append_json_field(out, "stageETag", tag);
            out += ',';
            append_json_field(out, "stageEpoch", state.stage_reports.epoch());
            if (include_stage && !not_modified) {
                // The body goes in as it stands, without quotes or escaping, so it has to be a
                // complete JSON value or the whole reply becomes invalid.
                out += ",\"stageEnvelope\":";
                out += stage->body;
            }
        }
        out += '}';
        reply_json(response, 200, std::move(out));
    } catch (const std::exception& error) {
        reply_failure(response, 409, "workspace_refused", error.what(), &named);
    }
}

void append_revision(std::string& out, const ProjectWorkspaceRevision& revision) {
    out += '{';
    append_json_field(out, "key", revision.key);
    out += ',';
    append_json_field(out, "number", revision.number);
    out += ",\"parents\":[";
    bool first = true;
    // Yields zero, one or two parents. Pointers keep the list from copying the strings.
    for (const std::string* parent : {&revision.parent_key, &revision.second_parent_key}) {
        if (parent->empty()) continue;
        // The comma depends on what was written, not on the position: if the first parent is empty
        // and the second is "b2", the result is ["b2"] with no leading comma.
        if (!first) out += ',';
        first = false;
        out += '"';
        out += *parent;  // hex digits: nothing to escape
        out += '"';
    }
    out += "],";
    append_json_field(out, "author", revision.author);
    out += ',';
    append_json_field(out, "createdAt", revision.created_at);
    out += ',';
    append_json_field(out, "summary", revision.summary);
    out += ',';
    append_json_field(out, "changedFileCount", revision.changed_file_count);
    out += ',';
    append_json_field(out, "current", revision.current);
    out += '}';
}

// Supplies what a later restore must send back: the head key, the revision keys, and the project,
// workspace and scene texts. `id` comes straight from the URL, so it is checked before it reaches
// the scope or the store.
void list_revisions(const httplib::Request& request, httplib::Response& response, ServerState& state,
                    const std::string& id) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    if (!usable_workspace_id(id)) return refuse_workspace_id(response, id, named);
    const auto scope = scope_in_workspace(request, response, state, id);
    if (!scope) return;
    try {
        if (!live_workspace(*project, id)) return refuse_unknown_workspace(response, id, named);
        const std::vector<ProjectWorkspaceRevision> revisions = list_project_workspace_revisions(project->root, id, 0);
        // Takes the first revision marked current as the head. There may be none, for instance
        // when the list is empty, so `head` must be compared with end() before use.
        const auto head = std::find_if(revisions.begin(), revisions.end(),
                                       [](const ProjectWorkspaceRevision& revision) { return revision.current; });
        std::string out = "{";
        append_json_field(out, "accepted", true);
        out += ',';
        append_json_field(out, "revision", state.sessions.session_for(*scope)->revision());
        // The caller's own texts come back: it compares them with what it sent.
        out += ',';
        append_json_field(out, "projectId", request.get_param_value("p"));
        out += ',';
        append_json_field(out, "scene", request.get_param_value("s"));
        out += ',';
        append_json_field(out, "workspace", id);
        out += ',';
        // Without a current revision the key is an empty string. restore_revision refuses an empty
        // expectedHeadKey, so such a listing cannot lead to a restore.
        append_json_field(out, "headKey", head == revisions.end() ? std::string() : head->key);
        out += ",\"revisions\":[";
        for (std::size_t at = 0; at < revisions.size(); ++at) {
            if (at > 0) out += ',';
            append_revision(out, revisions[at]);
        }
        out += "]}";
        reply_json(response, 200, std::move(out));
    } catch (const std::exception& error) {
        reply_failure(response, 409, "history_unavailable", error.what(), &named);
    }
}

// Everything that can be judged from the request is checked before file_changes.begin, so a
// malformed or outdated request does not hold up editing. After that the order is fixed: save
// pending edits, restore, raise the revision, reply.
void restore_revision(const httplib::Request& request, httplib::Response& response, ServerState& state,
                      const std::string& id) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    if (!usable_workspace_id(id)) return refuse_workspace_id(response, id, named);
    const auto body = json_object_body(request, response, named);
    if (!body) return;
    const auto scope = scope_in_workspace(request, response, state, id);
    if (!scope) return;
    // These four are read untrimmed, unlike the message and author below, and the comparisons are
    // exact: a stray blank in an expected value makes it differ.
    const std::string target = json_text_field(*body, "targetRevision");
    const std::string expected_head = json_text_field(*body, "expectedHeadKey");
    const std::string mode = json_text_field(*body, "mode");
    const std::string expected_scene = json_text_field(*body, "expectedScene");
    // Without the scene it saw, a caller's scene cannot be checked as still held.
    if (target.empty() || expected_head.empty() || expected_scene.empty()) {
        reply_failure(response, 400, "bad_request",
                      "a restore names its target revision and the head and scene it expects", &named);
        return;
    }
    // Leaving the mode out means "new-revision", the one mode accepted. Another mode is refused
    // rather than ignored, so a caller does not get a different kind of restore from the one it
    // asked for.
    if (!mode.empty() && mode != "new-revision") {
        reply_failure(response, 400, "bad_request", "unsupported restore mode: " + mode, &named);
        return;
    }
    // The scene may match in either of two spellings: the request's own "s", which list_revisions
    // echoes, or the path relative to the root, which the create, archive and open replies deal
    // in. The project id and the workspace have one accepted form each.
    if (json_text_field(*body, "expectedProjectId") != project->id || json_text_field(*body, "expectedWorkspace") != id ||
        (expected_scene != request.get_param_value("s") && expected_scene != scene_reference(*scope))) {
        reply_failure(response, 409, "history_scope_changed",
                      "the project, workspace or scene changed since history was opened", &named);
        return;
    }
    std::string summary = json_trimmed_text_field(*body, "message");
    if (summary.empty()) summary = std::string(kRestoredMessage);
    // The person restoring authors the revision; an older editor names only
    // its client.
    std::string author = json_trimmed_text_field(*body, "author");
    if (author.empty()) author = json_trimmed_text_field(*body, "clientId");
    // The last resort is the same author name that create_workspace records.
    if (author.empty()) author = "editor";
    try {
        if (!live_workspace(*project, id)) return refuse_unknown_workspace(response, id, named);
        // Acknowledged edits are saved and further ones held off while the
        // files change; the session then reads them again under a new revision.
        auto change = state.file_changes.begin(workspace_tree(*scope), state.sessions.session_for(*scope),
                                               state.sessions.sessions_sharing_files(*scope), state.tools,
                                               *state.editor);
        // Nothing has been restored at this point, so returning here leaves the workspace's
        // history as it was.
        if (!change.failure().empty()) {
            reply_failure(response, 409, "not_saved", "Restore failed: " + change.failure(), &named);
            return;
        }
        // The handler compares the project, workspace and scene itself, but only requires the
        // expected head to be non-empty. It is passed on here so that it can be held against the
        // head at the time of the restore, after the pending edits were saved.
        const ProjectWorkspaceRestoreResult restored = restore_project_workspace_revision(
            project->root, id, target, expected_head, author, summary, project->id);
        // Raised after the files have changed. If the restore throws, this line is skipped and no
        // new revision is announced for it.
        const std::uint64_t revision = change.raise();
        std::string out;
        begin_operation_reply(out, revision, kRestoredMessage, *scope, id);
        out += ',';
        // Echoes the caller's "s", as list_revisions does, not the root-relative path that the
        // archive and open replies carry.
        append_json_field(out, "scene", request.get_param_value("s"));
        out += ',';
        append_json_field(out, "targetRevision", restored.target_revision);
        out += ',';
        append_json_field(out, "previousHeadKey", restored.previous_head_key);
        out += ',';
        append_json_field(out, "headKey", restored.head_key);
        out += ',';
        append_json_field(out, "revisionNumber", restored.revision_number);
        out += ',';
        append_json_field(out, "liveCheckoutVerified", restored.live_checkout_verified);
        out += ',';
        append_json_field(out, "verifiedLiveFileCount", restored.verified_live_file_count);
        out += '}';
        reply_json(response, 200, std::move(out));
    } catch (const std::exception& error) {
        reply_failure(response, 409, "restore_refused", error.what(), &named);
    }
}

}  // namespace

// The handlers hold `state` by reference, so it must outlive `http` and any request still running
// on it.
void register_workspace_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/workspaces", [&state](const httplib::Request& request, httplib::Response& response) {
        create_workspace(request, response, state);
    });
    http.Post("/api/workspaces/archive", [&state](const httplib::Request& request, httplib::Response& response) {
        archive_workspace(request, response, state);
    });
    http.Post("/api/workspaces/open", [&state](const httplib::Request& request, httplib::Response& response) {
        open_workspace(request, response, state);
    });
    // The group takes one path segment, but that includes "." and "..", so the pattern does not
    // replace the id check in the handler. matches[0] is the whole path; matches[1] is the
    // workspace id.
    http.Get(R"(/api/workspaces/([^/]+)/revisions)",
             [&state](const httplib::Request& request, httplib::Response& response) {
                 list_revisions(request, response, state, request.matches[1].str());
             });
    // Kept to POST because it changes files and history, while the revisions route reads and
    // answers GET. The id goes through the same kind of check as there.
    http.Post(R"(/api/workspaces/([^/]+)/restore)",
              [&state](const httplib::Request& request, httplib::Response& response) {
                  restore_revision(request, response, state, request.matches[1].str());
              });
}

}  // namespace tovel::server
