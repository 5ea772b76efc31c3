/*
 * Checks a gRPC call's bearer token, resolves the scene it names, and fills in the
 * acknowledgements that accept or refuse a change. `admit_scene_call` runs the token check itself,
 * so its callers need no separate one.
 */
#include "server/grpc_call_support.hpp"

namespace tovel::server {

grpc::Status check_authorized(const ServerState& state, const grpc::ServerContext& context) {
    if (!state.auth.enabled()) return grpc::Status::OK;
    const auto& metadata = context.client_metadata();
    const auto range = metadata.equal_range("authorization");
    // Metadata may repeat a key; one allowed entry is enough. The value is passed with its length
    // because it need not end in a null.
    for (auto entry = range.first; entry != range.second; ++entry) {
        if (state.auth.allows(std::string_view(entry->second.data(), entry->second.size()))) return grpc::Status::OK;
    }
    return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "login_required: sign in to this project server");
}

std::optional<SceneScope> admit_scene_call(const ServerState& state, const grpc::ServerContext& context,
                                           const std::string& scene_uri, const std::string& workspace,
                                           grpc::Status& status) {
    // The token comes before the lookup, so a caller without one gets the same answer whether or
    // not the scene exists.
    status = check_authorized(state, context);
    if (!status.ok()) return std::nullopt;
    try {
        return state.catalog.resolve(scene_uri, workspace);
    } catch (const ScopeNotFound& error) {
        status = grpc::Status(grpc::StatusCode::NOT_FOUND, error.what());
        return std::nullopt;
    }
}

void refuse(protocol::v1::RuntimeAck& ack, std::string message, std::uint64_t revision) {
    ack.set_accepted(false);
    ack.set_message(std::move(message));
    ack.set_revision(revision);
}

void accept(protocol::v1::RuntimeAck& ack, std::string message, std::uint64_t revision) {
    ack.set_accepted(true);
    ack.set_message(std::move(message));
    ack.set_revision(revision);
}

}  // namespace tovel::server
