/*
 * Serves the two routes that pass a JSON request to a connected runtime and send its answer back
 * as JSON. Both go through answer_runtime_request(), where a flag selects which table of words is
 * accepted, so a word that changes play is refused on the query route. The request is checked step
 * by step, and a refusal writes its reply and returns, before a control message is built and
 * routed. An accepted capture also stores its capsule and adds a link to it.
 */
#include "client/client_target.hpp"
#include "client/content_key.hpp"
#include "client/content_store.hpp"
#include "client/server_urls.hpp"
#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"
#include "server/runtime_control_dispatch.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace tovel::server {

namespace {

namespace v1 = protocol::v1;
using nlohmann::json;

// A control word of the control route at most steps this many frames.
constexpr std::int64_t kMaxRuntimeSteps = 600;

// observation_mode matters only with the SET_OBSERVATION_MODE kind; with the others its 0 is a
// filler and is not sent.
struct RuntimeWord {
    v1::RuntimeControlKind kind = v1::RUNTIME_CONTROL_UNSPECIFIED;
    std::uint32_t observation_mode = 0;
};

// Only the kinds that leave the runtime as it is come through the query route.
std::optional<RuntimeWord> read_only_kind(std::string_view kind) {
    if (kind == "capture") return RuntimeWord{v1::RUNTIME_CONTROL_CAPTURE};
    if (kind == "query") return RuntimeWord{v1::RUNTIME_CONTROL_QUERY};
    if (kind == "schema") return RuntimeWord{v1::RUNTIME_CONTROL_SCHEMA};
    return std::nullopt;
}

// The words of the control route: they change how the runtime plays.
std::optional<RuntimeWord> control_kind(std::string_view kind) {
    if (kind == "pause") return RuntimeWord{v1::RUNTIME_CONTROL_PAUSE};
    if (kind == "resume") return RuntimeWord{v1::RUNTIME_CONTROL_RESUME};
    if (kind == "step") return RuntimeWord{v1::RUNTIME_CONTROL_STEP};
    // record and off share one kind and differ only in the mode sent, 2 or 0.
    if (kind == "record") return RuntimeWord{v1::RUNTIME_CONTROL_SET_OBSERVATION_MODE, 2};
    if (kind == "off") return RuntimeWord{v1::RUNTIME_CONTROL_SET_OBSERVATION_MODE, 0};
    return std::nullopt;
}

// "steps": absent is 1; else a whole number from 1 to 600.
std::optional<std::uint32_t> requested_steps(const json& body) {
    const auto found = body.find("steps");
    if (found == body.end()) return 1;
    // 2.0, a quoted 2 and null are all refused here; only a missing key means 1.
    if (!found->is_number_integer()) return std::nullopt;
    const std::int64_t steps = found->get<std::int64_t>();
    // An unsigned value too large for int64 turns negative in the conversion above and fails the
    // lower bound. 600 passes and 601 does not, so the cast below loses nothing.
    if (steps < 1 || steps > kMaxRuntimeSteps) return std::nullopt;
    return static_cast<std::uint32_t>(steps);
}

void answer_runtime_request(const httplib::Request& request, httplib::Response& response, ServerState& state,
                            bool read_only) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const ProjectMention named = mention(*project);
    const auto parsed = json_object_body(request, response, named);
    if (!parsed) return;
    const json& body = *parsed;
    const std::string kind_text = json_text_field(body, "kind");
    const auto word = read_only ? read_only_kind(kind_text) : control_kind(kind_text);
    if (!word) {
        reply_failure(response, 400, "bad_request",
                      std::string(read_only ? "not a read-only runtime request: " : "not a runtime control word: ") +
                          kind_text,
                      &named);
        return;
    }
    const auto kind = std::optional<v1::RuntimeControlKind>(word->kind);
    // Read for all words but enforced only for step, so a pause carrying bad steps still goes
    // through.
    const auto steps = requested_steps(body);
    if (word->kind == v1::RUNTIME_CONTROL_STEP && !steps) {
        reply_failure(response, 400, "bad_request", "steps must be a whole number from 1 to 600", &named);
        return;
    }
    // No runtime named: the one that connected last to the request's scene answers.
    const std::string runtime_id = json_text_field(body, "runtimeId");
    const std::string body_project = json_text_field(body, "projectId");
    // The query decides the project; the body may repeat its id but not contradict it.
    if (!body_project.empty() && body_project != project->id) {
        reply_failure(response, 400, "bad_request", "the body names another project than p", &named);
        return;
    }
    // Scene and workspace are read from the query; the body is not consulted for them.
    const auto scope = requested_scene(request, response, state, *project);
    if (!scope) return;

