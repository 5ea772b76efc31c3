#pragma once

// The one reply of every asset operation route, in the shape the editor
// decodes as its upload response. A refusal is a 200 reply with `accepted`
// false, the current revision and the reason; a request that does not read
// is not a refusal but a 400 failure (see http_reply.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "server/project_catalog.hpp"
#include "server/project_file_changes.hpp"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tovel::server {

struct ServerState;

struct AssetOperationReply {
    bool accepted = false;
    std::uint64_t revision = 0;
    std::string message;
    std::optional<std::string> path;
    std::optional<std::string> prim_path;
    std::optional<std::string> name;
    std::optional<std::string> folder;
    std::optional<std::string> kind;
    std::optional<std::string> source_uri;
    std::optional<std::string> descriptor_path;
    std::optional<std::string> asset_name;
    std::optional<bool> pending;
};

// Sets `path`, `name`, `folder` and `kind` for a stored project-relative path.
void describe_stored_file(AssetOperationReply& reply, std::string_view relative);

[[nodiscard]] std::string asset_operation_json(const AssetOperationReply& reply);
void reply_asset_operation(httplib::Response& response, const AssetOperationReply& reply);

// A refusal: `accepted` false with the current revision and the reason.
void refuse_asset_operation(httplib::Response& response, std::uint64_t revision, std::string message);

// What an asset operation changes: the request's scene and workspace ("p",
// "s", "w"; the project's main scene and "main" when absent), whose session
// revision the operation raises, and the files that workspace shows.
struct AssetOperationScope {
    SceneScope scene;
    // The project as the workspace shows it: `root` and `real_root` are the
    // project's own folder in "main", the workspace's checkout otherwise.
    ServedProject files;
};

// None with the failure written: no or an unknown project or scene as for
// every route, 404 "workspace_not_found" for a workspace the project does not
// have, and a refusal ("History preview is read-only") in a history preview.
// Logged edits are written to the scene files first (a refusal when they
// cannot be).
std::optional<AssetOperationScope> asset_operation_scope(const httplib::Request& request, httplib::Response& response,
                                                         ServerState& state);

// The project as the scene's workspace shows it (see AssetOperationScope),
// or none with the 404 written.
std::optional<ServedProject> workspace_files(const ServedProject& project, const SceneScope& scene,
                                             httplib::Response& response);

// Whether the project has the workspace ("main" always). Throws when its
// workspaces cannot be listed.
[[nodiscard]] bool project_has_workspace(const ServedProject& project, const std::string& workspace);

// Waits for the other operation on the scope's files, if any; the change
// raises the scope's session revision.
ProjectFileChanges::Change begin_file_change(const AssetOperationScope& scope, ServerState& state);

// When the change could not hold edits off (their save failed): true with
// the refusal written; the operation must change nothing.
bool file_change_refused(ProjectFileChanges::Change& change, httplib::Response& response);

// A "revision" the client sent must be an unsigned number when present; the
// server does not compare it (the client's revision only travels along). False
// with the 400 written otherwise.
bool revision_field_reads(const nlohmann::json& body, httplib::Response& response, const ServedProject& project);

}  // namespace tovel::server
