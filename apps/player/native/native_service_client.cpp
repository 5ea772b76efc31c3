/*
 * Talks to the project service over HTTP and JSON: each call builds an endpoint URL from the
 * server's scheme, host and port, sends the request through the shared session and hands its
 * completion an issue together with the decoded result. Calls with unusable arguments leave the
 * URL empty, which ends them with an issue instead of a request. Most calls go through one JSON
 * sender that turns failed transfers and statuses outside 2xx into issues; the callers then decide
 * what a refusal inside a successful answer means. The capsule download uses the session directly
 * because its result is raw bytes.
 */
#include "apps/player/native/native_service_client.hpp"

#include "apps/player/native/native_asset_client.hpp"
#include "apps/player/native/native_http_session.hpp"
#include "apps/player/native/native_utility_queue.hpp"
#include "client/connection_state.h"
#include "libs/base/url_text.hpp"
#include "libs/base/json_escape.hpp"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <string_view>
#include <cmath>

namespace tovel::runtime {
namespace {

using nlohmann::json;

// Answers of the service nest a few levels deep. Copying and
// writing out a parsed document recurse once per level, so a body nested a
// million deep (it fits in the 4 MiB cap) would overflow the worker's stack.
constexpr std::size_t kAnswerNestingLimit = 512;

// Counts open brackets outside strings in one pass, without recursion, so the check itself cannot
// exhaust the stack. It does not validate: mismatched brackets are left to the parser. Exactly 512
// open levels pass, the 513th fails.
bool nesting_within_limit(std::string_view body) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < body.size(); ++at) {
        const char c = body[at];
        if (in_string) {
            // Skips the escaped character, so an escaped quote does not end the string and
            // brackets after it are not counted by mistake.
            if (c == '\\') ++at;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // The depth test on closing brackets keeps a stray one from wrapping the unsigned
            // counter, which would make the next opening bracket misread the depth.
            if (++depth > kAnswerNestingLimit) return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// The answer's JSON object, or null for anything else (too deep included).
json body_object(const std::string& body) {
    // The nesting test has to come before the parse, since its purpose is to keep deep documents
    // from being built at all.
    if (body.empty() || !nesting_within_limit(body)) return json();
    json parsed = json::parse(body, nullptr, false);
    return parsed.is_object() ? std::move(parsed) : json();
}

// A missing key, a value of another type and an empty string all come back as empty text, so
// callers treat empty as absent.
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

// Splits the text without validating host or port. After the scheme, "user@[::1]:8443/x" gives
// host "[::1]" and port "8443". Text without "://" gives nothing, which is why a bare address
// needs a scheme put in front first.
std::optional<ServerParts> server_parts(const std::string& url) {
    const auto separator = url.find("://");
    if (separator == std::string::npos) return std::nullopt;
    ServerParts parts;
    parts.scheme = url.substr(0, separator);
    std::string authority = url.substr(separator + 3);
    // Cutting at the path, query or fragment comes before the search for '@', so an '@' further on
    // in the URL is not taken for the end of the user part.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // An IPv6 literal contains colons itself, so the port is looked for only after the closing
    // bracket; an unclosed bracket makes the whole URL unusable.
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

// Host comparisons use the form without brackets: "[::1]" has to become "::1" to match.
std::string bare_host(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

// The base URL of a call: scheme, host and port of the server with the
// endpoint as its path; empty when the server names no host.
std::string endpoint_url(const std::string& server, const std::string& path) {
    const auto parts = server_parts(server);
    if (!parts || parts->host.empty()) return {};
    // A path, query or user part in the server setting is dropped here, so a server ending in
    // ":8443/app" still gets the endpoint directly after its port.
    return parts->scheme + "://" + parts->host + (parts->port.empty() ? "" : ":" + parts->port) + path;
}

// Leaves out empty values, and picks '?' or '&' by what the URL already holds: adding p and then s
// gives "?p=a&s=b". The key is written unencoded, so it must be plain text that is valid in a URL.
void add_query(std::string& url, const char* key, const std::string& value) {
    if (value.empty()) return;
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += key;
    url += '=';
    url += url_encode(value);
}

// Sets the limits for JSON calls; a caller that expects a larger body raises body_limit on the
// result before sending it.
NativeHttpRequest service_request(const std::string& url, const std::string& server, const std::string& token) {
    NativeHttpRequest request;
    request.url = url;
    request.idle_timeout_ms = 10'000;
    request.body_limit = kNativeJsonBodyLimit;
    // The token only to the server it belongs to, and only over TLS or loopback.
    if (!token.empty() && native_request_may_carry_token(server, url)) {
        request.headers.push_back("Authorization: Bearer " + token);
    }
    return request;
}

// Sends a GET (or a POST of `post_body`), or completes with the kind-8 issue
// from the worker thread when the request could not be formed. The answer's
// JSON object (null for anything else) comes with failures too.
void send_json(const std::string& url, const std::string& server, const std::string& token,
               std::optional<std::string> post_body, std::function<void(NativeVornIssue issue, json body)> done) {
    // An empty URL is how callers report missing arguments, so they must not append a query to
    // one: it would stop being empty and be sent.
    if (url.empty()) {
        run_on_utility_queue([done = std::move(done)] { done(native_vorn_issue_for_kind(8), json()); });
        return;
    }
    NativeHttpRequest request = service_request(url, server, token);
    request.json_body = std::move(post_body);
    send_native_http_request(std::move(request), [done = std::move(done)](NativeHttpResponse response) {
        const std::string body(response.body.begin(), response.body.end());
        // The status alone is not enough, because a transfer cut off by the size cap or a timeout
        // may already have delivered a 200.
        const bool ok = !response.transport_error && response.status >= 200 && response.status <= 299;
        if (!ok) {
            done(native_vorn_issue(body, response.status, response.transport_error), body_object(body));
            return;
        }
        // An answer in the 2xx range counts as success here even if its body is no JSON object;
        // the completion then gets null and has to deal with that itself.
        done(NativeVornIssue{}, body_object(body));
    });
}

void get_json(const std::string& url, const std::string& server, const std::string& token,
              std::function<void(NativeVornIssue issue, json body)> done) {
    send_json(url, server, token, std::nullopt, std::move(done));
}

// Stricter than a plain conversion: a negative number, a fraction such as 1.0 or digits in quotes
// all read as 0.
std::uint64_t unsigned_of(const json& object, const char* key) {
    if (!object.is_object()) return 0;
    const auto found = object.find(key);
    return found != object.end() && found->is_number_unsigned() ? found->get<std::uint64_t>() : 0;
}

// "accepted" absent or true.
bool not_refused(const json& object) {
    // A missing body or a missing "accepted" passes here, while calls that test the flag with
    // flag_of take both for a refusal. An "accepted" that is present but not a boolean counts as
    // refused.
    if (!object.is_object()) return true;
    const auto found = object.find("accepted");
    return found == object.end() || (found->is_boolean() && found->get<bool>());
}

// Escapes only the value; the key goes out as it stands and must need no escaping. Separating
// commas are the caller's job.
void append_text_field(std::string& out, const char* key, const std::string& value) {
    out += '"';
    out += key;
    out += "\":\"";
    append_json_escaped(out, value);
    out += '"';
}

void append_number(std::string& out, double value) {
    // JSON has no notation for infinity or NaN, so they are written as null to keep the document
    // parseable.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    // Writes the shortest text that reads back as the same double, with a '.' whatever the locale;
    // that is at most 24 characters, so the buffer suffices. Floats arrive widened, so 0.1f
    // appears as 0.10000000149011612.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void append_unsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    // The largest 64-bit value has 20 digits, which fits the buffer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void append_vector(std::string& out, const char* key, const std::array<float, 3>& value) {
    out += '"';
    out += key;
    out += "\":[";
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (at > 0) out += ',';
        append_number(out, value[at]);
    }
    out += ']';
}

// The same failure rules as a refused answer with status 200.
NativeVornIssue refused_issue(const json& body) {
    // The parsed object is written out again because the classifier takes text. A body that is no
    // object becomes empty text and is judged without a code.
    return native_vorn_issue(body.is_object() ? body.dump() : std::string(), 200, false);
}

}  // namespace

bool is_loopback_or_bind_host(const std::string& host) {
    std::string lower = host;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "localhost" || lower == "0.0.0.0" || lower == "::" || lower == "::1" || lower.starts_with("127.");
}

// Classifies a failure from the status, the body's "code" and the transport flag, then adds what
// the body says about the project. The body may be empty or no JSON; the issue then rests on the
// status and the flag alone.
NativeVornIssue native_vorn_issue(const std::string& body, long status, bool transport_error) {
    const json object = body_object(body);
    const json* code = nullptr;
    if (object.is_object()) {
        const auto found = object.find("code");
        if (found != object.end() && found->is_string()) code = &*found;
    }
    const std::string code_text = code != nullptr ? code->get<std::string>() : std::string();
    // An absent code is passed as null, not as an empty string, so the classifier can tell the two
    // apart.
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
    // Only an access refusal gets its wording adjusted. With the project name "Atlas" the title
    // becomes "Atlas needs permission"; a pending request replaces the action, its label and the
    // message, so the user is not offered to ask again.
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
        // The scheme is added only so that the address can be split; an address that needs no
        // replacement is passed on exactly as it was received.
        const auto parsed = server_parts(address.find("://") == std::string::npos ? "grpc://" + address : address);
        const std::string server = sent.server_url.empty() ? default_server : sent.server_url;
        const auto server_url = server_parts(server);
        // The replacement also requires the server's own host to be neither loopback nor a
        // wildcard. With a local server the address already fits this machine and stays.
        if (parsed && is_loopback_or_bind_host(bare_host(parsed->host)) && server_url && !server_url->host.empty() &&
            !is_loopback_or_bind_host(bare_host(server_url->host))) {
            std::string scheme = server_url->scheme;
            // The scheme is kept as the user wrote it, so it is lowered first; otherwise "HTTPS"
            // would select the unencrypted variant.
            for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const bool secure = scheme == "https" || scheme == "grpcs";
            std::string host = server_url->host;
            if (host.find(':') != std::string::npos && !host.starts_with("[")) host = "[" + host + "]";
            // The port comes from the server URL, not from the replaced address, and falls back to
            // the usual one for the scheme, 443 or 80.
            address = std::string(secure ? "grpcs://" : "grpc://") + host + ":" +
                      (server_url->port.empty() ? std::string(secure ? "443" : "80") : server_url->port);
        }
    }
    client::set_target_address(target, address);
    // These are set from the answer even when it omits them, so an omitted one ends up empty
    // rather than keeping the value that was sent.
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
    // Without this test the query would turn an empty URL into "?p=...", and the sender would no
    // longer recognise the call as unusable.
    if (!url.empty()) {
        add_query(url, "p", target.project_id);
        add_query(url, "s", target.scene_uri);
        add_query(url, "w", target.workspace);
    }
    // Target and default server are captured by value, since the completion runs after this
    // function has returned and its reference parameters may be gone.
    get_json(url, server, token, [target, default_server, done = std::move(done)](NativeVornIssue issue, json body) {
        if (issue.is_failure()) {
            done(std::move(issue), std::nullopt);
            return;
        }
        // The flag must be present and true. A null body fails here too, so what follows works on
        // an object.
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
        // This list has no "accepted" flag to test, so a body that is no object is caught here and
        // reported as an issue of its own.
        if (!body.is_object()) {
            done(native_vorn_issue_for_kind(9), {});
            return;
        }
        std::vector<client::ProjectSummary> projects;
        const auto list = body.find("projects");
        // A missing "projects" or one that is no array gives an empty list and still counts as
        // success.
        if (list != body.end() && list->is_array()) {
            for (const auto& item : *list) {
                // An entry without an id is dropped, while its other fields may be missing and
                // then read as empty or false.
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
        // Unlike the project list, this answer must carry "accepted" as true; anything else, a
        // null body included, becomes an issue.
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

// Writes the comment's JSON by hand in a fixed field order. The optional parts bring their own
// leading comma, so leaving one out keeps the document valid.
std::string native_runtime_comment_json(const std::string& workspace, const NativeRuntimeCommentDraft& draft) {
    std::string out = "{";
    append_text_field(out, "body", draft.body);
    out += ',';
    append_text_field(out, "clientMutationId", draft.client_mutation_id);
    out += ',';
    append_text_field(out, "anchorKind", draft.anchor_kind);
    out += ',';
    append_text_field(out, "anchorPath", draft.anchor_path);
    out += ',';
    append_text_field(out, "workspace", workspace);
    out += ",\"spatialAnchor\":{";
    append_vector(out, "worldPosition", draft.world_position);
    out += ',';
    append_vector(out, "localPosition", draft.local_position);
    out += ',';
    append_vector(out, "surfaceNormal", draft.surface_normal);
    // An id of 0 means no entity and is left out. The id is written in quotes because many JSON
    // readers hold numbers as doubles, which are exact only up to 2^53.
    if (draft.entity_id != 0) {
        out += ",\"entityId\":\"";
        append_unsigned(out, draft.entity_id);
        out += '"';
    }
    out += '}';
    const NativeRuntimeReproCapture& capture = draft.capture;
    // The capsule key decides about the whole block: a draft whose capture has no key is sent
    // without any runtime context, even if its other capture fields are set.
    if (!capture.capsule_key.empty()) {
        out += ",\"runtimeContext\":{";
        append_text_field(out, "capsuleKey", capture.capsule_key);
        out += ',';
        append_text_field(out, "runtimeId", capture.runtime_id);
        out += ',';
        append_text_field(out, "runtimeInstanceId", capture.runtime_instance_id);
        out += ',';
        append_text_field(out, "buildId", capture.build_id);
        out += ',';
        append_text_field(out, "platform", capture.platform);
        out += ",\"revision\":";
        append_unsigned(out, capture.revision);
        out += ",\"tick\":";
        append_unsigned(out, capture.tick);
        out += '}';
    }
    out += '}';
    return out;
}

// An empty project id leaves the URL empty, so the sender completes with an issue and the body
// built below is not sent.
void native_vorn_request_project_access(const std::string& server, const std::string& token,
                                        const std::string& project_id,
                                        std::function<void(NativeVornIssue, std::string)> done) {
    const std::string url = project_id.empty() ? std::string() : endpoint_url(server, "/api/projects/request-access");
    std::string body = "{";
    append_text_field(body, "projectId", project_id);
    body += '}';
    send_json(url, server, token, std::move(body), [done = std::move(done)](NativeVornIssue issue, json answer) {
        std::string message = text_of(answer, "message");
        // Only a call that succeeded so far can be turned into a refusal; an issue from the
        // transfer or the status is kept. The message read above is passed on in both cases.
        if (!issue.is_failure() && !not_refused(answer)) issue = refused_issue(answer);
        done(std::move(issue), std::move(message));
    });
}

// Asks a running runtime for a capture and reports what the answer says about it. Both the project
// and the runtime id are required; scene and workspace may be empty.
void native_vorn_capture_runtime_repro(const std::string& server, const std::string& token,
                                       const std::string& project_id, const std::string& scene,
                                       const std::string& workspace, const std::string& runtime_id,
                                       const std::string& path_prefix,
                                       std::function<void(NativeVornIssue, NativeRuntimeReproCapture)> done) {
    std::string url =
        project_id.empty() || runtime_id.empty() ? std::string() : endpoint_url(server, "/api/runtime-query");
    if (!url.empty()) {
        // All three items, also when empty.
        url += "?p=" + url_encode(project_id) + "&s=" + url_encode(scene) + "&w=" + url_encode(workspace);
    }
    std::string body = "{\"kind\":\"capture\",";
    append_text_field(body, "runtimeId", runtime_id);
    body += ',';
    append_text_field(body, "projectId", project_id);
    body += ',';
    append_text_field(body, "scene", scene);
    body += ',';
    append_text_field(body, "workspace", workspace);
    // The prefix is optional and is left out entirely when empty, instead of being sent as empty
    // text.
    if (!path_prefix.empty()) {
        body += ',';
        append_text_field(body, "pathPrefix", path_prefix);
    }
    body += '}';
    send_json(url, server, token, std::move(body), [done = std::move(done)](NativeVornIssue issue, json answer) {
        // Filled from failed answers as well, so the message reaches the caller together with the
        // issue. A refusal in a 2xx answer is not made an issue here: the caller has to look at
        // capture.accepted.
        NativeRuntimeReproCapture capture;
        if (answer.is_object()) {
            capture.accepted = flag_of(answer, "accepted");
            capture.message = text_of(answer, "message");
            capture.capsule_key = text_of(answer, "capsuleKey");
            capture.deep_link = text_of(answer, "deepLink");
            capture.runtime_id = text_of(answer, "runtimeId");
            capture.runtime_instance_id = text_of(answer, "runtimeInstanceId");
            const auto result = answer.find("result");
            // Only the key's presence needs testing, since text_of returns empty text when
            // "result" is no object.
            if (result != answer.end()) {
                capture.build_id = text_of(*result, "buildId");
                capture.platform = text_of(*result, "platform");
            }
            capture.revision = unsigned_of(answer, "revision");
            capture.tick = unsigned_of(answer, "tick");
        }
        done(std::move(issue), std::move(capture));
    });
}

void native_vorn_fetch_runtime_capsule(const std::string& server, const std::string& token,
                                       const std::string& project_id, const std::string& capsule_key,
                                       std::function<void(NativeVornIssue, std::vector<std::uint8_t>)> done) {
    const auto path = client::runtime_capsule_content_path(capsule_key);
    // The path is absent when no content path results from the key; testing that first keeps the
    // empty optional from being read.
    std::string url = project_id.empty() || !path ? std::string() : endpoint_url(server, *path);
    if (url.empty()) {
        // This call bypasses the JSON sender, so it repeats that function's handling of an empty
        // URL, including completing through the utility queue.
        run_on_utility_queue([done = std::move(done)] { done(native_vorn_issue_for_kind(8), {}); });
        return;
    }
    add_query(url, "p", project_id);
    NativeHttpRequest request = service_request(url, server, token);
    // Replaces the 4 MiB JSON limit, which would end the transfer of a larger capsule as too
    // large.
    request.body_limit = kNativeContentBodyLimit;
    send_native_http_request(std::move(request), [done = std::move(done)](NativeHttpResponse response) {
        // An empty body counts as a failure even with status 200, so a caller that gets no issue
        // has at least one byte.
        const bool ok = !response.transport_error && response.status >= 200 && response.status <= 299 &&
                        !response.body.empty();
        if (!ok) {
            // A failed answer may carry a JSON explanation instead of capsule bytes, so it is read
            // as text for the issue and not handed to the caller as content.
            const std::string body(response.body.begin(), response.body.end());
            done(native_vorn_issue(body, response.status, response.transport_error), {});
            return;
        }
        done(NativeVornIssue{}, std::move(response.body));
    });
}

void native_vorn_create_runtime_comment(const std::string& server, const std::string& token,
                                        const std::string& project_id, const std::string& scene,
                                        const std::string& workspace, const NativeRuntimeCommentDraft& draft,
                                        std::function<void(NativeVornIssue, std::string)> done) {
    std::string url =
        project_id.empty() || draft.body.empty() ? std::string() : endpoint_url(server, "/api/workspace-comments");
    if (!url.empty()) {
        url += "?p=" + url_encode(project_id) + "&s=" + url_encode(scene) + "&w=" + url_encode(workspace);
    }
    // The draft is turned into text before this function returns, so the caller's object need not
    // outlive the call.
    send_json(url, server, token, native_runtime_comment_json(workspace, draft),
              [done = std::move(done)](NativeVornIssue issue, json answer) {
                  std::string message = text_of(answer, "message");
                  if (!issue.is_failure() && !not_refused(answer)) issue = refused_issue(answer);
                  done(std::move(issue), std::move(message));
              });
}

}  // namespace tovel::runtime
