#pragma once

#include <string>
#include <string_view>

namespace tovel::client {

// The account a server's session token is filed under: scheme://host[:port]
// of the server URL, with "grpcs" read as "https", "grpc" as "http" and a
// missing scheme as "https"; path, query, fragment and user information are
// dropped, and case is kept as written. An empty server stands for
// `default_server`. A text without a host (it does not parse as a URL, or
// names no host) is its own account.
//
// So "grpcs://Host:443/x?y" and "https://Host:443" share one account, while
// "https://Host:443" and "https://Host" do not.
[[nodiscard]] std::string vorn_keychain_account(std::string_view server, std::string_view default_server);

}  // namespace tovel::client
