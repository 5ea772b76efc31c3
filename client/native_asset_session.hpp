#pragma once

// The bearer token and request scope that every native content request of a
// runtime carries. The renderer replaces them (start-up, sign-in, connect);
// the content fetchers copy them when a fetch starts.
//
// One mutex guards both values and is held only to copy or replace them. The
// renderer calls the setters while it holds its own state mutex, so this
// mutex always comes second and no code may call into the renderer with it
// held.

#include "client/server_urls.hpp"

#include <functional>
#include <string>

namespace tovel {

// Whether two scopes are byte for byte the same in all four fields.
[[nodiscard]] bool same_scope(const VornRequestScope& a, const VornRequestScope& b);

}  // namespace tovel

namespace tovel::runtime {

// An empty token means no Authorization header is ever sent. `issued_for` is
// the address of the server the token belongs to (any form
// vorn_http_base_url takes); a token kept with an address goes only to
// requests for that address's origin, so a switch that replaces the address
// and the token one after the other can never pair one server's address with
// the other's token. An empty `issued_for` binds the token to no origin
// (hosts that only ever talk to one server).
void set_native_asset_bearer_token(std::string token, std::string issued_for = {});
// True when the scope differs from the one it replaced (the counting window
// of the content cache starts again then).
bool set_native_asset_request_scope(VornRequestScope scope);

// Called after a setter replaced the scope with a different one, with the
// mutex already released: the content client closes its counting window
// there. One listener per process; installing again replaces it.
void set_native_asset_scope_change_listener(std::function<void()> listener);

[[nodiscard]] std::string native_asset_bearer_token();

// The token, the HTTP base it was issued for (empty: unbound) and the scope,
// copied together under the mutex.
struct NativeAssetSessionSnapshot {
    std::string token;
    std::string token_base;
    VornRequestScope scope;
};
[[nodiscard]] NativeAssetSessionSnapshot native_asset_session_snapshot();
[[nodiscard]] VornRequestScope native_asset_request_scope();

}  // namespace tovel::runtime
