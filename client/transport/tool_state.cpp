/*
 * Translates tool state between wire messages and plain structs, and runs the calls that carry it.
 * The subscription keeps one streaming call open and runs the callbacks on the caller's thread,
 * while a helper thread does nothing but watch the stop flag and cancel the call. The submit
 * functions each build one message and send it as a blocking unary call through a shared helper.
 * RPC failures become return values, but an exception from a subscription callback reaches the
 * caller once the call and the helper thread have ended.
 */
#include "client/transport/tool_state.hpp"

#include "client/transport/transport_detail.hpp"
#include "client/wire/proto_convert.hpp"
#include "engine/core/ids/stable_id.hpp"
#include "protocol/tovel_runtime.grpc.pb.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <thread>

namespace tovel::transport {
namespace v1 = protocol::v1;

namespace {

// Bounds both how late a stop request is noticed and how long joining the watcher can take, since
// a sleeping watcher sees either flag after its nap.
constexpr auto kStopPoll = std::chrono::milliseconds(20);
constexpr auto kToolCallDeadline = std::chrono::seconds(10);

ToolSelection selection_from_wire(const v1::ToolSelection& wire) {
    ToolSelection selection;
    selection.entity_path = wire.entity_path();
    // An absent id and an explicit 0 read the same, and an empty selection is published with an
    // explicit 0.
    selection.entity_id = wire.has_entity_id() ? wire.entity_id().value() : 0;
    selection.revision = wire.revision();
    selection.source_client_id = wire.source_client_id();
    selection.entity_paths.assign(wire.entity_paths().begin(), wire.entity_paths().end());
    // With entity_path "/World/Box" and no list, the result is a list holding "/World/Box". The
    // reverse is not filled in: a list without entity_path leaves entity_path empty.
    if (selection.entity_paths.empty() && !selection.entity_path.empty()) {
        selection.entity_paths.push_back(selection.entity_path);
    }
    selection.display_name = wire.display_name();
    selection.color = wire.color();
    selection.scene_uri = wire.scene_uri();
    selection.workspace = wire.workspace();
    selection.active_layer = wire.active_layer();
    return selection;
}

ToolStageChanged stage_changed_from_wire(const v1::ToolStageChanged& wire) {
    ToolStageChanged changed;
    changed.revision = wire.revision();
    changed.entity_paths.assign(wire.entity_paths().begin(), wire.entity_paths().end());
    changed.source_client_id = wire.source_client_id();
    changed.prim_operations.reserve(static_cast<std::size_t>(wire.prim_operations_size()));
    for (const auto& operation : wire.prim_operations()) {
        changed.prim_operations.push_back(detail::from_wire(operation));
    }
    return changed;
}

ToolProjectChanged project_changed_from_wire(const v1::ToolProjectChanged& wire) {
    ToolProjectChanged changed;
    changed.revision = wire.revision();
    changed.source_client_id = wire.source_client_id();
    changed.domains.assign(wire.domains().begin(), wire.domains().end());
    return changed;
}

// Serves both as the subscription request, sent without a payload, and as the envelope of a
// published selection. Empty scope strings leave their fields unset.
v1::ToolEvent tool_event(const std::string& client_id, const std::string& scene_uri, const std::string& workspace) {
    v1::ToolEvent event;
    event.set_client_id(client_id);
    if (!scene_uri.empty()) {
        event.set_scene_uri(scene_uri);
    }
    if (!workspace.empty()) {
        event.set_workspace(workspace);
    }
    return event;
}

// A tool-state call by the common recipe, with the process-wide token only.
template <class Request, class Method>
SubmitEditResult tool_call(const std::string& endpoint, const Request& request, bool with_deadline,
                           std::string_view error_label, Method method) {
    // The same normalized value picks the channel and decides whether the token may be sent, so
    // that decision concerns the address really dialled.
    const detail::NormalizedEndpoint normalized = detail::normalize_endpoint(endpoint);
    const auto stub = v1::ToolStateService::NewStub(detail::make_channel(normalized));
    // Without a deadline the call blocks until the server answers or the call fails.
    const std::optional<std::chrono::system_clock::duration> deadline =
        with_deadline ? std::optional<std::chrono::system_clock::duration>(kToolCallDeadline) : std::nullopt;
    return detail::ack_call(*stub, normalized, request, {}, deadline, error_label, method);
}

}  // namespace

bool stream_tool_state(const std::string& endpoint, const std::string& client_id,
                       const ToolSelectionCallback& on_selection, const ToolStageChangedCallback& on_stage_changed,
                       const ToolProjectChangedCallback& on_project_changed, StopFlag stop,
                       const std::string& scene_uri, const std::string& workspace) {
    const detail::NormalizedEndpoint normalized = detail::normalize_endpoint(endpoint);
    // The watcher holds references to this context and to the locals below, so each way out after
    // the thread starts must join it first.
    grpc::ClientContext context;
    const auto stop_requested = [&] { return stop && stop->load(); };
    // Checked before the watcher starts, so this early return has no thread to join.
    if (grpc::Status refused = detail::apply_authorization(context, {}, normalized); !refused.ok()) {
        std::cerr << "StreamToolState failed: " + refused.error_message() + "\n" << std::flush;
        return false;
    }
    const auto stub = v1::ToolStateService::NewStub(detail::make_channel(normalized));

    // Read blocks while the server is silent, so the reading loop alone could not react to a stop.
    // The watcher cancels the call from its own thread, which gRPC permits, and the blocked Read
    // then returns false.
    std::atomic<bool> done{false};
    std::thread watcher;
    if (stop) {
        watcher = std::thread([&] {
            while (!done.load()) {
                if (stop->load()) {
                    context.TryCancel();
                    return;
                }
                std::this_thread::sleep_for(kStopPoll);
            }
        });
    }
    const auto stop_watcher = [&] {
        // Setting done must come before the join: if stop never turns true, the watcher would
        // otherwise loop forever. Joining is needed because destroying a joinable std::thread
        // terminates the process. With a null stop no thread was started and the join is skipped.
        done.store(true);
        if (watcher.joinable()) {
            watcher.join();
        }
    };

    grpc::Status status;
    std::unique_ptr<grpc::ClientReader<v1::ToolCommand>> reader;
    try {
        reader = stub->StreamToolState(&context, tool_event(client_id, scene_uri, workspace));
        v1::ToolCommand command;
        // Read returns false alike for a normal end, a failure and a cancellation; Finish below
        // tells them apart.
        while (reader->Read(&command)) {
            // A message that arrives after the stop request is dropped without reaching a
            // callback.
            if (stop_requested()) {
                break;
            }
            switch (command.command_case()) {
            case v1::ToolCommand::kSelection:
                on_selection(selection_from_wire(command.selection()));
                break;
            case v1::ToolCommand::kStageChanged:
                on_stage_changed(stage_changed_from_wire(command.stage_changed()));
                break;
            case v1::ToolCommand::kProjectChanged:
                // This callback alone may be empty. Calling either of the other two while empty
                // throws std::bad_function_call, which ends the stream through the catch block.
                if (on_project_changed) {
                    on_project_changed(project_changed_from_wire(command.project_changed()));
                }
                break;
            // A command kind unknown to this build's schema also parses as not set, so it is
            // skipped and the stream goes on.
            case v1::ToolCommand::COMMAND_NOT_SET:
                break;
            }
        }
        // Leaving the loop early can leave messages unread, and Finish would then wait for the
        // server to end the stream. Cancelling first lets it return promptly; a second cancel
        // after the watcher's does no harm.
        if (stop_requested()) {
            context.TryCancel();
        }
        status = reader->Finish();
    } catch (...) {
        // A throwing callback: cancel and finish the call, join the watcher, pass it on.
        context.TryCancel();
        // The reader is still null if the exception came before the call was created. The status
        // is dropped because the exception already reports the failure.
        if (reader) {
            (void)reader->Finish();
        }
        stop_watcher();
        throw;
    }
    stop_watcher();

    // A stop normally ends the call with a CANCELLED status, which is not OK, so the flag is read
    // again here to report success and print nothing. Any other failure that coincides with a stop
    // is treated the same way.
    const bool stopped = stop_requested();
    if (!status.ok() && !stopped) {
        std::cerr << "StreamToolState failed: " + status.error_message() + "\n" << std::flush;
    }
    return status.ok() || stopped;
}

SubmitEditResult submit_tool_selection(const std::string& endpoint, const std::string& client_id,
                                       const std::vector<std::string>& entity_paths, std::uint64_t revision,
                                       const std::string& display_name, const std::string& color,
                                       const std::string& scene_uri, const std::string& workspace,
                                       const std::string& active_layer) {
    // The client id and scope go into both the event and the selection inside it, because a
    // receiver reads them from the selection.
    v1::ToolEvent event = tool_event(client_id, scene_uri, workspace);
    v1::ToolSelection& selection = *event.mutable_selection();
    for (const auto& path : entity_paths) {
        if (!path.empty()) {
            selection.add_entity_paths(path);
        }
    }
    // Given "", "/A" and "/B", the list holds "/A" and "/B", and "/A" becomes the primary path.
    // The id is computed from that same path, so the two cannot disagree.
    if (selection.entity_paths_size() > 0) {
        selection.set_entity_path(selection.entity_paths(0));
        selection.mutable_entity_id()->set_value(make_stable_entity_id(selection.entity_path()).value);
    } else {
        // Keeps the id field present, so clearing a selection is sent as an explicit 0.
        selection.mutable_entity_id()->set_value(0);
    }
    selection.set_revision(revision);
    selection.set_source_client_id(client_id);
    selection.set_display_name(display_name);
    selection.set_color(color);
    if (!scene_uri.empty()) {
        selection.set_scene_uri(scene_uri);
    }
    if (!workspace.empty()) {
        selection.set_workspace(workspace);
    }
    if (!active_layer.empty()) {
        selection.set_active_layer(active_layer);
    }
    // No deadline is passed here, so a caller on an interactive thread can block for as long as
    // the server takes.
    return tool_call(endpoint, event, false, "SubmitToolEvent failed: ", &v1::ToolStateService::Stub::SubmitToolEvent);
}

SubmitEditResult submit_tool_selection(const std::string& endpoint, const std::string& client_id,
                                       const std::string& entity_path, std::uint64_t revision,
                                       const std::string& display_name, const std::string& color,
                                       const std::string& scene_uri, const std::string& workspace,
                                       const std::string& active_layer) {
    std::vector<std::string> paths;
    if (!entity_path.empty()) {
        paths.push_back(entity_path);
    }
    // Passing a vector selects the overload above, which does the actual work, instead of calling
    // this one again.
    return submit_tool_selection(endpoint, client_id, paths, revision, display_name, color, scene_uri, workspace,
                                 active_layer);
}

SubmitEditResult submit_tool_project_changed(const std::string& endpoint, const std::string& client_id,
                                             std::uint64_t revision, const std::vector<std::string>& domains,
                                             const std::string& scene_uri, const std::string& workspace) {
    v1::ToolEvent event;
    event.set_client_id(client_id);
    event.set_scene_uri(scene_uri);
    event.set_workspace(workspace);
    v1::ToolProjectChanged& changed = *event.mutable_project_changed();
    changed.set_revision(revision);
    changed.set_source_client_id(client_id);
    for (const auto& domain : domains) {
        // If every name is empty, the announcement is still sent, with its revision and no
        // domains.
        if (!domain.empty()) {
            changed.add_domains(domain);
        }
    }
    return tool_call(endpoint, event, true, "SubmitToolEvent project invalidation failed: ",
                     &v1::ToolStateService::Stub::SubmitToolEvent);
}

SubmitEditResult submit_authoring_preview(const std::string& endpoint, const AuthoringPreviewPatch& patch) {
    constexpr std::string_view kLabel = "SubmitAuthoringPreview failed: ";
    v1::AuthoringPreviewPatch message;
    // Only the conversion is guarded. A conversion error is reported as INVALID_ARGUMENT through
    // the same path as a failed call, so callers handle one kind of result.
    try {
        message = to_proto(patch);
    } catch (const std::exception& error) {
        // A patch the peer could not parse is never sent; the failure is a value like any other.
        return detail::finish_ack_call(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, error.what()), {}, kLabel);
    }
    return tool_call(endpoint, message, true, kLabel, &v1::ToolStateService::Stub::SubmitAuthoringPreview);
}

}  // namespace tovel::transport
