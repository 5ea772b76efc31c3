/*
 * Answers the gRPC calls on tool state: a long-lived stream of tool commands, a call that submits
 * tool events and one that forwards authoring previews. Each call is first admitted to a scene,
 * and the scope that gives decides whom it reaches. Submitted events go through the hub, which
 * queues them for the streams; previews skip the hub and go to the runtimes of the scene's
 * session.
 */
#include "protocol/tovel_runtime.grpc.pb.h"
#include "server/grpc_call_support.hpp"
#include "server/grpc_services.hpp"

namespace tovel::server {

namespace {

namespace v1 = protocol::v1;

class ToolStateService final : public v1::ToolStateService::Service {
public:
    explicit ToolStateService(ServerState& state) : state_(state) {}

    grpc::Status StreamToolState(grpc::ServerContext* context, const v1::ToolEvent* request,
                                 grpc::ServerWriter<v1::ToolCommand>* writer) override {
        grpc::Status status;
        const auto scope = admit_scene_call(state_, *context, request->scene_uri(), request->workspace(), status);
        if (!scope) return status;
        const ToolStateHub::Subscription subscription = state_.tools.subscribe(request->client_id(), *scope);
        // The handler stays here for the life of the stream, sending what the hub puts in the
        // queue.
        grpc::Status ended = drain_stream(*context, *writer, *subscription.queue);
        // Without this the hub would keep listing the client and filling a queue that nobody
        // reads.
        state_.tools.unsubscribe(subscription.id);
        return ended;
    }

    grpc::Status SubmitToolEvent(grpc::ServerContext* context, const v1::ToolEvent* request,
                                 v1::RuntimeAck* reply) override {
        // The event names its scene; a selection sent without one names it inside.
        const std::string& scene_uri =
            request->scene_uri().empty() ? request->selection().scene_uri() : request->scene_uri();
        // Scene and workspace fall back separately, so an event may name its scene itself and take
        // the workspace from the selection. If there is no selection, protobuf returns a default
        // one and both fallbacks are empty strings.
        const std::string& workspace =
            request->workspace().empty() ? request->selection().workspace() : request->workspace();
        grpc::Status status;
        const auto scope = admit_scene_call(state_, *context, scene_uri, workspace, status);
        if (!scope) return status;
        // The revision is read before anything is delivered and only reported back in the reply.
        const std::uint64_t revision = state_.sessions.session_for(*scope)->revision();
        if (!request->has_selection() && !request->has_project_changed()) {
            // The refusal travels in the reply while the gRPC status stays OK, so a client has to
            // look at the ack, not just the status.
            refuse(*reply, "the tool event carries no selection and no project change", revision);
            return grpc::Status::OK;
        }
        if (request->has_selection()) {
            v1::ToolSelection selection = request->selection();
            // The fields inside the selection are overwritten with the event's client id and the
            // scene and workspace used for admission, so receivers see where it was really
            // published, whatever the sender put there.
            selection.set_source_client_id(request->client_id());
            selection.set_scene_uri(scene_uri);
            selection.set_workspace(workspace);
            state_.tools.publish_selection(request->client_id(), *scope, selection);
        }
        // An event may carry both parts; the selection is then published first.
        if (request->has_project_changed()) {
            v1::ToolProjectChanged change = request->project_changed();
            change.set_source_client_id(request->client_id());
            state_.tools.publish_project_changed(*scope->project, change);
        }
        accept(*reply, "tool event delivered", revision);
        return grpc::Status::OK;
    }

    grpc::Status SubmitAuthoringPreview(grpc::ServerContext* context, const v1::AuthoringPreviewPatch* request,
                                        v1::RuntimeAck* reply) override {
        grpc::Status status;
        const auto scope = admit_scene_call(state_, *context, request->scene_uri(), request->workspace(), status);
        if (!scope) return status;
        const auto session = state_.sessions.session_for(*scope);
        // The patch is copied whole into the command. It is not stored in the hub, so a tool
        // stream opened later gets no replay of it.
        v1::RuntimeCommand command;
        *command.mutable_authoring_preview() = *request;
        session->send_to_runtimes(command);
        accept(*reply, "authoring preview forwarded", session->revision());
        return grpc::Status::OK;
    }

private:
    // Only a reference is held, so the server state has to outlive the service.
    ServerState& state_;
};

}  // namespace

std::unique_ptr<grpc::Service> make_tool_state_service(ServerState& state) {
    return std::make_unique<ToolStateService>(state);
}

}  // namespace tovel::server
