#include "server/runtime_control_dispatch.hpp"

namespace tovel::server {

namespace {

// A runtime that reconnects is subscribed twice until the server notices that
// its old stream ended: the newest subscription (highest id) is the live one.
std::optional<RuntimeSubscription> find_runtime(const ServerState& state, const std::string& runtime_id,
                                                const std::string& instance_id, const ServedProject* project) {
    std::optional<RuntimeSubscription> newest;
    for (const auto& session : state.sessions.sessions()) {
        if (project != nullptr && session->scope().project != project) continue;
        for (const RuntimeSubscription& runtime : session->runtimes()) {
            if (runtime.runtime_id != runtime_id) continue;
            if (!instance_id.empty() && runtime.runtime_instance_id != instance_id) continue;
            if (!newest || runtime.id > newest->id) newest = runtime;
        }
    }
    return newest;
}

// The runtime that subscribed last to the scope's session: subscription ids
// grow with every connection, so the highest is the newest.
std::optional<RuntimeSubscription> newest_runtime_of(const ServerState& state, const SceneScope& scope) {
    const std::string key = scope.session_key();
    std::optional<RuntimeSubscription> newest;
    for (const auto& session : state.sessions.sessions()) {
        if (session->scope().session_key() != key) continue;
        for (const RuntimeSubscription& runtime : session->runtimes()) {
            if (!newest || runtime.id > newest->id) newest = runtime;
        }
    }
    return newest;
}

}  // namespace

std::optional<RuntimeControlRouter::Outcome> route_runtime_control(ServerState& state,
                                                                   protocol::v1::RuntimeControlRequest request,
                                                                   const ServedProject* project,
                                                                   const std::function<bool()>& cancelled,
                                                                   protocol::v1::RuntimeControlResponse& reply,
                                                                   const SceneScope* scope) {
    const auto runtime = request.runtime_id().empty()
                             ? (scope != nullptr ? newest_runtime_of(state, *scope) : std::nullopt)
                             : find_runtime(state, request.runtime_id(), request.runtime_instance_id(), project);
    if (!runtime) return std::nullopt;
    if (request.runtime_id().empty()) {
        request.set_runtime_id(runtime->runtime_id);
        request.set_runtime_instance_id(runtime->runtime_instance_id);
    }
    auto command = std::make_shared<protocol::v1::RuntimeCommand>();
    protocol::v1::RuntimeControlRequest& routed = *command->mutable_runtime_control();
    routed = std::move(request);
    // Answers are paired by request id, so every routed request has one.
    if (routed.request_id().empty()) {
        routed.set_request_id("server-control-" + std::to_string(state.next_control_id++));
    }
    const std::string request_id = routed.request_id();
    const std::string runtime_id = routed.runtime_id();
    return state.control.await_answer(
        request_id, runtime_id, [&] { runtime->queue->push(command); }, state.limits.control_answer_timeout,
        cancelled, reply);
}

}  // namespace tovel::server
