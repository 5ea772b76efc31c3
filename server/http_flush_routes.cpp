// POST /api/flush: every edit the server has acknowledged is written into
// the scene files before the reply. With the edit log, value edits reach
// the files in the background, seconds later (up to half a minute for a
// large layer under a stream of edits); a reader of the project folder (the
// editor's local stage read, the project tool run by hand) asks for this
// first, so that it never sees a scene older than an edit it was told is
// saved. "p" names one project; without it every scene the server edits is
// written.

#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"
#include "server/server_state.hpp"

#include <httplib.h>

#include <stdexcept>

namespace tovel::server {

namespace {

void flush(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    SceneScope scope;
    if (request.has_param("p")) {
        scope.project = requested_project(request, response, state);
        if (scope.project == nullptr) return;
    }
    try {
        state.editor->flush_saves(scope);
    } catch (const std::exception& error) {
        reply_failure(response, 500, "not_saved", error.what());
        return;
    }
    reply_json(response, 200, "{\"flushed\":true}");
}

}  // namespace

void register_flush_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/flush", [&state](const httplib::Request& request, httplib::Response& response) {
        flush(request, response, state);
    });
}

}  // namespace tovel::server
