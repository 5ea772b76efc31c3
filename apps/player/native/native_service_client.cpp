#include "apps/player/native/native_service_client.hpp"

#include "apps/player/native/native_asset_client.hpp"
#include "apps/player/native/native_http_session.hpp"
#include "apps/player/native/native_utility_queue.hpp"
#include "client/connection_state.h"
#include "client/url_text.hpp"

#include <nlohmann/json.hpp>

#include <cctype>

namespace tovel::runtime {
namespace {

using nlohmann::json;

json body_object(const std::string& body) {
    if (body.empty()) return json();
    json parsed = json::parse(body, nullptr, false);
    return parsed.is_object() ? parsed : json();
}

std::string text_of(const json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool flag_of(const json& object, const char* key) {
    if (!object.is_object()) return false;
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

struct ServerParts {
    std::string scheme;
    std::string host;  // as written, IPv6 with its brackets
    std::string port;  // explicit port or empty
};

std::optional<ServerParts> server_parts(const std::string& url) {
    const auto separator = url.find("://");
    if (separator == std::string::npos) return std::nullopt;
    ServerParts parts;
    parts.scheme = url.substr(0, separator);
    std::string authority = url.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        parts.host = authority.substr(0, close + 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') parts.port = authority.substr(close + 2);
    } else {
        const auto colon = authority.find(':');
        parts.host = authority.substr(0, colon);
        if (colon != std::string::npos) parts.port = authority.substr(colon + 1);
    }
    return parts;
}

std::string bare_host(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

// The base URL of a call: scheme, host and port of the server with the
// endpoint as its path; empty when the server names no host.
std::string endpoint_url(const std::string& server, const std::string& path) {
    const auto parts = server_parts(server);
    if (!parts || parts->host.empty()) return {};
    return parts->scheme + "://" + parts->host + (parts->port.empty() ? "" : ":" + parts->port) + path;
}

void add_query(std::string& url, const char* key, const std::string& value) {
    if (value.empty()) return;
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += key;
    url += '=';
    url += url_encode(value);
}

// Sends a GET, or completes with the kind-8 issue from the worker thread
// when the request could not be formed.
void get_json(const std::string& url, const std::string& server, const std::string& token,
              std::function<void(NativeVornIssue issue, json body)> done) {
    if (url.empty()) {
        run_on_utility_queue([done = std::move(done)] { done(native_vorn_issue_for_kind(8), json()); });
        return;
    }
    NativeHttpRequest request;
    request.url = url;
    request.timeout_ms = 10'000;
    request.body_limit = kNativeJsonBodyLimit;
    // The token only to the server it belongs to, and only over TLS or loopback.
    if (!token.empty() && native_request_may_carry_token(server, url)) {
        request.headers.push_back("Authorization: Bearer " + token);
    }
    send_native_http_request(std::move(request), [done = std::move(done)](NativeHttpResponse response) {
        const std::string body(response.body.begin(), response.body.end());
        const bool ok = !response.transport_error && response.status >= 200 && response.status <= 299;
        if (!ok) {
            done(native_vorn_issue(body, response.status, response.transport_error), json());
            return;
        }
        done(NativeVornIssue{}, body_object(body));
    });
}

}  // namespace

bool is_loopback_or_bind_host(const std::string& host) {
    std::string lower = host;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "localhost" || lower == "0.0.0.0" || lower == "::" || lower == "::1" || lower.starts_with("127.");
}

NativeVornIssue native_vorn_issue(const std::string& body, long status, bool transport_error) {
    const json object = body_object(body);
    const json* code = nullptr;
    if (object.is_object()) {
        const auto found = object.find("code");
        if (found != object.end() && found->is_string()) code = &*found;
    }
    const std::string code_text = code != nullptr ? code->get<std::string>() : std::string();
    const int kind = vorn_connection_classify(static_cast<int>(status), code != nullptr ? code_text.c_str() : nullptr,
                                              transport_error ? 1 : 0);
    NativeVornIssue issue = native_vorn_issue_for_kind(kind);
    if (object.is_object()) {
        const auto project = object.find("project");
        if (project != object.end() && project->is_object()) {
            issue.project_id = text_of(*project, "id");
            issue.project_name = text_of(*project, "name");
            issue.request_pending = text_of(*project, "requestStatus") == "pending";
        }
    }
    if (issue.kind == VornConnectionStateProjectAccessDenied) {
        if (!issue.project_name.empty()) issue.title = issue.project_name + " needs permission";
        if (issue.request_pending) {
            issue.primary_action = 0;
            issue.primary_label = "Access Requested";
            issue.message =
                "Your access request is pending. Choose another project while you wait for the owner to approve it.";
        }
    }
    return issue;
}

client::ClientTarget resolved_deep_link_target(const client::ClientTarget& sent, const std::string& body,
                                               const std::string& default_server) {
    const json object = body_object(body);
    client::ClientTarget target = sent;
    std::string address = text_of(object, "address");
    if (!address.empty()) {
        const auto parsed = server_parts(address.find("://") == std::string::npos ? "grpc://" + address : address);
        const std::string server = sent.server_url.empty() ? default_server : sent.server_url;
        const auto server_url = server_parts(server);
        if (parsed && is_loopback_or_bind_host(bare_host(parsed->host)) && server_url && !server_url->host.empty() &&
            !is_loopback_or_bind_host(bare_host(server_url->host))) {
            std::string scheme = server_url->scheme;
            for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const bool secure = scheme == "https" || scheme == "grpcs";
            std::string host = server_url->host;
            if (host.find(':') != std::string::npos && !host.starts_with("[")) host = "[" + host + "]";
            address = std::string(secure ? "grpcs://" : "grpc://") + host + ":" +
                      (server_url->port.empty() ? std::string(secure ? "443" : "80") : server_url->port);
        }
    }
    client::set_target_address(target, address);
    target.scene_uri = text_of(object, "scene");
    target.workspace = text_of(object, "workspace");
    target.project_name = text_of(object, "project");
    return target;
}

void native_vorn_resolve_deep_link(const client::ClientTarget& target, const std::string& token,
                                   const std::string& default_server,
                                   std::function<void(NativeVornIssue, std::optional<client::ClientTarget>)> done) {
    const std::string server = target.server_url.empty() ? default_server : target.server_url;
    std::string url = target.project_id.empty() ? std::string() : endpoint_url(server, "/api/deep-link");
    if (!url.empty()) {
        add_query(url, "p", target.project_id);
        add_query(url, "s", target.scene_uri);
        add_query(url, "w", target.workspace);
    }
    get_json(url, server, token, [target, default_server, done = std::move(done)](NativeVornIssue issue, json body) {
        if (issue.is_failure()) {
            done(std::move(issue), std::nullopt);
            return;
        }
        if (!flag_of(body, "accepted")) {
            done(native_vorn_issue(body.is_object() ? body.dump() : std::string(), 200, false), std::nullopt);
            return;
        }
        done(NativeVornIssue{}, resolved_deep_link_target(target, body.dump(), default_server));
    });
}

void native_vorn_fetch_projects(const std::string& server, const std::string& token,
                                std::function<void(NativeVornIssue, std::vector<client::ProjectSummary>)> done) {
    get_json(endpoint_url(server, "/api/projects"), server, token, [done = std::move(done)](NativeVornIssue issue, json body) {
        if (issue.is_failure()) {
            done(std::move(issue), {});
            return;
        }
        if (!body.is_object()) {
            done(native_vorn_issue_for_kind(9), {});
            return;
        }
        std::vector<client::ProjectSummary> projects;
        const auto list = body.find("projects");
        if (list != body.end() && list->is_array()) {
            for (const auto& item : *list) {
                if (!item.is_object() || text_of(item, "id").empty()) continue;
                client::ProjectSummary project;
                project.id = text_of(item, "id");
                project.name = text_of(item, "name");
                project.scene = text_of(item, "scene");
                project.role = text_of(item, "role");
                project.current = flag_of(item, "current");
                projects.push_back(std::move(project));
            }
        }
        done(NativeVornIssue{}, client::normalize_projects(std::move(projects)));
    });
}

void native_vorn_fetch_workspaces(const std::string& server, const std::string& token, const std::string& project_id,
                                  const std::string& scene,
                                  std::function<void(NativeVornIssue, std::vector<client::WorkspaceSummary>)> done) {
    std::string url = project_id.empty() ? std::string() : endpoint_url(server, "/api/workspaces");
    if (!url.empty()) {
        add_query(url, "p", project_id);
        add_query(url, "s", scene);
    }
    get_json(url, server, token, [done = std::move(done)](NativeVornIssue issue, json body) {
        if (issue.is_failure()) {
            done(std::move(issue), {});
            return;
        }
        if (!flag_of(body, "accepted")) {
            done(native_vorn_issue(body.is_object() ? body.dump() : std::string(), 200, false), {});
            return;
        }
        std::vector<client::WorkspaceSummary> workspaces;
        const auto list = body.find("workspaces");
        if (list != body.end() && list->is_array()) {
            for (const auto& item : *list) {
                if (!item.is_object() || text_of(item, "id").empty()) continue;
                client::WorkspaceSummary workspace;
                workspace.id = text_of(item, "id");
                workspace.name = text_of(item, "name");
                workspace.current = flag_of(item, "current");
                workspace.parent_id = text_of(item, "parentId");
                workspaces.push_back(std::move(workspace));
            }
        }
        done(NativeVornIssue{}, client::normalize_workspaces(std::move(workspaces)));
    });
}

}  // namespace tovel::runtime
