#pragma once

// Internals shared by the cooked-asset and range fetches.

#include "client/server_urls.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tovel::runtime {

// An absolute http(s) URL with a host, as the session can send it.
[[nodiscard]] bool native_url_parses(const std::string& url);
// What is left of a fetch's 120-second deadline, in milliseconds (at least
// 1): the bound on one attempt's whole transfer.
[[nodiscard]] long native_fetch_time_left_ms(std::chrono::steady_clock::time_point start);

struct NativeAuthState {
    std::string token;
    std::string token_base;  // the HTTP base the token was issued for; empty: unbound
    tovel::VornRequestScope scope;
};
// The "Authorization" header when the token may go with the request, else
// none: the request's URL must be on the base's origin and, for a token kept
// with its server, on that server's origin too.
[[nodiscard]] std::vector<std::string> authorization_headers(const NativeAuthState& auth, const std::string& base,
                                                             const std::string& url);

// Copies of the token and the scope, taken together under the session's mutex.
[[nodiscard]] NativeAuthState native_auth_state();
[[nodiscard]] tovel::VornRequestScope native_current_scope();
// Hooks the content cache's counting window to the session's scope changes;
// every fetcher factory calls it, the first call installs the listener.
void listen_for_scope_changes();

}  // namespace tovel::runtime
