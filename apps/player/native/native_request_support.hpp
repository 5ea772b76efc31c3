#pragma once

// Internals shared by the cooked-asset and range fetches.

#include "client/server_urls.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tovel::runtime {

// An absolute http(s) URL with a host, as the session can send it.
[[nodiscard]] bool native_url_parses(const std::string& url);
// The "Authorization" header when the token may go with the request, else none.
[[nodiscard]] std::vector<std::string> authorization_headers(const std::string& token, const std::string& base,
                                                             const std::string& url);

struct NativeAuthState {
    std::string token;
    tovel::VornRequestScope scope;
};
// Copies of the token and the scope, taken under the client's mutex.
[[nodiscard]] NativeAuthState native_auth_state();
[[nodiscard]] tovel::VornRequestScope native_current_scope();
// Hooks the content cache's counting window to the session's scope changes;
// every fetcher factory calls it, the first call installs the listener.
void listen_for_scope_changes();

}  // namespace tovel::runtime
