// GET and POST /api/me: who the caller is to this server. The server keeps
// no accounts: a request that got here passed the bearer check (when there
// is one), so it is authenticated, and no user is named; an editor keeps its
// own name and colour. POST answers the same and renames no one.

#include "server/http_reply.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>

namespace tovel::server {

namespace {

void reply_me(const ServerState& state, httplib::Response& response) {
    std::string out = "{";
    append_json_field(out, "authenticated", true);
    out += ',';
    append_json_field(out, "authEnabled", state.auth.enabled());
    out += '}';
    reply_json(response, 200, std::move(out));
}

}  // namespace

void register_account_routes(httplib::Server& http, ServerState& state) {
    http.Get("/api/me", [&state](const httplib::Request&, httplib::Response& response) { reply_me(state, response); });
    http.Post("/api/me", [&state](const httplib::Request&, httplib::Response& response) { reply_me(state, response); });
}

}  // namespace tovel::server
