/*
 * Connects the runtime's service table to the gRPC transport and the native asset session,
 * converting structs wherever the two sides use different types. Calls from the runtime go through
 * the functions and lambdas placed in the table; stream data comes back through transport
 * callbacks that convert it and pass it to the runtime's handlers. One function builds the table
 * and another installs it, so a host or test can replace single entries before installing.
 */
#include "client/runtime_binding/runtime_transport_binding.hpp"

#include "client/native_asset_session.hpp"
#include "client/transport/authoring_calls.hpp"
#include "client/transport/channels.hpp"
#include "client/transport/runtime_update_stream.hpp"

namespace tovel::runtime {

namespace {

// Copies field by field because the two structs are separate types. A field added to both must be
// added here too, or it reaches the transport with its default value.
transport::RuntimeControlResponse transport_control_response(const VarevRuntimeControlResponse& response) {
    transport::RuntimeControlResponse converted;
    converted.accepted = response.accepted;
    converted.message = response.message;
    converted.revision = response.revision;
    converted.tick = response.tick;
    converted.json = response.json;
    converted.capsule = response.capsule;
    return converted;
}

// Runs one stream attempt and returns the transport's own result. The callbacks below hold
// references to `handlers`, so it must outlive every call the transport makes through them.
bool stream_runtime_updates_over_transport(const RuntimeStreamAttempt& attempt, const RuntimeStreamHandlers& handlers,
                                           StreamStopFlag stop) {
    transport::RuntimeStreamOptions options;
    options.connect_timeout_ms = attempt.connect_timeout_ms;
    options.first_snapshot_timeout_ms = attempt.first_snapshot_timeout_ms;
    options.runtime_id = attempt.runtime_id;
    options.runtime_instance_id = attempt.runtime_instance_id;
    options.updates_only = attempt.updates_only;
    // The token comes from the attempt itself, so a token changed between two attempts is carried
    // by the next one.
    options.authorization = attempt.bearer_token;
    // The transport's handler stays unset when the runtime has none, so no request is answered
    // with a made-up response.
    if (handlers.on_control) {
        options.control_handler = [&handlers](const transport::RuntimeControlRequest& request) {
            return transport_control_response(handlers.on_control(varev_control_request(request)));
        };
    }
    const transport::StreamFailureCallback on_failure = [&](const transport::StreamFailure& failure) {
        if (handlers.on_failure) handlers.on_failure({failure.code, failure.reason, failure.message});
    };
    const transport::SnapshotCallback on_snapshot = [&](CookedSceneSnapshot snapshot) {
        if (handlers.on_snapshot) handlers.on_snapshot(std::move(snapshot));
    };
    // The return value tells the transport whether the patch was taken. Without a handler the
    // answer is true, so an ignored edit does not count as a refusal.
    const transport::LiveEditCallback on_live_edit = [&](LiveEditPatch patch) {
        return handlers.on_live_edit ? handlers.on_live_edit(std::move(patch)) : true;
    };
    // Unlike the snapshot and live-edit callbacks, this one stays empty when the runtime has no
    // preview handler, instead of being a wrapper that drops the patch.
    transport::PreviewCallback on_preview;
    if (handlers.on_preview) {
        on_preview = [&](AuthoringPreviewPatch patch) { handlers.on_preview(std::move(patch)); };
    }
    // The failure line on standard error is the transport's to print.
    return transport::stream_runtime_updates(attempt.address, attempt.scene, on_snapshot, on_live_edit, on_preview,
                                             std::move(stop), true, on_failure, attempt.workspace, std::move(options));
}

void stream_tool_state_over_transport(const std::string& address, const std::string& client_id,
                                      const ToolStreamHandlers& handlers, StreamStopFlag stop) {
    // The selection's content is dropped: the runtime's handler takes no argument and learns only
    // that a selection message arrived.
    const transport::ToolSelectionCallback on_selection = [&](const transport::ToolSelection&) {
        if (handlers.on_selection) handlers.on_selection();
    };
    const transport::ToolStageChangedCallback on_stage_changed = [&](const transport::ToolStageChanged& changed) {
        if (handlers.on_stage_changed) handlers.on_stage_changed(tool_prim_changes(changed));
    };
    // Project changes have no counterpart among the runtime's tool handlers, so they end here.
    const transport::ToolProjectChangedCallback on_project_changed = [](const transport::ToolProjectChanged&) {};
    (void)transport::stream_tool_state(address, client_id, on_selection, on_stage_changed, on_project_changed,
                                       std::move(stop), {}, {});
}

}  // namespace

VarevRuntimeControlRequest varev_control_request(const transport::RuntimeControlRequest& request) {
    VarevRuntimeControlRequest converted;
    // The transport's kind is signed and the runtime's is not. A negative kind becomes 0 instead
    // of wrapping to a huge value: -1 gives 0, not 4294967295.
    converted.kind = request.kind < 0 ? 0u : static_cast<std::uint32_t>(request.kind);
    converted.entity_ids.reserve(request.entity_ids.size());
    for (const std::uint64_t id : request.entity_ids) converted.entity_ids.push_back(StableEntityId{id});
    converted.path_prefix = request.path_prefix;
    converted.require_components = request.require_components;
    converted.include_disabled = request.include_disabled;
    converted.max_entities = request.max_entities;
    converted.step_count = request.step_count;
    converted.fixed_delta_seconds = request.fixed_delta_seconds;
    converted.capsule = request.capsule;
    converted.tick = request.tick;
    converted.observation_mode = request.observation_mode;
    converted.settle_frames = request.settle_frames;
    converted.wait_for_assets = request.wait_for_assets;
    converted.asset_timeout_ms = request.asset_timeout_ms;
    converted.minimum_revision = request.minimum_revision;
    converted.profile_max_events = request.profile_max_events;
    converted.profile_categories = request.profile_categories;
    converted.profile_label = request.profile_label;
    return converted;
}

// Gives one change per operation in the same order, including those of kind `other`, so an empty
// operation list gives an empty result.
std::vector<ToolPrimChange> tool_prim_changes(const transport::ToolStageChanged& changed) {
    std::vector<ToolPrimChange> changes;
    changes.reserve(changed.prim_operations.size());
    for (const transport::PrimEditOperation& operation : changed.prim_operations) {
        ToolPrimChange change;
        change.source_path = operation.source_path;
        change.instanceable = operation.instanceable;
        // Delete, reparent and reset are all treated as removing whatever lies at and below
        // `source_path`. For example, a delete of /World/Tree also covers /World/Tree/Leaf.
        switch (operation.kind) {
        case transport::PrimEditKind::delete_:
        case transport::PrimEditKind::reparent:
        case transport::PrimEditKind::reset:
            change.kind = ToolPrimChange::Kind::removes_subtree;
            break;
        case transport::PrimEditKind::set_instanceable:
            change.kind = ToolPrimChange::Kind::sets_instanceable;
            break;
        // A kind without its own case lands here as well, so a new transport kind that should drop
        // instanced paths needs a case above.
        default:
            change.kind = ToolPrimChange::Kind::other;
            break;
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

// Returns a fresh table each time and installs nothing, so a caller can swap one entry, such as
// the wait before a retry, and install the result itself.
RuntimeConnectionServices make_transport_runtime_connection_services() {
    RuntimeConnectionServices services;
    services.stream_runtime_updates = stream_runtime_updates_over_transport;
    services.stream_tool_state = stream_tool_state_over_transport;
    services.set_authorization_bearer_token = [](const std::string& token) {
        transport::set_authorization_bearer_token(token);
    };
    // The address travels with the token in one call, so the session can store both under one
    // lock. The transport's token above is a separate value and is set on its own.
    services.set_native_asset_bearer_token = [](const std::string& token, const std::string& issued_for) {
        set_native_asset_bearer_token(token, issued_for);
    };
    services.set_native_asset_request_scope = [](const std::string& project_id, const std::string& scene,
                                                 const std::string& workspace, const std::string& client_id) {
        (void)set_native_asset_request_scope({project_id, scene, workspace, client_id});
    };
    services.shutdown_live_update_client = [] { transport::shutdown_live_update_client(); };
    services.submit_authoring_preview = [](const std::string& address, const AuthoringPreviewPatch& patch) {
        (void)transport::submit_authoring_preview(address, patch);
    };
    services.submit_transform_operations = [](const std::string& address, std::uint64_t base_revision,
                                              const std::vector<TransformCommitOperation>& operations,
                                              const std::string& author, const std::string& workspace,
                                              const std::string& scene, const std::string& client_id) {
        // Each transform operation becomes one set_property edit on the Transform component, in
        // the same order. All of them go out in a single submit against one base revision, so the
        // caller gets one result for the whole batch, not one per operation.
        std::vector<transport::ComponentEditOperation> converted;
        converted.reserve(operations.size());
        for (const TransformCommitOperation& operation : operations) {
            transport::ComponentEditOperation edit;
            edit.kind = transport::ComponentEditKind::set_property;
            edit.entity_path = operation.entity_path;
            edit.component_type = "Transform";
            edit.property_name = operation.property_name;
            edit.number_values.assign(operation.values.begin(), operation.values.end());
            converted.push_back(std::move(edit));
        }
        // The client id goes along as the source of the edit, next to the scene it applies to; the
        // workspace is passed as its own argument.
        transport::AuthoringScope scope;
        scope.scene_uri = scene;
        scope.source_client_id = client_id;
        const transport::SubmitEditResult result =
            transport::submit_component_operations(address, base_revision, converted, author, workspace, scope);
        return AuthoringEditResult{result.accepted, result.revision, result.message};
    };
    return services;
}

void install_transport_runtime_connection_services() {
    install_runtime_connection_services(make_transport_runtime_connection_services());
}

}  // namespace tovel::runtime
