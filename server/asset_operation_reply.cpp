/*
 * Carries an asset operation route from the request to its reply. A route first obtains its scope,
 * which settles the project, scene and workspace and saves logged edits; then it begins a file
 * change and checks that the change was not refused before touching a file. The outcome is
 * gathered in an AssetOperationReply and written as JSON. Helpers that return none, or report a
 * refusal, have already written the response, so the caller just returns.
 */
#include "server/asset_operation_reply.hpp"

#include "libs/base/asset_file_kind.hpp"
#include "project/workspace_history.hpp"
#include "project/workspace_listing.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/server_state.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace tovel::server {

namespace {

namespace fs = std::filesystem;

// Puts the comma before its field, so it may only follow a field already written;
// asset_operation_json calls it after the three fixed ones. An empty optional leaves the key out
// altogether rather than writing a null.
void append_optional(std::string& out, std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    out += ',';
    append_json_field(out, key, *value);
}

}  // namespace

void describe_stored_file(AssetOperationReply& reply, std::string_view relative) {
    // "models/rock.glb" gives the name "rock.glb" and the folder "models". A file at the top,
    // "rock.glb", gives itself as the name and an empty folder; that folder is still a set value,
    // so its key appears in the JSON.
    const std::size_t slash = relative.rfind('/');
    reply.path = std::string(relative);
    reply.name = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    reply.folder = std::string(slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash));
    reply.kind = std::string(project_file_kind_word(relative));
}

std::string asset_operation_json(const AssetOperationReply& reply) {
    std::string out = "{";
    append_json_field(out, "accepted", reply.accepted);
    out += ',';
    append_json_field(out, "revision", reply.revision);
    out += ',';
    append_json_field(out, "message", reply.message);
    append_optional(out, "path", reply.path);
    append_optional(out, "primPath", reply.prim_path);
    append_optional(out, "name", reply.name);
    append_optional(out, "folder", reply.folder);
    append_optional(out, "kind", reply.kind);
    append_optional(out, "sourceURI", reply.source_uri);
    append_optional(out, "descriptorPath", reply.descriptor_path);
    append_optional(out, "assetName", reply.asset_name);
    if (reply.pending) {
        out += ',';
        append_json_field(out, "pending", *reply.pending);
    }
    out += '}';
    return out;
}

void reply_asset_operation(httplib::Response& response, const AssetOperationReply& reply) {
    reply_json(response, 200, asset_operation_json(reply));
}

// `accepted` is never set here: the false it starts with is what marks the reply as a refusal. The
// optional fields stay empty and are left out.
void refuse_asset_operation(httplib::Response& response, std::uint64_t revision, std::string message) {
    AssetOperationReply reply;
    reply.revision = revision;
    reply.message = std::move(message);
    reply_asset_operation(response, reply);
}

std::optional<AssetOperationScope> asset_operation_scope(const httplib::Request& request, httplib::Response& response,
                                                         ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return std::nullopt;
    auto scene = requested_scene(request, response, state, *project);
    if (!scene) return std::nullopt;
    // Tested before the flush below, so a request made in a history preview does not cause a save.
    if (scene->history_preview) {
        refuse_asset_operation(response, state.sessions.session_for(*scene)->revision(), "History preview is read-only");
        return std::nullopt;
    }
    // Edits acknowledged but only logged are written to the scene files
    // first: a layer the operation replaces must not be written over by
    // their later save, and a file it reads (a class, a duplicate's source)
    // must be what the editors see. (Done again, with edits held off, when
    // the operation begins changing files; here a failure is a refusal.)
    try {
        state.editor->flush_saves(*scene);
    } catch (const std::exception& error) {
        refuse_asset_operation(response, state.sessions.session_for(*scene)->revision(),
                               "Asset operation failed: " + std::string(error.what()));
        return std::nullopt;
    }
    auto files = workspace_files(*project, *scene, response);
    if (!files) return std::nullopt;
    return AssetOperationScope{*scene, std::move(*files)};
}

std::optional<ServedProject> workspace_files(const ServedProject& project, const SceneScope& scene,
                                             httplib::Response& response) {
    // A copy, so the caller's project keeps its own roots. Only the two root paths are replaced
    // for a workspace; the other fields still describe the project.
    ServedProject files = project;
    if (scene.workspace == "main") return files;
    const ProjectMention named = mention(project);
    try {
        // Only a workspace the project has: resolving an unknown one would
        // make it.
        if (!project_has_workspace(project, scene.workspace)) {
            reply_failure(response, 404, "workspace_not_found", "workspace not found: " + scene.workspace, &named);
            return std::nullopt;
        }
        const fs::path checkout =
            resolve_project_workspace_scene(project.root, scene.scene, scene.workspace).checkout_root;
        files.root = checkout.lexically_normal();
        // Unlike the line above, which only tidies the path text, this resolves symbolic links on
        // disk and throws when the checkout folder does not exist. The handler below turns that
        // into the 404.
        files.real_root = fs::canonical(checkout);
    } catch (const std::exception& error) {
        // A failure to list the workspaces also ends here, so the error text is added to tell it
        // apart from a workspace that is simply not listed.
        reply_failure(response, 404, "workspace_not_found",
                      "workspace not found: " + scene.workspace + ": " + error.what(), &named);
        return std::nullopt;
    }
    return files;
}

bool project_has_workspace(const ServedProject& project, const std::string& workspace) {
    // Answered without listing anything, so "main" cannot fail because of the listing.
    if (workspace == "main") return true;
    const std::vector<ProjectWorkspace> workspaces = list_project_workspaces(project.root, false);
    return std::any_of(workspaces.begin(), workspaces.end(),
                       [&](const ProjectWorkspace& listed) { return listed.id == workspace; });
}

ProjectFileChanges::Change begin_file_change(const AssetOperationScope& scope, ServerState& state) {
    return state.file_changes.begin(scope.files.root, state.sessions.session_for(scope.scene),
                                   state.sessions.sessions_sharing_files(scope.scene), state.tools, *state.editor);
}

bool file_change_refused(ProjectFileChanges::Change& change, httplib::Response& response) {
    // An empty failure text is the sign that the change may go ahead.
    if (change.failure().empty()) return false;
    refuse_asset_operation(response, change.current(), "Asset operation failed: " + change.failure());
    return true;
}

bool revision_field_reads(const nlohmann::json& body, httplib::Response& response, const ServedProject& project) {
    const auto found = body.find("revision");
    // A parsed 7 passes, while -7, 7.5, "7" and null are answered with 400. A body that is not a
    // JSON object has no such key and passes here.
    if (found == body.end() || found->is_number_unsigned()) return true;
    const ProjectMention named = mention(project);
    reply_failure(response, 400, "bad_request", "the revision is not an unsigned number", &named);
    return false;
}

}  // namespace tovel::server
