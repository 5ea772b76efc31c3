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

// What every comment request names: the served project, its JSON object
// body and the workspace, the query's "w", which a body that names one must
// agree with ("main" when neither does). None with the failure written.
struct CommentRequest {
    const ServedProject* project = nullptr;
    ProjectMention named;
    json body;
    std::string workspace;
};

std::optional<CommentRequest> comment_request(const httplib::Request& request, httplib::Response& response,
                                              ServerState& state) {
    CommentRequest parsed;
    parsed.project = requested_project(request, response, state);
    if (parsed.project == nullptr) return std::nullopt;
    parsed.named = mention(*parsed.project);
    auto body = json_object_body(request, response, parsed.named);
    if (!body) return std::nullopt;
    parsed.body = std::move(*body);
    const std::string query_workspace = request.get_param_value("w");
    const std::string body_workspace = json_text_field(parsed.body, "workspace");
    if (!query_workspace.empty() && !body_workspace.empty() && query_workspace != body_workspace) {
        reply_failure(response, 400, "bad_request", "the body names another workspace than w", &parsed.named);
        return std::nullopt;
    }
    parsed.workspace =
        !query_workspace.empty() ? query_workspace : (!body_workspace.empty() ? body_workspace : "main");
    return parsed;
}

// The store's refusals as HTTP: a workspace or comment that does not exist is
// the client's 404; anything else is ours.
void reply_store_failure(httplib::Response& response, const std::string& message, const ProjectMention& named) {
    if (message.rfind("workspace not found: ", 0) == 0) {
        reply_failure(response, 404, "workspace_not_found", message, &named);
    } else if (message.rfind("workspace comment does not exist: ", 0) == 0) {
        reply_failure(response, 404, "comment_not_found", message, &named);
    } else {
        reply_failure(response, 500, "server_error", message, &named);
    }
}

// Every accepted change answers with the workspace's whole list after it, so a
// client replaces its copy instead of patching it.
void reply_comment_change(httplib::Response& response, const ServedProject& project, const std::string& workspace,
                          std::string_view message, const ProjectReviewComment* changed) {
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "message", message);
    out += ',';
    append_json_field(out, "workspace", workspace);
    if (changed != nullptr) {
        out += ",\"comment\":";
        write_review_comment(out, *changed);
    }
    out += ",\"comments\":[";
    const auto comments = list_project_workspace_comments(project.root, workspace);
    for (std::size_t at = 0; at < comments.size(); ++at) {
        if (at > 0) out += ',';
        write_review_comment(out, comments[at]);
    }
    out += "]}";
    reply_json(response, 200, std::move(out));
}

void add_workspace_comment(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto parsed = comment_request(request, response, state);
    if (!parsed) return;
    const ServedProject& project = *parsed->project;
    const auto scope = requested_scene(request, response, state, project);
    if (!scope) return;
    const ProjectReviewComment comment =
        comment_of(parsed->body, scope->scene.lexically_relative(project.root).generic_string());
    if (comment.body.empty()) {
        reply_failure(response, 400, "bad_request", "the comment has no body", &parsed->named);
        return;
    }
    try {
        const ProjectReviewComment added = add_project_workspace_comment(project.root, parsed->workspace, comment);
        reply_comment_change(response, project, parsed->workspace, "Comment added", &added);
    } catch (const std::exception& error) {
        reply_store_failure(response, error.what(), parsed->named);
    }
}

void resolve_workspace_comment(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto parsed = comment_request(request, response, state);
    if (!parsed) return;
    // Resolving is a decision, so it is never guessed from a missing field.
    const auto resolved = parsed->body.find("resolved");
    if (resolved == parsed->body.end() || !resolved->is_boolean()) {
        reply_failure(response, 400, "bad_request", "resolved must be true or false", &parsed->named);
        return;
    }
    const bool resolving = resolved->get<bool>();
    try {
        const ProjectReviewComment changed =
            resolve_project_workspace_comment(parsed->project->root, parsed->workspace, request.matches[1].str(),
                                              json_text_field(parsed->body, "author"), resolving);
        reply_comment_change(response, *parsed->project, parsed->workspace,
                             resolving ? "Comment resolved" : "Comment reopened", &changed);
    } catch (const std::exception& error) {
        reply_store_failure(response, error.what(), parsed->named);
    }
}

void delete_workspace_comment(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto parsed = comment_request(request, response, state);
    if (!parsed) return;
    try {
        delete_project_workspace_comment(parsed->project->root, parsed->workspace, request.matches[1].str());
        reply_comment_change(response, *parsed->project, parsed->workspace, "Comment deleted", nullptr);
    } catch (const std::exception& error) {
        reply_store_failure(response, error.what(), parsed->named);
    }
}

}  // namespace

void register_comment_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/workspace-comments", [&state](const httplib::Request& request, httplib::Response& response) {
        add_workspace_comment(request, response, state);
    });
    // The id is one path segment (the client encodes it, the router decodes
    // it), so an id can never reach into another route.
    http.Post(R"(/api/workspace-comments/([^/]+)/resolve)",
              [&state](const httplib::Request& request, httplib::Response& response) {
                  resolve_workspace_comment(request, response, state);
              });
    http.Post(R"(/api/workspace-comments/([^/]+)/delete)",
              [&state](const httplib::Request& request, httplib::Response& response) {
                  delete_workspace_comment(request, response, state);
              });
}

}  // namespace tovel::server
