#pragma once

#include <string>

namespace tovel {

// The scope of the current connection; each non-empty field becomes a query
// item of scoped API requests: "p", "s", "w", "clientId".
struct VornRequestScope {
    std::string project_id{};
    std::string scene_uri{};
    std::string workspace{};
    std::string client_id{};
};

// The HTTP(S) base URL of a server address: "grpcs://" and "https://" give
// https, "grpc://", "http://" and a bare host give http; the path is dropped.
// Empty when no host is left.
[[nodiscard]] std::string vorn_http_base_url(std::string address);

// An absolute http(s) URL unchanged; a path starting with "/" joined to the
// base URL; anything else empty.
[[nodiscard]] std::string vorn_absolute_request_url(const std::string& address, const std::string& url);

// Whether the request goes to the server's own origin (scheme, host and port
// as written, compared without regard to ASCII case). The bearer token is
// only ever sent when this holds.
[[nodiscard]] bool vorn_request_url_is_same_origin(const std::string& address, const std::string& url);

// The absolute request URL with the scope's query items appended, for paths
// under "/api/" on the server's own origin; other URLs unchanged.
[[nodiscard]] std::string vorn_scoped_api_url(const std::string& address, const std::string& url,
                                              const VornRequestScope& scope);

}  // namespace tovel
