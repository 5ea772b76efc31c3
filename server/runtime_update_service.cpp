/*
 * Serves the gRPC calls through which runtimes receive updates and commands, report events and
 * answer control requests, and through which callers control or list them. A stream call attaches
 * a subscription with its own queue to a scene session and stays in the handler until the stream
 * ends. A control request travels through that queue to the runtime, whose answer comes back in a
 * separate call; the two meet in `state_.control` by request id. Each call checks authorization
 * before it touches sessions, the log or the router.
 */
#include "libs/base/json_escape.hpp"
#include "protocol/tovel_runtime.grpc.pb.h"
#include "server/grpc_call_support.hpp"
#include "server/grpc_services.hpp"
#include "server/runtime_control_dispatch.hpp"

#include <cstdio>

namespace tovel::server {

namespace {

namespace v1 = protocol::v1;

class RuntimeUpdateService final : public v1::RuntimeUpdateService::Service {
public:
    explicit RuntimeUpdateService(ServerState& state) : state_(state) {}

    grpc::Status StreamUpdates(grpc::ServerContext* context, const v1::LoadSceneRequest* request,
                               grpc::ServerWriter<v1::RuntimeCommand>* writer) override {
        grpc::Status status;
        const auto scope = admit_scene_call(state_, *context, request->scene_uri(), request->workspace(), status);
        if (!scope) return status;
        // Sessions are found by scope, so streams whose scopes match share one.
        const auto session = state_.sessions.session_for(*scope);

        RuntimeSubscription runtime;
        // Ids rise with each subscription. Control routing relies on this to prefer a reconnected
        // runtime's new stream over its old one: of ids 4 and 9 it picks 9.
        runtime.id = state_.next_subscription_id++;
        runtime.runtime_id = request->runtime_id();
        runtime.runtime_instance_id = request->runtime_instance_id();
        runtime.scene_uri = request->scene_uri();
        runtime.workspace = request->workspace();
        // Held by shared pointer because the subscription is copied when a control request looks
        // it up; a command pushed through the copy must reach the queue this stream drains.
        runtime.queue = std::make_shared<RuntimeQueue>(state_.limits.stream_queue_capacity);
        // requested_revision is not honoured: a stream always starts from the
        // current revision.
        try {
            session->attach_runtime(runtime, request->updates_only());
        } catch (const SnapshotUnavailable& error) {
            return grpc::Status(grpc::StatusCode::NOT_FOUND, error.what());
        }
        // Tested after attaching, so that a stream which joins once the server is stopping still
        // gets its queue closed, rather than counting on having been attached in time for the
        // shutdown.
        if (state_.stopping) runtime.queue->close();
        // Holds this handler for the life of the stream; the runtime stays listed and reachable
        // for control until the detach below.
        grpc::Status ended = drain_stream(*context, *writer, *runtime.queue);
        session->detach_runtime(runtime.id);
        return ended;
    }

    grpc::Status SubmitRuntimeEvent(grpc::ServerContext* context, const v1::RuntimeEvent* request,
                                    v1::RuntimeAck* reply) override {
        if (grpc::Status denied = check_authorized(state_, *context); !denied.ok()) return denied;
        // Escaped so that a runtime's text stays on one line of the log.
        const std::string line = "tovel_project_server: runtime event runtime=" + json_escape(request->runtime_id()) +
                                 " revision=" + std::to_string(request->revision()) +
                                 " severity=" + std::to_string(static_cast<int>(request->severity())) + " " +
                                 json_escape(request->message()) + "\n";
        // The line is built whole and written in one call, so that events reported at the same
        // time do not mix their parts.
        std::fwrite(line.data(), 1, line.size(), stderr);
        accept(*reply, "runtime event recorded", request->revision());
        return grpc::Status::OK;
    }

