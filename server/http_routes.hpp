#pragma once

// The HTTP route families of the server, one source file each.

#include "project/project_workspace.hpp"
#include "server/server_state.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tovel::server {

class StreamedUpload;

// GET and HEAD /api/content/sha256/<digest> and /api/content/skerry/v1/<p>/<h>/<c>.
void register_content_routes(httplib::Server& http, ServerState& state);
// For a request cpp-httplib refused with 416 before routing (its Range header
// does not read): on a content path, writes the content failure and true.
bool answer_unreadable_content_range(const httplib::Request& request, httplib::Response& response,
                                     const ServerState& state);
// True for the paths whose replies are file or content bytes: only they see a
// Range header; every other route answers with its whole body.
[[nodiscard]] bool serves_byte_ranges(std::string_view path);
// GET and POST /auth/native/start: the browser sign-in of native clients.
void register_auth_routes(httplib::Server& http, ServerState& state);
// The paths a browser reaches without a bearer token.
[[nodiscard]] bool is_open_auth_path(std::string_view path);
// A request that offers a token to sign in (counted per client address).
[[nodiscard]] bool is_sign_in_attempt(std::string_view method, std::string_view path);
// GET /api/projects, /api/workspaces and /api/deep-link; POST /api/projects/request-access.
void register_project_routes(httplib::Server& http, ServerState& state);
// The workspaces as "/api/workspaces" lists them (a JSON array), the one
// whose id is `current` marked current ("": none).
void append_workspace_summaries(std::string& out, const ServedProject& project,
                                const std::vector<ProjectWorkspace>& workspaces, std::string_view current,
                                const ServerState& state);
// GET and POST /api/me: authenticated (past the bearer check), whether a token is required, no user.
void register_account_routes(httplib::Server& http, ServerState& state);
// POST /api/projects/create and /api/projects/delete, inside the projects root only.
void register_project_admin_routes(httplib::Server& http, ServerState& state);
// GET /api/project and /api/stage: the project document and the composed
// stage of a scene in a workspace, both revalidated with entity tags.
void register_hosted_project_routes(httplib::Server& http, ServerState& state);
// The "/api/stage" body of `scope` with its entity tag, or null with the
// reason in `failure`; throws when the workspace's checkout cannot be made.
[[nodiscard]] std::shared_ptr<const StageBody> composed_stage_body(const SceneScope& scope, ServerState& state,
                                                                   std::string& failure);
// The "/api/stage" body of `scope` as what changed since the stage at
// revision `since` (no entity tag); null with `failure` empty when that
// stage's report is not kept, null with the reason as composed_stage_body.
// `children_as_held` as StageReports::delta.
[[nodiscard]] std::shared_ptr<const StageBody> composed_stage_delta(const SceneScope& scope, ServerState& state,
                                                                    std::uint64_t since, std::string& failure,
                                                                    bool children_as_held);
// POST /api/workspaces (create from the caller's workspace), /archive and
// /open; GET /api/workspaces/<w>/revisions; POST /api/workspaces/<w>/restore.
void register_workspace_routes(httplib::Server& http, ServerState& state);
// POST /api/projects/invite: recorded as a link only; this server sends no mail.
void register_invite_routes(httplib::Server& http, ServerState& state);
// POST /api/project-file (a new scene or script) and /api/open-scene.
void register_project_file_routes(httplib::Server& http, ServerState& state);
// POST /api/project-asset (a raw file upload), its replace, duplicate and
// delete, and /api/project-assets/batch.
void register_project_asset_routes(httplib::Server& http, ServerState& state);
// The paths whose bodies are raw files, allowed up to the upload limit and
// streamed to a file rather than held (upload_body.hpp).
[[nodiscard]] bool takes_file_upload(std::string_view path);
// An upload its route refuses from the head alone, whatever the body holds
// (a file type the project takes no uploads of): `head` carries the path,
// the query and the fields.
[[nodiscard]] bool upload_refused_from_head(const httplib::Request& head);
// Where the body of such a request (its path, query and head parsed, no
// body) is streamed to; made before the first body byte is read.
[[nodiscard]] std::shared_ptr<StreamedUpload> open_upload_spool(const httplib::Request& request, ServerState& state);
// POST /api/asset-descriptor: asset classes, their settings and sources.
void register_asset_descriptor_routes(httplib::Server& http, ServerState& state);
// GET /api/asset-representations and /api/font-blob: a scene's cooked assets.
void register_asset_routes(httplib::Server& http, ServerState& state);
// GET /api/project-asset/content (a project file's bytes, confined to the
// project folder of the request's workspace) and /api/asset-preview (an
// image file that decodes is its own preview; nothing else has one here).
void register_asset_preview_routes(httplib::Server& http, ServerState& state);
// POST /api/runtime-query: read-only requests to a runtime over its stream;
// a capture's capsule is stored as content and named by a state link.
// POST /api/runtime-control: pause, resume, step, record and off. Both take
// a body without a runtime id: the runtime that connected last to the
// request's scene and workspace answers.
void register_runtime_routes(httplib::Server& http, ServerState& state);

// POST /api/flush: the acknowledged edits written into the scene files
// (of the project named by "p", else of every project) before the reply.
void register_flush_routes(httplib::Server& http, ServerState& state);

// POST /api/workspace-comments: a comment added to a workspace of the project;
// POST /api/workspace-comments/<id>/resolve and /delete change one. Each
// accepted reply carries the workspace's whole list after the change.
void register_comment_routes(httplib::Server& http, ServerState& state);

}  // namespace tovel::server
