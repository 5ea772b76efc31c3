// POST /api/projects/invite. This server has no mail service and no member
// list (one token, when there is one, opens every project): an invite is
// answered with a link to the project and says plainly that no mail went out.

#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <string>

namespace tovel::server {

namespace {

// One "@" between a non-empty local part and a dotted domain; nothing that
// could end a header or a line if the address is ever written into mail.
bool plausible_address(const std::string& address) {
    if (address.empty() || address.size() > 254) return false;
    const auto at = address.find('@');
    if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos) return false;
    const std::string domain = address.substr(at + 1);
    const auto dot = domain.find('.');
    if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
    return std::none_of(address.begin(), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f || c == '<' || c == '>' || c == ',' || c == ';';
    });
}

void invite(const httplib::Request& request, httplib::Response& response, const ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    const auto body = json_object_body(request, response, named);
    if (!body) return;
    const std::string path = json_text_field(*body, "path");
    if (!path.empty() && path != project->root.string()) {
        reply_failure(response, 400, "bad_request", "the path does not name the requested project", &named);
        return;
    }
    const std::string email = json_trimmed_text_field(*body, "email");
    if (!plausible_address(email)) {
        reply_failure(response, 400, "bad_request", "the invite needs one e-mail address", &named);
        return;
    }
    const std::string role = json_text_field(*body, "role");
    constexpr std::array<std::string_view, 3> kRoles{"editor", "viewer", "owner"};
    if (std::find(kRoles.begin(), kRoles.end(), role) == kRoles.end()) {
        reply_failure(response, 400, "bad_request", "the role must be editor, viewer or owner", &named);
        return;
    }
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "revision", std::uint64_t{0});
    out += ',';
    append_json_field(out, "message", std::string_view(""));
    out += ',';
    append_json_field(out, "email", email);
    out += ',';
    append_json_field(out, "role", role);
    out += ',';
    append_json_field(out, "inviteLink", "http://" + state.address + "/api/deep-link?p=" + project->id);
    out += ',';
    append_json_field(out, "emailSent", false);
    out += ',';
    append_json_field(out, "emailError", std::string_view("no mail service configured"));
    out += ',';
    append_json_field(out, "accessGranted", false);
    out += ',';
    append_json_field(out, "autoAccepted", false);
    out += ',';
    append_json_field(out, "invitePending", true);
    out += '}';
    reply_json(response, 200, std::move(out));
}

}  // namespace

void register_invite_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/projects/invite", [&state](const httplib::Request& request, httplib::Response& response) {
        invite(request, response, state);
    });
}

}  // namespace tovel::server
