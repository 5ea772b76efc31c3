/*
 * Turns each authoring or runtime request into a protobuf message, sends it as one unary gRPC call
 * and hands the outcome back as a plain value. An endpoint string is normalized, a channel is
 * obtained for it and a stub is made on that channel; ComponentEditSession keeps these three for
 * reuse, while the free functions set them up per call or through a temporary session. Edits share
 * one shape: diff_envelope builds the message around the base revision, operations are appended in
 * wire form, and ack_call sends it. Workspace-file persistence and the two runtime calls go
 * through call_unary instead, because they copy fields out of their own reply types. Workspace
 * file paths are checked in both directions, before sending and again in the reply.
 */
#include "client/transport/authoring_calls.hpp"

#include "client/transport/edit_diff.hpp"
#include "client/transport/transport_detail.hpp"
#include "protocol/tovel_runtime.grpc.pb.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>

namespace tovel::transport {
namespace v1 = protocol::v1;

namespace {

// Shared by the session path and the one-shot path, so a failed diff is labelled the same
// whichever way it was sent.
constexpr std::string_view kSubmitUsdDiffLabel = "SubmitUsdDiff failed: ";

// A moved-from session holds no stub; using it fails like a call that never connected.
SubmitEditResult moved_from_session() {
    // Only the message is filled in; the other fields keep the defaults of SubmitEditResult.
    SubmitEditResult result;
    result.message = "edit session has been moved from";
    return result;
}

}  // namespace

// Everything a session owns. The endpoint is kept beside the channel made from it because ack_call
// takes it again on every call. Members are destroyed in reverse order, so the stub goes before
// the channel it was built on.
struct ComponentEditSession::Impl {
    detail::NormalizedEndpoint endpoint;
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<v1::AuthoringService::Stub> stub;

    // Method is deduced as a pointer to one of the stub's member functions, which lets a single
    // template serve OpenScene, SubmitUsdDiff and SubmitUndo. It dereferences the stub without a
    // check, so it relies on the constructor having set it.
    template <class Request, class Method>
    SubmitEditResult call(const Request& request, const std::string& authorization, std::string_view error_label,
                          Method method) {
        return detail::ack_call(*stub, endpoint, request, authorization, std::nullopt, error_label, method);
    }

