#pragma once

// Helpers every gRPC service of the server uses: the bearer check, scope
// resolution as a status, refusals, and draining a stream's queue.

#include "protocol/tovel_runtime.pb.h"
#include "server/server_state.hpp"
#include "server/stream_queue.hpp"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <deque>
#include <optional>
#include <string>

namespace tovel::server {

// OK, or UNAUTHENTICATED when a token is required and the call lacks it.
[[nodiscard]] grpc::Status check_authorized(const ServerState& state, const grpc::ServerContext& context);

// The first step of every call that names a scene: the bearer check, then
// the scope. None with UNAUTHENTICATED or NOT_FOUND "project not found: <uri>"
// in `status`.
[[nodiscard]] std::optional<SceneScope> admit_scene_call(const ServerState& state, const grpc::ServerContext& context,
                                                         const std::string& scene_uri, const std::string& workspace,
                                                         grpc::Status& status);

void refuse(protocol::v1::RuntimeAck& ack, std::string message, std::uint64_t revision);
void accept(protocol::v1::RuntimeAck& ack, std::string message, std::uint64_t revision);

// Writes the queue's messages until the client goes, the queue is overrun
// (RESOURCE_EXHAUSTED) or closed (UNAVAILABLE: the server is stopping).
template <class Message>
grpc::Status drain_stream(grpc::ServerContext& context, grpc::ServerWriter<Message>& writer,
                          StreamQueue<Message>& queue) {
    std::deque<typename StreamQueue<Message>::Item> items;
    // The stream's headers go out at once, while the call is fresh. A first
    // message written only after the handler has waited (a watcher that
    // joined a quiet scene) can otherwise stall in the library unsent, with
    // the peer hearing nothing for as long as the stream lives.
    writer.SendInitialMetadata();
    while (true) {
        switch (queue.pop_all(items, std::chrono::milliseconds(200))) {
        case StreamQueue<Message>::Wait::item:
            // A burst goes out with one flush: every message but the last is buffered.
            while (!items.empty()) {
                const bool last = items.size() == 1;
                const grpc::WriteOptions options = last ? grpc::WriteOptions() : grpc::WriteOptions().set_buffer_hint();
                if (!writer.Write(*items.front(), options)) {
                    return grpc::Status(grpc::StatusCode::CANCELLED, "stream closed by the client");
                }
                items.pop_front();
            }
            break;
        case StreamQueue<Message>::Wait::idle:
            // The synchronous API has no wake-up for a client that went away.
            if (context.IsCancelled()) return grpc::Status(grpc::StatusCode::CANCELLED, "stream closed by the client");
            break;
        case StreamQueue<Message>::Wait::overrun:
            return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED,
                                "stream fell behind; reconnect for a fresh snapshot");
        case StreamQueue<Message>::Wait::closed:
            return grpc::Status(grpc::StatusCode::UNAVAILABLE, "server is stopping");
        }
    }
}

}  // namespace tovel::server
