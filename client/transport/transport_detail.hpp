#pragma once

// Internals shared by the transport's source files (and reachable by its
// tests). Nothing outside client/transport includes this header.

#include "client/transport/channels.hpp"
#include "client/transport/edit_operations.hpp"
#include "client/transport/runtime_control.hpp"
#include "protocol/tovel_runtime.pb.h"

#include <grpcpp/grpcpp.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::transport::detail {

// 128 MiB both ways: a whole cooked scene arrives as one message.
inline constexpr int kMaxMessageBytes = 134217728;

struct NormalizedEndpoint {
    std::string target;  // host and port as gRPC expects them; no scheme, no path
    bool tls = false;

    friend bool operator==(const NormalizedEndpoint&, const NormalizedEndpoint&) = default;
};

// Exact, case-sensitive byte prefix test.
[[nodiscard]] bool starts_with(std::string_view text, std::string_view prefix);

// "grpcs://" and "https://" mean TLS, "grpc://" and "http://" plain, in any
// letter case; no scheme is plain. Any path is dropped and a missing port
// becomes 443 (TLS) or 50051 (plain). Never fails: a malformed endpoint becomes
// whatever target this yields, and the failure shows up on the call.
[[nodiscard]] NormalizedEndpoint normalize_endpoint(std::string_view endpoint);

// "tls:" or "plain:" followed by the target.
[[nodiscard]] std::string channel_key(const NormalizedEndpoint& endpoint);

// True for localhost, any 127.x.y.z address and ::1, with or without a port.
[[nodiscard]] bool is_loopback_target(std::string_view target);

// Whether a bearer token may be sent to the endpoint: TLS or loopback only.
[[nodiscard]] bool may_carry_token(const NormalizedEndpoint& endpoint);

// The shared channel of the endpoint, created on first use and connecting at
// once. Never fails: trouble shows up on calls.
[[nodiscard]] std::shared_ptr<grpc::Channel> make_channel(const NormalizedEndpoint& endpoint);
[[nodiscard]] std::shared_ptr<grpc::Channel> make_channel(std::string_view endpoint);

// Asks the channel to connect and waits until it is ready; false when
// `timeout_ms` (at least 1) passes first, or as soon as `cancelled` (looked
// at every few milliseconds when given) turns true: a stream being stopped
// must not sit out the connect timeout of an address that never answers.
[[nodiscard]] bool wait_until_connected(grpc::Channel& channel, std::int64_t timeout_ms,
                                        const std::function<bool()>& cancelled = {});

// Forgets the endpoint's cached channel only if the cache still holds `channel`
// itself, so a caller with a stale handle cannot drop a fresh replacement.
void invalidate_cached_channel(std::string_view endpoint, const std::shared_ptr<grpc::Channel>& channel);

// Adds at most one "authorization" entry: the per-call value when it is not
// empty, else the process-wide token, else nothing. When a token would go over
// a plain connection to a host that is not loopback, nothing is added and the
// answer is an UNAUTHENTICATED status: the call must not be made. Otherwise OK.
[[nodiscard]] grpc::Status apply_authorization(grpc::ClientContext& context, std::string_view authorization,
                                               const NormalizedEndpoint& endpoint);

// TOVEL_RUNTIME_LOGS set, not empty and not exactly "0"; read once per process.
[[nodiscard]] bool runtime_stream_logs();
// The rule above for one value of the variable (null when unset).
[[nodiscard]] bool runtime_logs_switch_on(const char* value);

[[nodiscard]] SubmitEditResult submit_result_from_ack(const protocol::v1::RuntimeAck& reply);

// The end of the common unary recipe: on a failed status one line
// "<label><message>" on standard error (when the label is not empty) and a
// failed result; otherwise the reply.
[[nodiscard]] SubmitEditResult finish_ack_call(const grpc::Status& status, const protocol::v1::RuntimeAck& reply,
                                               std::string_view error_label);

// Makes one unary call by the common recipe: a fresh context with the optional
// deadline and the authorization applied, then `invoke(context, reply)`. A
// withheld token answers its UNAUTHENTICATED status without calling.
template <class Reply, class Invoke>
grpc::Status call_unary(const NormalizedEndpoint& endpoint, std::string_view authorization,
                        std::optional<std::chrono::system_clock::duration> deadline, Reply& reply, Invoke&& invoke) {
    grpc::ClientContext context;
    if (deadline) {
        context.set_deadline(std::chrono::system_clock::now() + *deadline);
    }
    if (grpc::Status refused = apply_authorization(context, authorization, endpoint); !refused.ok()) {
        return refused;
    }
    return invoke(&context, &reply);
}

// One call answered by a RuntimeAck, by the whole common recipe: `method` is
// the stub's member for the call.
template <class Stub, class Request, class Method>
SubmitEditResult ack_call(Stub& stub, const NormalizedEndpoint& endpoint, const Request& request,
                          std::string_view authorization, std::optional<std::chrono::system_clock::duration> deadline,
                          std::string_view error_label, Method method) {
    protocol::v1::RuntimeAck reply;
    const grpc::Status status =
        call_unary(endpoint, authorization, deadline, reply,
                   [&](grpc::ClientContext* context, protocol::v1::RuntimeAck* out) {
                       return (stub.*method)(context, request, out);
                   });
    return finish_ack_call(status, reply, error_label);
}

// --- edit records to wire operations and back ---

[[nodiscard]] protocol::v1::ComponentOperation to_wire(const ComponentEditOperation& operation);
[[nodiscard]] protocol::v1::UsdPropertyOperation to_wire(const UsdPropertyEditOperation& operation);
[[nodiscard]] protocol::v1::AssetOperation to_wire(const AssetEditOperation& operation);
[[nodiscard]] protocol::v1::LayerOperation to_wire(const LayerEditOperation& operation);
[[nodiscard]] protocol::v1::PrimOperation to_wire(const PrimEditOperation& operation);
// Starts from a default record; the initial transforms are never read back.
[[nodiscard]] PrimEditOperation from_wire(const protocol::v1::PrimOperation& operation);

// Copies the scope's scene, client and edit layer into the diff, each only when
// it is not empty.
void set_authoring_scope_if_requested(protocol::v1::UsdOperationDiff& diff, const AuthoringScope& scope);

// Author, base revision, the workspace when not empty and the requested scope;
// no operations yet.
[[nodiscard]] protocol::v1::UsdOperationDiff diff_envelope(std::uint64_t base_revision, const std::string& author,
                                                           const std::string& workspace, const AuthoringScope& scope);

// Three numbers as a default-formatted output stream writes them, joined by ",".
[[nodiscard]] std::string float3_string(const std::array<float, 3>& values);

// name=, translate=, color= and size= lines, in that order.
[[nodiscard]] std::vector<std::string> property_edit_trace_lines(const PropertyEditRequest& request);

// --- runtime control records to wire messages and back ---

[[nodiscard]] protocol::v1::RuntimeControlRequest to_wire(const RuntimeControlRequest& request);
[[nodiscard]] RuntimeControlRequest from_wire(const protocol::v1::RuntimeControlRequest& request);
[[nodiscard]] protocol::v1::RuntimeControlResponse to_wire(const RuntimeControlResponse& response);
[[nodiscard]] RuntimeControlResponse from_wire(const protocol::v1::RuntimeControlResponse& response);

// --- workspace files ---

// A path the project may name: relative, and still inside the project root
// once lexically normal (no ".." element left).
[[nodiscard]] bool is_confined_project_path(const std::filesystem::path& path);

}  // namespace tovel::transport::detail