    v1::RuntimeControlRequest control;
    control.set_runtime_id(runtime_id);
    control.set_runtime_instance_id(json_text_field(body, "runtimeInstanceId"));
    control.set_project_id(project->id);
    control.set_scene_uri(scope->scene.string());
    control.set_workspace(scope->workspace);
    control.set_kind(*kind);
    control.set_path_prefix(json_text_field(body, "pathPrefix"));
    // A value that is not a boolean is ignored rather than refused, which leaves the field unset.
    if (const auto include = body.find("includeDisabled"); include != body.end() && include->is_boolean()) {
        control.set_include_disabled(include->get<bool>());
    }
    // There is a value to read here, since a step without a usable count was refused above.
    if (word->kind == v1::RUNTIME_CONTROL_STEP) control.set_step_count(*steps);
    if (word->kind == v1::RUNTIME_CONTROL_SET_OBSERVATION_MODE) control.set_observation_mode(word->observation_mode);
    v1::RuntimeControlResponse answer;
    // control is moved away, so nothing below may read it. The result is empty when no runtime
    // matched, and the predicate reports whether the server is stopping.
    const auto outcome = route_runtime_control(state, std::move(control), project,
                                               [&state] { return state.stopping.load(); }, answer, &*scope);
    if (!outcome) {
        reply_failure(response, 404, "runtime_not_found", "no runtime matches", &named);
        return;
    }
    if (*outcome == RuntimeControlRouter::Outcome::timed_out) {
        reply_failure(response, 504, "runtime_timeout", "the runtime did not answer in time", &named);
        return;
    }
    // Whatever is neither an answer nor a timeout ends here, so the code below can rely on answer
    // being the runtime's own.
    if (*outcome != RuntimeControlRouter::Outcome::answered) {
        reply_failure(response, 503, "server_stopping", "runtime request cancelled", &named);
        return;
    }

    // The runtime's own JSON travels as "result" when it is an object; a
    // capture's revision and tick are read from it when the answer has none.
    const json result = json::parse(answer.json(), nullptr, false);
    // The parse does not throw: empty or broken text gives a discarded value, which is not an
    // object, so the reply simply goes out without a result.
    const bool has_result = result.is_object();
    // Zero counts as not given. An answer with revision 0 and a result holding 7 reports 7; an
    // answer with 12 reports 12 whatever the result says.
    const std::uint64_t revision = answer.revision() != 0 ? answer.revision() : has_result ? json_unsigned_field(result, "revision") : 0;
    const std::uint64_t tick = answer.tick() != 0 ? answer.tick() : has_result ? json_unsigned_field(result, "tick") : 0;

    // Held in locals because a capture without a capsule overrides both below.
    bool accepted = answer.accepted();
    std::string message = answer.message();
    std::string capsule_key;
    std::string deep_link;
    if (*kind == v1::RUNTIME_CONTROL_CAPTURE && accepted) {
        if (answer.capsule().empty()) {
            // The runtime did answer, but there is nothing to store or link to, so the reply stays
            // a 200 with accepted false.
            accepted = false;
            message = "the runtime sent no capsule";
        } else {
            const auto* begin = reinterpret_cast<const std::byte*>(answer.capsule().data());
            try {
                // The store sits under the project's root folder, also when the request names a
                // workspace other than main. A failure to store becomes a 500 with the error text,
                // so no link is given to a capsule that was not kept.
                capsule_key = LocalContentStore(project->root / "Content", "")
                                  .put(std::span<const std::byte>(begin, answer.capsule().size()))
                                  .key;
            } catch (const std::exception& error) {
                reply_failure(response, 500, "server_error", error.what(), &named);
                return;
            }
            // The link carries the scene relative to the project, with forward slashes:
            // /srv/game/levels/a.scene under /srv/game becomes levels/a.scene.
            const std::string scene = scope->scene.lexically_relative(project->root).generic_string();
            deep_link = client::runtime_capsule_deep_link(vorn_http_base_url(state.address), project->id, capsule_key,
                                                          tick, "", scene, scope->workspace);
        }
    }

    std::string out = "{";
    append_json_field(out, "accepted", accepted);
    out += ',';
    append_json_field(out, "message", message);
    out += ',';
    // Echoes the caller's own word, so record and off stay distinct although they share a protocol
    // kind.
    append_json_field(out, "kind", kind_text);
    out += ',';
    append_json_field(out, "projectId", project->id);
    out += ',';
    // Falls back to the id asked for; the field is empty when the request named none and the
    // answer gives none.
    append_json_field(out, "runtimeId", answer.runtime_id().empty() ? runtime_id : answer.runtime_id());
    out += ',';
    append_json_field(out, "runtimeInstanceId", answer.runtime_instance_id());
    out += ',';
    append_json_field(out, "revision", revision);
    out += ',';
    append_json_field(out, "tick", tick);
    // Key and link appear together, and only when a capsule was stored.
    if (!capsule_key.empty()) {
        out += ',';
        append_json_field(out, "capsuleKey", capsule_key);
        out += ',';
        append_json_field(out, "deepLink", deep_link);
    }
    if (has_result) {
        out += ",\"result\":";
        out += answer.json();  // checked above: one JSON object, as the runtime wrote it
    }
    out += '}';
    // A runtime that declines still gives a 200, so callers must read accepted rather than the
    // status to learn it.
    reply_json(response, 200, std::move(out));
}

}  // namespace

// The handlers keep a reference to state, so it must outlive the server they are registered on.
void register_runtime_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/runtime-query", [&state](const httplib::Request& request, httplib::Response& response) {
        answer_runtime_request(request, response, state, true);
    });
    http.Post("/api/runtime-control", [&state](const httplib::Request& request, httplib::Response& response) {
        answer_runtime_request(request, response, state, false);
    });
}

}  // namespace tovel::server
