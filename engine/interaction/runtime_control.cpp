/*
 * Answers runtime control requests: state queries, capsule capture and restore, pausing and
 * stepping, and performance captures. The entry point splits requests by kind. Profile kinds do
 * their work first and take the state lock just to stamp the position, while the others run wholly
 * under that lock. Exceptions from either path become a response with a message, so callers need
 * no handler for them. The limits at the end turn zero or oversized request values into usable
 * ones.
 */
#include "engine/interaction/runtime_control.hpp"

#include "engine/interaction/view_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/state/performance_trace.hpp"
#include "engine/state/runtime_capsule_codec.hpp"
#include "engine/state/runtime_capsule_json.hpp"
#include "engine/state/runtime_state_schema.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

namespace tovel::runtime {

namespace {

// Guards the provider slot only and is separate from the state mutex. The function-local static is
// built on first use, so a provider can be installed during static initialisation.
std::mutex& provider_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<std::string()>& profile_provider() {
    static std::function<std::string()> provider;
    return provider;
}

std::string profile_capabilities_json() {
    std::function<std::string()> provider;
    {
        // The provider is copied under the lock and called outside it, so a slow provider blocks
        // nobody and one that installs another provider does not deadlock on this non-recursive
        // mutex.
        std::lock_guard lock(provider_mutex());
        provider = profile_provider();
    }
    return provider ? provider() : performance_capture_capabilities_json();
}

// An empty workspace name and "main" mean the same workspace, so both sides of a comparison must
// pass through here.
std::string workspace_or_main(const std::string& workspace) { return workspace.empty() ? "main" : workspace; }

void stamp_position_locked(const RuntimeAppState& state, VarevRuntimeControlResponse& response) {
    response.revision = state.world.applier.revision;
    response.tick = state.world.tick_count;
}

// The flags are set before the refresh so that it runs with the view already marked as changed and
// input pending.
void mark_view_changed_locked(RuntimeAppState& state) {
    state.view_state_dirty = true;
    state.simulation_input_pending = true;
    refresh_view_state_locked(state);
}

// The checks run from cheap to costly, and each refusal returns before the world is touched.
VarevRuntimeControlResponse restore_locked(RuntimeAppState& state, const VarevRuntimeControlRequest& request) {
    VarevRuntimeControlResponse response;
    if (request.capsule.empty()) {
        response.message = "restore requires a runtime capsule";
        return response;
    }
    const RuntimeCapsule capsule = decode_runtime_capsule(request.capsule);
    // Projects are compared only when both sides name one, so a capsule or a runtime without a
    // project id is let through.
    if (!capsule.project_id.empty() && !state.project_id.empty() && capsule.project_id != state.project_id) {
        response.message = "runtime capsule belongs to a different project";
        return response;
    }
    // An empty workspace in the capsule skips the check, but an empty one in the runtime counts as
    // "main": a capsule from "main" fits a runtime with no workspace set, and one from "dev" does
    // not.
    if (!capsule.workspace.empty() && workspace_or_main(capsule.workspace) != workspace_or_main(state.workspace)) {
        response.message = "runtime capsule belongs to a different workspace";
        return response;
    }
    std::string error;
    response.accepted = state.world.restore_capsule(capsule, &error);
    response.message = response.accepted ? "runtime state restored" : error;
    if (response.accepted) {
        // The capsule decides whether the world is paused, and the host's own stop flag has to
        // follow it or the two would disagree.
        state.simulation_stopped = state.world.runtime_paused;
        mark_view_changed_locked(state);
    }
    return response;
}

VarevRuntimeControlResponse control_locked(RuntimeAppState& state, const VarevRuntimeControlRequest& request) {
    VarevRuntimeControlResponse response;
    RuntimeWorld& world = state.world;
    // The kind arrives as a plain integer, so a number with no enumerator is possible; it lands in
    // the default case and keeps the response as constructed.
    switch (static_cast<RuntimeControlKind>(request.kind)) {
    case RuntimeControlKind::schema:
        // The two zeros here and in the cases below are placeholders for revision and tick, which
        // the stamp after the switch overwrites.
        response = {true, "runtime schema", 0, 0, runtime_state_schema_json(), {}};
        break;
    case RuntimeControlKind::query: {
        RuntimeQuery query;
        query.entity_ids = request.entity_ids;
        query.path_prefix = request.path_prefix;
        query.require_components = request.require_components;
        query.include_disabled = request.include_disabled;
        query.max_entities = runtime_control_query_limit(request.max_entities);
        const RuntimeQueryResult result = world.query_runtime(query);
        response.accepted = true;
        response.message = result.truncated ? "runtime query result was truncated" : "runtime query result";
        response.json = runtime_query_result_json(result);
        break;
    }
    case RuntimeControlKind::capture: {
        RuntimeCapsule identity;
        identity.runtime_id = state.client_id;
        identity.runtime_instance_id = state.client_instance_id;
        identity.project_id = state.project_id;
        identity.workspace = state.workspace;
        identity.scene_uri = state.scene_uri;
        // The capsule's id is returned as the message, with a JSON form for reading and the
        // encoded bytes that a later restore request takes.
        const RuntimeCapsule capsule = world.capture_capsule(std::move(identity), false);
        response.accepted = true;
        response.message = capsule.id;
        response.json = runtime_capsule_json(capsule, false);
        response.capsule = encode_runtime_capsule(capsule);
        break;
    }
    case RuntimeControlKind::restore:
        response = restore_locked(state, request);
        break;
    case RuntimeControlKind::pause:
        // The host's stop flag and the world's pause flag are changed together in pause, resume
        // and step; setting one alone would leave them in conflict.
        state.simulation_stopped = true;
        world.set_runtime_paused(true);
        response = {true, "runtime paused", 0, 0, {}, {}};
        break;
    case RuntimeControlKind::resume:
        state.simulation_stopped = false;
        world.set_runtime_paused(false);
        response = {true, "runtime resumed", 0, 0, {}, {}};
        break;
    case RuntimeControlKind::step:
        // Pausing follows the step, so the runtime rests on the stepped state even if it was
        // running before the request.
        world.step_runtime(runtime_control_step_count(request.step_count),
                           runtime_control_step_seconds(request.fixed_delta_seconds));
        state.simulation_stopped = true;
        world.set_runtime_paused(true);
        mark_view_changed_locked(state);
        response = {true, "runtime stepped", 0, 0, {}, {}};
        break;
    case RuntimeControlKind::set_observation_mode:
        // The range is tested before the cast, so only 0, 1 and 2 ever become a mode.
        if (request.observation_mode <= 2) {
            world.set_observation_mode(static_cast<RuntimeObservationMode>(request.observation_mode));
            response = {true, "runtime observation mode updated", 0, 0, {}, {}};
        } else {
            response.message = "invalid runtime observation mode";
        }
        break;
    case RuntimeControlKind::state_at_tick:
        if (const auto checkpoint = world.recorded_state_at_or_before(request.tick)) {
            response = {true, checkpoint->id, 0, 0, runtime_capsule_json(*checkpoint, false),
                        encode_runtime_capsule(*checkpoint)};
        } else {
            response.message = "no recorded runtime checkpoint exists at or before that tick";
        }
        break;
    case RuntimeControlKind::capture_frame:
        response.message = "rendered frame capture is currently available from web Varev players";
        break;
    default:
        break;
    }
    // Stamped last, so the position reflects what the request did, such as the tick after a step
    // or the revision after a restore. Refused requests get it as well.
    stamp_position_locked(state, response);
    return response;
}

std::string join_categories(const std::vector<std::string>& categories) {
    std::string joined;
    for (const std::string& category : categories) {
        // Testing the joined text rather than an index puts commas between names only: {"a", "b"}
        // gives "a,b", and an empty list gives an empty string.
        if (!joined.empty()) joined += ",";
        joined += category;
    }
    return joined;
}

// Profile kinds run without the state mutex; a long capture start or stop
// never holds up the frame.
VarevRuntimeControlResponse profile_control(const VarevRuntimeControlRequest& request) {
    VarevRuntimeControlResponse response;
    switch (static_cast<RuntimeControlKind>(request.kind)) {
    case RuntimeControlKind::profile_capabilities:
        response = {true, "runtime rendering and performance capabilities", 0, 0, profile_capabilities_json(), {}};
        break;
    case RuntimeControlKind::profile_start: {
        PerformanceCaptureOptions options;
        options.label = request.profile_label.empty() ? "Vorn runtime profile" : request.profile_label;
        options.categories = join_categories(request.profile_categories);
        options.max_events = request.profile_max_events == 0 ? 120000 : request.profile_max_events;
        std::string error;
        response.accepted = performance_capture_start(options, &error);
        response.message = response.accepted ? "Vorn performance capture started" : error;
        // Read after the start attempt, and returned whether or not it succeeded.
        response.json = profile_capabilities_json();
        break;
    }
    case RuntimeControlKind::profile_stop: {
        PerformanceCaptureResult result = performance_capture_stop();
        response.accepted = result.ok;
        response.message = result.message;
        response.json = result.summary_json;
        // The trace text travels as raw bytes in the capsule field, while the shorter summary goes
        // into the JSON field. This capsule is not one that restore can decode.
        const auto* first = reinterpret_cast<const std::byte*>(result.trace_json.data());
        response.capsule.assign(first, first + result.trace_json.size());
        break;
    }
    case RuntimeControlKind::profile_mark:
        if (!performance_capture_active()) {
            response.message = "no Vorn performance capture is active";
            return response;  // no position without a capture
        }
        performance_trace_instant("runtime", request.profile_label.empty() ? "Agent marker" : request.profile_label);
        response = {true, "performance marker recorded", 0, 0, profile_capabilities_json(), {}};
        break;
    default:
        break;
    }
    // Taken only now, after the capture work and the provider call, so neither runs under the
    // state lock.
    TimedStateLock lock("runtime-profile-position");
    stamp_position_locked(renderer_state(), response);
    return response;
}

// Relies on the profile kinds being consecutive in the enum, with capabilities first and mark
// last. One placed outside that range would be sent to control_locked, which has no case for it.
bool is_profile_kind(std::uint32_t kind) {
    return kind >= static_cast<std::uint32_t>(RuntimeControlKind::profile_capabilities) &&
           kind <= static_cast<std::uint32_t>(RuntimeControlKind::profile_mark);
}

}  // namespace

// Zero means unspecified and gives 1024; 50000 is cut to 10000.
std::uint64_t runtime_control_query_limit(std::uint32_t max_entities) {
    return max_entities == 0 ? 1024 : std::min<std::uint64_t>(max_entities, 10000);
}

// Bounds the time one request can hold the state lock: 0 becomes 1 step and 1000 becomes 600.
std::uint32_t runtime_control_step_count(std::uint32_t step_count) {
    return step_count == 0 ? 1 : std::min<std::uint32_t>(step_count, 600);
}

float runtime_control_step_seconds(double fixed_delta_seconds) {
    // The negated comparison also catches NaN, for which every ordering test is false. NaN,
    // infinity, zero and negative values all give one sixtieth of a second, while 0.5 is cut to
    // 0.25.
    if (!(fixed_delta_seconds > 0.0) || !std::isfinite(fixed_delta_seconds)) return 0.016666668f;
    return static_cast<float>(std::min(fixed_delta_seconds, 0.25));
}

void set_renderer_profile_capabilities_provider(std::function<std::string()> provider) {
    std::lock_guard lock(provider_mutex());
    profile_provider() = std::move(provider);
}

VarevRuntimeControlResponse varev_renderer_runtime_control(const VarevRuntimeControlRequest& request) {
    try {
        if (is_profile_kind(request.kind)) return profile_control(request);
        // Declared inside the try block, so unwinding releases the lock before a handler builds
        // its response. Those responses carry no position stamp.
        TimedStateLock lock("runtime-control");
        return control_locked(renderer_state(), request);
    } catch (const std::exception& error) {
        VarevRuntimeControlResponse response;
        response.message = std::string("runtime control failed: ") + error.what();
        return response;
    } catch (...) {
        VarevRuntimeControlResponse response;
        response.message = "runtime control failed with an unknown exception";
        return response;
    }
}

}  // namespace tovel::runtime
