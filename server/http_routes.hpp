#pragma once

// The HTTP route families of the server, one source file each.

#include "server/server_state.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tovel::server {

// GET and HEAD /api/content/sha256/<digest> and /api/content/skerry/v1/<p>/<h>/<c>.
void register_content_routes(httplib::Server& http, ServerState& state);
// For a request cpp-httplib refused with 416 before routing (its Range header
// does not read): on a content path, writes the content failure and true.
bool answer_unreadable_content_range(const httplib::Request& request, httplib::Response& response,
                                     const ServerState& state);
// GET /api/projects, /api/workspaces and /api/deep-link.
void register_project_routes(httplib::Server& http, ServerState& state);

}  // namespace tovel::server
