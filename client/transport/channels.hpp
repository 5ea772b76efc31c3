#pragma once

// The process-wide side of the project-server transport: the bearer token every
// call may carry and the cache of one gRPC channel per endpoint. The calls
// themselves are in runtime_update_stream.hpp, tool_state.hpp and
// authoring_calls.hpp; they all share what is set up here.
//
// The token only ever travels over TLS or to a loopback address (127.0.0.0/8,
// ::1, localhost). A call that would carry it over a plain connection to any
// other host is not made and fails as unauthenticated, so a mistyped endpoint
// cannot leak a session in clear text.

#include <cstdint>
#include <string>
#include <vector>

namespace tovel::transport {

// A prim the server created while applying a request.
struct CreatedPrimIdentity {
    std::string entity_path;
    std::uint64_t entity_id = 0;  // the stable entity id the server assigned

    friend bool operator==(const CreatedPrimIdentity&, const CreatedPrimIdentity&) = default;
};

// The result of every unary edit, tool and preview call. A transport failure is
// `accepted` false, `revision` 0 and the gRPC error message; a refusal by the
// server carries the server's own message and revision.
struct SubmitEditResult {
    bool accepted = false;
    std::uint64_t revision = 0;
    std::string message;
    std::vector<CreatedPrimIdentity> created_prims;  // in the server's order
};

// Replaces the process-wide token; an empty string clears it. Calls that pass
// no authorization of their own use this one.
void set_authorization_bearer_token(std::string token);

// Drops every cached channel and clears the token. Later calls still work:
// they build new channels.
void shutdown_live_update_client();

}  // namespace tovel::transport
