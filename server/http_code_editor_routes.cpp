// POST /api/vscode-session: a code-editor session for the request's scene and
// workspace, handed over as a one-time code. The code editor's extension and
// whatever it would redeem the code with are not part of this server: the
// code is made afresh from the system's random source, answered once and kept
// nowhere, so it opens nothing here. The extension package
// (/assets/downloads/...) is not served either.

#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <random>

namespace tovel::server {

namespace {

constexpr std::uint64_t kHandoffSeconds = 300;

std::string handoff_code() {
    std::random_device source;
    std::string code;
    constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                        '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    for (int word = 0; word < 8; ++word) {
        const std::uint32_t bits = source();
        for (int nibble = 0; nibble < 8; ++nibble) code += kHex[(bits >> (nibble * 4)) & 0xf];
    }
    return code;
}

void code_editor_session(const httplib::Request& request, httplib::Response& response, const ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    const auto body = json_object_body(request, response, named);
    if (!body) return;
    const auto handoff = body->find("handoff");
    if (handoff == body->end() || !handoff->is_boolean() || !handoff->get<bool>()) {
        reply_failure(response, 400, "bad_request", "only handoff sessions are served", &named);
        return;
    }
    const std::string client = json_trimmed_text_field(*body, "clientId");
    if (client.empty()) {
        reply_failure(response, 400, "bad_request", "the session needs a client id", &named);
        return;
    }
    const auto revision = body->find("revision");
    if (revision != body->end() && !revision->is_number_unsigned()) {
        reply_failure(response, 400, "bad_request", "revision must be a whole number", &named);
        return;
    }
    const auto scope = requested_scene(request, response, state, *project);
    if (!scope) return;
    std::string scene = scope->scene.lexically_relative(project->root).generic_string();
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "revision", revision == body->end() ? std::uint64_t{0} : revision->get<std::uint64_t>());
    out += ',';
    append_json_field(out, "handoffCode", handoff_code());
    out += ',';
    append_json_field(out, "expiresInSeconds", kHandoffSeconds);
    out += ',';
    append_json_field(out, "projectName", project->name);
    out += ',';
    append_json_field(out, "projectId", project->id);
    out += ',';
    append_json_field(out, "scene", scene);
    out += ',';
    append_json_field(out, "workspace", scope->workspace);
    out += ',';
    append_json_field(out, "canWrite", true);
    out += '}';
    reply_json(response, 200, std::move(out));
}

}  // namespace

void register_code_editor_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/vscode-session", [&state](const httplib::Request& request, httplib::Response& response) {
        code_editor_session(request, response, state);
    });
}

}  // namespace tovel::server