    grpc::Status SubmitRuntimeControlResponse(grpc::ServerContext* context, const v1::RuntimeControlResponse* request,
                                              v1::RuntimeAck* reply) override {
        if (grpc::Status denied = check_authorized(state_, *context); !denied.ok()) return denied;
        // An answer that comes too late, repeats an earlier one or names another runtime finds no
        // taker. The call itself still returns OK, and the refusal is told in the acknowledgement.
        if (state_.control.answer(*request)) {
            accept(*reply, "runtime control response delivered", request->revision());
        } else {
            refuse(*reply, "no pending runtime control request matches", request->revision());
        }
        return grpc::Status::OK;
    }

    grpc::Status SendRuntimeControl(grpc::ServerContext* context, const v1::RuntimeControlRequest* request,
                                    v1::RuntimeControlResponse* reply) override {
        if (grpc::Status denied = check_authorized(state_, *context); !denied.ok()) return denied;
        // The request is passed as a copy, since routing may fill in a missing request id. No
        // project is given, so runtimes of all projects are candidates, and no scope either, so a
        // request without a runtime id ends as NOT_FOUND. The handler blocks here until the
        // answer, the timeout or a cancellation.
        const auto outcome = route_runtime_control(
            state_, *request, nullptr, [&] { return context->IsCancelled(); }, *reply);
        if (!outcome) return grpc::Status(grpc::StatusCode::NOT_FOUND, "no runtime matches");
        switch (*outcome) {
        case RuntimeControlRouter::Outcome::answered:
            return grpc::Status::OK;
        case RuntimeControlRouter::Outcome::duplicate_id:
            return grpc::Status(grpc::StatusCode::ALREADY_EXISTS, "a runtime control request with this id is pending");
        case RuntimeControlRouter::Outcome::timed_out:
            return grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "the runtime did not answer in time");
        case RuntimeControlRouter::Outcome::cancelled:
            // Reached when the client gives up and also when the router is closed.
            break;
        }
        return grpc::Status(grpc::StatusCode::CANCELLED, "runtime control request cancelled");
    }

    grpc::Status ListRuntimes(grpc::ServerContext* context, const v1::ListRuntimesRequest* request,
                              v1::ListRuntimesResponse* reply) override {
        if (grpc::Status denied = check_authorized(state_, *context); !denied.ok()) return denied;
        std::optional<std::string> scene_key;
        if (!request->scene_uri().empty()) {
            // admit_scene_call repeats the bearer check; it is cheap.
            grpc::Status status;
            const auto scope = admit_scene_call(state_, *context, request->scene_uri(), request->workspace(), status);
            if (!scope) return status;
            // Comparing session keys rather than the URI as sent matches the scope that admission
            // worked out.
            scene_key = scope->session_key();
        }
        const std::string workspace = request->workspace().empty() ? "main" : request->workspace();
        for (const auto& session : state_.sessions.sessions()) {
            if (scene_key && session->scope().session_key() != *scene_key) continue;
            // A workspace without a scene selects across scenes: "w1" alone lists the runtimes of
            // every session in w1. With neither given, all sessions are listed.
            if (!request->workspace().empty() && session->scope().workspace != workspace) continue;
            for (const RuntimeSubscription& runtime : session->runtimes()) {
                // One entry per subscription, so a runtime that has just reconnected can appear
                // twice until its old stream is detached.
                v1::RuntimeDescriptor& descriptor = *reply->add_runtimes();
                descriptor.set_runtime_id(runtime.runtime_id);
                descriptor.set_runtime_instance_id(runtime.runtime_instance_id);
                descriptor.set_scene_uri(runtime.scene_uri);
                descriptor.set_workspace(runtime.workspace);
            }
        }
        return grpc::Status::OK;
    }

private:
    // Not owned: the state must outlive the service and every call still running in it.
    ServerState& state_;
};

}  // namespace

std::unique_ptr<grpc::Service> make_runtime_update_service(ServerState& state) {
    return std::make_unique<RuntimeUpdateService>(state);
}

}  // namespace tovel::server