    // Both kinds of session edit, component and USD property, end here once their diff is
    // complete. From the scope only the authorization is read; the rest of it was already given to
    // diff_envelope.
    SubmitEditResult submit_diff(const v1::UsdOperationDiff& diff, const AuthoringScope& scope) {
        return call(diff, scope.authorization, kSubmitUsdDiffLabel, &v1::AuthoringService::Stub::SubmitUsdDiff);
    }
};

// The three steps depend on each other: the channel needs the normalized endpoint and the stub
// needs the channel. After construction impl_ is non-null, and it becomes null only when the
// session is moved from.
ComponentEditSession::ComponentEditSession(std::string address) : impl_(std::make_unique<Impl>()) {
    impl_->endpoint = detail::normalize_endpoint(address);
    impl_->channel = detail::make_channel(impl_->endpoint);
    impl_->stub = v1::AuthoringService::NewStub(impl_->channel);
}

// Defaulted here and not in the header, because unique_ptr can delete an Impl only where the
// struct is a complete type.
ComponentEditSession::~ComponentEditSession() = default;
ComponentEditSession::ComponentEditSession(ComponentEditSession&&) noexcept = default;
// Assignment destroys the target's previous Impl and leaves the source's impl_ null. That null is
// what the calls below test for. Assigning a live session to a moved-from one makes it usable
// again.
ComponentEditSession& ComponentEditSession::operator=(ComponentEditSession&&) noexcept = default;

// A moved-from session returns false at once, without waiting for the timeout, because the null
// test short-circuits the channel access.
bool ComponentEditSession::wait_until_ready(std::int64_t timeout_ms) {
    return impl_ && detail::wait_until_connected(*impl_->channel, timeout_ms);
}

SubmitEditResult ComponentEditSession::open_scene(const std::string& scene_uri, const std::string& source_client_id,
                                                  const std::string& workspace, bool bind_only,
                                                  bool reload_from_disk, const std::string& authorization) {
    // Filling the request touches no session state, so it can come before the impl_ test; the test
    // has to come before the call, which dereferences impl_.
    v1::OpenSceneRequest request;
    request.set_scene_uri(scene_uri);
    request.set_source_client_id(source_client_id);
    request.set_workspace(workspace);
    request.set_bind_only(bind_only);
    request.set_reload_from_disk(reload_from_disk);
    if (!impl_) {
        return moved_from_session();
    }
    return impl_->call(request, authorization, "OpenScene failed: ", &v1::AuthoringService::Stub::OpenScene);
}

SubmitEditResult ComponentEditSession::submit(std::uint64_t base_revision, const ComponentEditOperation& operation,
                                              const std::string& author, const std::string& workspace,
                                              const AuthoringScope& scope) {
    // Wraps the operation in a one-element vector so that single and batch edits build their diff
    // in the same place. The vector type is spelled out to select the batch overload.
    return submit(base_revision, std::vector<ComponentEditOperation>{operation}, author, workspace, scope);
}

SubmitEditResult ComponentEditSession::submit(std::uint64_t base_revision,
                                              const std::vector<ComponentEditOperation>& operations,
                                              const std::string& author, const std::string& workspace,
                                              const AuthoringScope& scope) {
    // Tested before impl_, so an empty batch gets this message even on a moved-from session.
    if (operations.empty()) {
        SubmitEditResult refused;
        // Hands the caller's own revision back, since nothing was sent that could have changed it.
        // A batch refused at base revision 7 reports revision 7.
        refused.revision = base_revision;
        refused.message = "no component operations";
        return refused;
    }
    // The whole batch goes into one message with one base revision. Three operations at revision 7
    // make one SubmitUsdDiff call carrying three entries in the order of the vector, not three
    // calls.
    v1::UsdOperationDiff diff = detail::diff_envelope(base_revision, author, workspace, scope);
    for (const auto& operation : operations) {
        *diff.add_component_operations() = detail::to_wire(operation);
    }
    // The diff is built even for a moved-from session and then dropped; the null test guards only
    // the send.
    return impl_ ? impl_->submit_diff(diff, scope) : moved_from_session();
}

SubmitEditResult ComponentEditSession::submit(std::uint64_t base_revision, const UsdPropertyEditOperation& operation,
                                              const std::string& author, const std::string& workspace,
                                              const AuthoringScope& scope) {
    // Same envelope and same call as a component batch, but the operation lands in the diff's USD
    // property list, and there is exactly one of it.
    v1::UsdOperationDiff diff = detail::diff_envelope(base_revision, author, workspace, scope);
    *diff.add_usd_property_operations() = detail::to_wire(operation);
    return impl_ ? impl_->submit_diff(diff, scope) : moved_from_session();
}

// Undo and redo share one request type and one server call, and differ only in the kind field. The
// request is not a UsdOperationDiff, so the author, revision and scope values that diff_envelope
// takes for edits are copied by hand here. A new scope field that matters to undo has to be added
// here too.
SubmitEditResult ComponentEditSession::submit_history(std::uint64_t base_revision, bool redo,
                                                      const std::string& author, const std::string& workspace,
                                                      const AuthoringScope& scope) {
    v1::UndoRequest request;
    request.set_author(author);
    request.set_base_revision(base_revision);
    request.set_kind(redo ? v1::UndoRequest::REDO : v1::UndoRequest::UNDO);
    // An empty workspace leaves the field untouched, whereas the scope strings below are assigned
    // even when they are empty.
    if (!workspace.empty()) {
        request.set_workspace(workspace);
    }
    request.set_scene_uri(scope.scene_uri);
    request.set_source_client_id(scope.source_client_id);
    request.set_edit_layer_identifier(scope.edit_layer_identifier);
    if (!impl_) {
        return moved_from_session();
    }
    return impl_->call(request, scope.authorization, "SubmitUndo failed: ", &v1::AuthoringService::Stub::SubmitUndo);
}

namespace {

// A diff sent on a temporary session (the channel itself stays cached).
SubmitEditResult submit_diff(const std::string& endpoint, const v1::UsdOperationDiff& diff,
                             const AuthoringScope& scope) {
    // Kept in a local because it is used twice: to obtain the channel and again by ack_call.
    const detail::NormalizedEndpoint normalized = detail::normalize_endpoint(endpoint);
    // The generated stub holds its own shared reference to the channel, so passing the returned
    // pointer straight in does not leave the stub dangling.
    const auto stub = v1::AuthoringService::NewStub(detail::make_channel(normalized));
    return detail::ack_call(*stub, normalized, diff, scope.authorization, std::nullopt, kSubmitUsdDiffLabel,
                            &v1::AuthoringService::Stub::SubmitUsdDiff);
}

}  // namespace

SubmitEditResult open_authoring_scene(const std::string& endpoint, const std::string& scene_uri,
                                      const std::string& source_client_id, const std::string& workspace,
                                      bool bind_only, bool reload_from_disk, const std::string& authorization) {
    // The temporary session lives until the end of the full expression. The call blocks and
    // returns its result by value, so nothing refers to the session once it is destroyed.
    return ComponentEditSession(endpoint).open_scene(scene_uri, source_client_id, workspace, bind_only,
                                                     reload_from_disk, authorization);
}

SubmitEditResult submit_authoring_history(const std::string& endpoint, std::uint64_t base_revision, bool redo,
                                          const std::string& author, const std::string& workspace,
                                          const AuthoringScope& scope) {
    return ComponentEditSession(endpoint).submit_history(base_revision, redo, author, workspace, scope);
}

SubmitEditResult submit_component_operation(const std::string& endpoint, std::uint64_t base_revision,
                                            const ComponentEditOperation& operation, const std::string& author,
                                            const std::string& workspace, const AuthoringScope& scope) {
    return ComponentEditSession(endpoint).submit(base_revision, operation, author, workspace, scope);
}

SubmitEditResult submit_component_operations(const std::string& endpoint, std::uint64_t base_revision,
                                             const std::vector<ComponentEditOperation>& operations,
                                             const std::string& author, const std::string& workspace,
                                             const AuthoringScope& scope) {
    // The refusal of an empty batch happens inside the session's submit, after the session has
    // been constructed but before anything is sent.
    return ComponentEditSession(endpoint).submit(base_revision, operations, author, workspace, scope);
}

SubmitEditResult submit_usd_property_operation(const std::string& endpoint, std::uint64_t base_revision,
                                               const UsdPropertyEditOperation& operation, const std::string& author,
                                               const std::string& workspace, const AuthoringScope& scope) {
    return ComponentEditSession(endpoint).submit(base_revision, operation, author, workspace, scope);
}

SubmitEditResult submit_asset_operation(const std::string& endpoint, std::uint64_t base_revision,
                                        const AssetEditOperation& operation, const std::string& author,
                                        const std::string& workspace, const AuthoringScope& scope) {
    // The session has no overload for asset operations, so the diff is built here and sent through
    // the file-local submit_diff, which makes its own stub.
    v1::UsdOperationDiff diff = detail::diff_envelope(base_revision, author, workspace, scope);
    *diff.add_asset_operations() = detail::to_wire(operation);
    return submit_diff(endpoint, diff, scope);
}

SubmitEditResult submit_layer_operation(const std::string& endpoint, std::uint64_t base_revision,
                                        const LayerEditOperation& operation, const std::string& author,
                                        const std::string& workspace, const AuthoringScope& scope) {
    v1::UsdOperationDiff diff = detail::diff_envelope(base_revision, author, workspace, scope);
    *diff.add_layer_operations() = detail::to_wire(operation);
    return submit_diff(endpoint, diff, scope);
}

// Unlike the component batch there is no early return for an empty vector: the loop then adds
// nothing and the bare envelope is still sent.
SubmitEditResult submit_prim_operations(const std::string& endpoint, std::uint64_t base_revision,
                                        const std::vector<PrimEditOperation>& operations, const std::string& author,
                                        const std::string& workspace, const AuthoringScope& scope) {
    v1::UsdOperationDiff diff = detail::diff_envelope(base_revision, author, workspace, scope);
    for (const auto& operation : operations) {
        // Takes the diff itself and writes into it, where the other operation kinds get a wire
        // message from to_wire and assign it to a newly added entry.
        append_prim_operation(diff, operation);
    }
    return submit_diff(endpoint, diff, scope);
}

SubmitEditResult submit_prim_operation(const std::string& endpoint, std::uint64_t base_revision,
                                       const PrimEditOperation& operation, const std::string& author,
                                       const std::string& workspace, const AuthoringScope& scope) {
    // One operation is sent as a batch of one, so both forms build the same diff.
    return submit_prim_operations(endpoint, base_revision, std::vector<PrimEditOperation>{operation}, author,
                                  workspace, scope);
}

SubmitEditResult submit_operation_trace(const std::string& endpoint, std::uint64_t base_revision,
                                        const std::vector<std::string>& lines, const std::string& author,
                                        const std::string& workspace, const AuthoringScope& scope) {
    v1::UsdOperationDiff diff = detail::diff_envelope(base_revision, author, workspace, scope);
    for (const auto& line : lines) {
        // Lines are appended unfiltered, so the position of a line in the diff equals its index in
        // the vector.
        diff.add_operation_trace(line);
    }
    return submit_diff(endpoint, diff, scope);
}

SubmitEditResult submit_property_edit_result(const std::string& endpoint, std::uint64_t base_revision,
                                             const PropertyEditRequest& request, const std::string& author,
                                             const std::string& workspace, const AuthoringScope& scope) {
    // A property edit travels as operation trace lines, not as a USD property operation. Its
    // content therefore depends on property_edit_trace_lines, and changes to to_wire do not affect
    // it.
    return submit_operation_trace(endpoint, base_revision, detail::property_edit_trace_lines(request), author,
                                  workspace, scope);
}

bool submit_property_edit(const std::string& endpoint, std::uint64_t base_revision,
                          const PropertyEditRequest& request) {
    // The two empty braces are the workspace and a default-constructed scope, so no scene, client
    // or edit layer is named.
    const SubmitEditResult result =
        submit_property_edit_result(endpoint, base_revision, request, "tovel_edit_client", {}, {});
    // Printed whether or not the edit was accepted, and flushed so that the text is out before the
    // function returns.
    std::cout << result.message << '\n' << std::flush;
    return result.accepted;
}

SubmitEditResult refresh_authoring_asset_dependencies(const std::string& endpoint, const std::string& scene_uri,
                                                      StableAssetId root_asset_id,
                                                      const std::string& source_client_id,
                                                      const std::string& workspace,
                                                      const std::string& authorization,
                                                      const std::string& committed_source_identity) {
    v1::RefreshAssetDependenciesRequest request;
    request.set_scene_uri(scene_uri);
    request.set_source_client_id(source_client_id);
    request.set_workspace(workspace);
    // Calling mutable_root_asset_id creates the submessage, so the field counts as present even
    // when the id's value is zero.
    request.mutable_root_asset_id()->set_value(root_asset_id.value);
    request.set_committed_source_identity(committed_source_identity);
    const detail::NormalizedEndpoint normalized = detail::normalize_endpoint(endpoint);
    const auto stub = v1::AuthoringService::NewStub(detail::make_channel(normalized));
    return detail::ack_call(*stub, normalized, request, authorization, std::nullopt, {},
                            &v1::AuthoringService::Stub::RefreshAssetDependencies);
}

namespace detail {

// Decides from the text of the path alone, without touching the disk, so the file need not exist.
// It is applied to the caller's paths and to those in the server's reply.
bool is_confined_project_path(const std::filesystem::path& path) {
    // On Windows a path can have a root without being absolute, such as a drive letter without a
    // slash or a leading slash without a drive. The second test refuses those as well.
    if (path.is_absolute() || path.has_root_path()) {
        return false;
    }
    // Normalizing first lets harmless parent steps cancel out. "a/../b" becomes "b" and passes,
    // while "a/../../b" becomes "../b" and is refused. In a normalized relative path the parent
    // steps that remain stand at the front.
    const std::filesystem::path normal = path.lexically_normal();
    return std::none_of(normal.begin(), normal.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

}  // namespace detail

PersistWorkspaceFilesResult persist_authoring_workspace_files(
    const std::string& endpoint, const std::string& scene_uri, const std::vector<std::filesystem::path>& paths,
    const std::string& source_client_id, const std::string& workspace, const std::string& authorization,
    const std::string& author, const std::string& summary) {
    PersistWorkspaceFilesResult result;
    v1::PersistWorkspaceFilesRequest request;
    request.set_scene_uri(scene_uri);
    request.set_source_client_id(source_client_id);
    request.set_workspace(workspace);
    request.set_author(author);
    request.set_summary(summary);
    // All paths are checked before the endpoint is used, so one refused path means nothing is
    // sent, even if the paths before it were fine. The message names the first offender as the
    // caller wrote it.
    for (const auto& path : paths) {
        if (!detail::is_confined_project_path(path)) {
            result.message = "Workspace file path is outside the project: " + path.string();
            return result;
        }
        request.add_project_relative_paths(path.lexically_normal().string());
    }

    const detail::NormalizedEndpoint normalized = detail::normalize_endpoint(endpoint);
    const auto stub = v1::AuthoringService::NewStub(detail::make_channel(normalized));
    v1::PersistWorkspaceFilesResponse reply;
    // call_unary supplies the client context, and the lambda only picks the stub method. Request
    // and stub are captured by reference, so both have to outlive the call.
    const grpc::Status status =
        detail::call_unary(normalized, authorization, std::nullopt, reply,
                           [&](grpc::ClientContext* context, v1::PersistWorkspaceFilesResponse* out) {
                               return stub->PersistWorkspaceFiles(context, request, out);
                           });
    // On a failed call the revision and file list stay empty and accepted keeps its default of
    // false.
    if (!status.ok()) {
        result.message = status.error_message();
        return result;
    }
    // Assigned before the loop because the early return inside it must still carry the revision.
    result.skerry_revision = reply.skerry_revision();
    for (const auto& file : reply.files()) {
        const std::filesystem::path path(file.project_relative_path());
        if (!detail::is_confined_project_path(path)) {
            // Drops the entries already copied, so the caller gets the full list or none. accepted
            // is still false at this point, since it is copied only after every path has passed.
            result.files.clear();
            result.message = "Server named a workspace file outside the project: " + file.project_relative_path();
            return result;
        }
        // The path is stored as the server spelled it. Unlike the outgoing paths it is checked but
        // not normalized, so "a/./b" stays "a/./b".
        result.files.push_back({path, file.content_identity()});
    }
    result.accepted = reply.accepted();
    result.message = reply.message();
    return result;
}

RuntimeControlResponse send_runtime_control(const std::string& endpoint, const RuntimeControlRequest& request,
                                            const std::string& authorization) {
    const detail::NormalizedEndpoint normalized = detail::normalize_endpoint(endpoint);
    const auto stub = v1::RuntimeUpdateService::NewStub(detail::make_channel(normalized));
    v1::RuntimeControlResponse reply;
    // Converted once, outside the lambda, so the request is complete before the call begins.
    const v1::RuntimeControlRequest wire = detail::to_wire(request);
    const grpc::Status status =
        detail::call_unary(normalized, authorization, std::nullopt, reply,
                           [&](grpc::ClientContext* context, v1::RuntimeControlResponse* out) {
                               return stub->SendRuntimeControl(context, wire, out);
                           });
    if (status.ok()) {
        return detail::from_wire(reply);
    }
    // No usable reply exists here, so the identifying fields are copied from the request. The
    // caller can match a failure to its request the same way as an answer.
    RuntimeControlResponse failed;
    failed.request_id = request.request_id;
    failed.runtime_id = request.runtime_id;
    failed.runtime_instance_id = request.runtime_instance_id;
    failed.scene_uri = request.scene_uri;
    failed.workspace = request.workspace;
    // A gRPC status may carry an error code with no text; the fixed sentence keeps the message
    // from being blank.
    failed.message = status.error_message().empty() ? "runtime control request failed" : status.error_message();
    return failed;
}

std::vector<RuntimeDescriptor> list_runtimes(const std::string& endpoint, const std::string& scene_uri,
                                             const std::string& workspace, const std::string& authorization) {
    v1::ListRuntimesRequest request;
    request.set_scene_uri(scene_uri);
    request.set_workspace(workspace);
    const detail::NormalizedEndpoint normalized = detail::normalize_endpoint(endpoint);
    const auto stub = v1::RuntimeUpdateService::NewStub(detail::make_channel(normalized));
    v1::ListRuntimesResponse reply;
    const grpc::Status status =
        detail::call_unary(normalized, authorization, std::nullopt, reply,
                           [&](grpc::ClientContext* context, v1::ListRuntimesResponse* out) {
                               return stub->ListRuntimes(context, request, out);
                           });
    std::vector<RuntimeDescriptor> runtimes;
    // The status is dropped, so an empty list stands both for a failed call and for a reply that
    // names no runtimes.
    if (!status.ok()) {
        return runtimes;
    }
    for (const auto& runtime : reply.runtimes()) {
        // The values follow the member order of RuntimeDescriptor. All four are strings, so
        // swapping two of them would still compile.
        runtimes.push_back(
            {runtime.runtime_id(), runtime.runtime_instance_id(), runtime.scene_uri(), runtime.workspace()});
    }
    return runtimes;
}

}  // namespace tovel::transport
