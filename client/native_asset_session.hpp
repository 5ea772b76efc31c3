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

// An empty token means no Authorization header is ever sent.
void set_native_asset_bearer_token(std::string token);
// True when the scope differs from the one it replaced (the counting window
// of the content cache starts again then).
bool set_native_asset_request_scope(VornRequestScope scope);

// Called after a setter replaced the scope with a different one, with the
// mutex already released: the content client closes its counting window
// there. One listener per process; installing again replaces it.
void set_native_asset_scope_change_listener(std::function<void()> listener);

[[nodiscard]] std::string native_asset_bearer_token();
[[nodiscard]] VornRequestScope native_asset_request_scope();

}  // namespace tovel::runtime
