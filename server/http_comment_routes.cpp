#include "project/project_comments.hpp"
#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace tovel::server {

namespace {

using nlohmann::json;

const json* object_of(const json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

// Three finite numbers, or nothing: a client that could not place the point
// sends null (or nothing), and no half-known point is stored.
std::optional<std::array<double, 3>> point_of(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_array() || found->size() != 3) return std::nullopt;
    std::array<double, 3> point{};
    for (std::size_t at = 0; at < 3; ++at) {
        const json& value = (*found)[at];
        if (!value.is_number()) return std::nullopt;
        point[at] = value.get<double>();
        if (!std::isfinite(point[at])) return std::nullopt;
    }
    return point;
}

// An entity id as the client sends it: decimal text of an unsigned 64-bit id,
// 0 meaning none. Anything else names no entity; the stored text is canonical.
std::string entity_id_of(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || id == 0) return {};
    return std::to_string(id);
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// The comment a request body describes. What only the store may decide (the
// id, the time, the resolution) is never taken from the client.
ProjectReviewComment comment_of(const json& body, const std::string& scene) {
    ProjectReviewComment comment;
    comment.body = trimmed(json_text_field(body, "body"));
    comment.client_mutation_id = json_text_field(body, "clientMutationId");
    comment.author = json_text_field(body, "author");
    comment.anchor_kind = json_text_field(body, "anchorKind");
    comment.anchor_path = json_text_field(body, "anchorPath");
    comment.scene_uri = scene;
    if (const json* anchor = object_of(body, "spatialAnchor")) {
        comment.anchor_entity_id = entity_id_of(json_text_field(*anchor, "entityId"));
        comment.anchor_world_position = point_of(*anchor, "worldPosition");
        comment.anchor_local_position = point_of(*anchor, "localPosition");
        comment.anchor_surface_normal = point_of(*anchor, "surfaceNormal");
    }
    if (const json* runtime = object_of(body, "runtimeContext")) {
        auto& context = comment.runtime_context;
        context.capsule_key = json_text_field(*runtime, "capsuleKey");
        context.runtime_id = json_text_field(*runtime, "runtimeId");
        context.runtime_instance_id = json_text_field(*runtime, "runtimeInstanceId");
        context.build_id = json_text_field(*runtime, "buildId");
        context.platform = json_text_field(*runtime, "platform");
        context.revision = json_unsigned_field(*runtime, "revision");
        context.tick = json_unsigned_field(*runtime, "tick");
    }
    return comment;
}

void add_workspace_comment(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    const auto parsed = json_object_body(request, response, named);
    if (!parsed) return;
    const json& body = *parsed;
    // The workspace is the query's "w"; a body that names one must agree.
    const std::string query_workspace = request.get_param_value("w");
    const std::string body_workspace = json_text_field(body, "workspace");
    if (!query_workspace.empty() && !body_workspace.empty() && query_workspace != body_workspace) {
        reply_failure(response, 400, "bad_request", "the body names another workspace than w", &named);
        return;
    }
    const std::string workspace =
        !query_workspace.empty() ? query_workspace : (!body_workspace.empty() ? body_workspace : "main");
    const auto scope = requested_scene(request, response, state, *project);
    if (!scope) return;
    const ProjectReviewComment comment =
        comment_of(body, scope->scene.lexically_relative(project->root).generic_string());
    if (comment.body.empty()) {
        reply_failure(response, 400, "bad_request", "the comment has no body", &named);
        return;
    }
    ProjectReviewComment added;
    try {
        added = add_project_workspace_comment(project->root, workspace, comment);
    } catch (const std::exception& error) {
        // The store refuses a workspace that does not exist; anything else is ours.
        const std::string message = error.what();
        const bool missing = message.rfind("workspace not found: ", 0) == 0;
        reply_failure(response, missing ? 404 : 500, missing ? "workspace_not_found" : "server_error", message,
                      &named);
        return;
    }
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "message", std::string_view("Comment added"));
    out += ',';
    append_json_field(out, "workspace", workspace);
    out += ",\"comment\":";
    write_review_comment(out, added);
    out += '}';
    reply_json(response, 200, std::move(out));
}

}  // namespace

void register_comment_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/workspace-comments", [&state](const httplib::Request& request, httplib::Response& response) {
        add_workspace_comment(request, response, state);
    });
}

}  // namespace tovel::server
