#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovel::runtime {

// One GET (or, with a body, one POST of JSON) of the native clients.
struct NativeHttpRequest {
    std::string url;
    std::optional<std::string> json_body;  // sent as POST with Content-Type application/json
    std::vector<std::string> headers;  // "Name: value"
    // Bodies beyond this end the request as `too_large`: a JSON answer is
    // capped at 4 MiB, content, range and capsule bodies at 1 GiB.
    std::uint64_t body_limit = 0;
    // An idle limit, not a cap on the whole transfer: connecting may take
    // this long, and the transfer ends once nothing arrives for this long,
    // so a large body that keeps flowing is never cut off by it.
    long idle_timeout_ms = 12'000;
    // The whole transfer, bounded by the fetch's own deadline.
    long total_timeout_ms = 120'000;
};

// The libcurl limits a request runs under.
struct NativeCurlTimeouts {
    long connect_timeout_ms = 0;
    long low_speed_limit = 0;   // bytes per second
    long low_speed_time_s = 0;  // seconds below that speed that end the transfer
    long total_timeout_ms = 0;  // never 0, which libcurl reads as "no limit"
};
[[nodiscard]] NativeCurlTimeouts native_curl_timeouts(const NativeHttpRequest& request);

struct NativeHttpResponse {
    bool transport_error = false;  // no complete answer (connection, timeout, size cap)
    bool too_large = false;        // the body passed the request's limit: never retried
    long status = 0;               // 0 when no HTTP response arrived
    std::string content_type;
    std::vector<std::uint8_t> body;
};

inline constexpr std::uint64_t kNativeJsonBodyLimit = 4ull << 20;
inline constexpr std::uint64_t kNativeContentBodyLimit = 1ull << 30;

// The process's HTTP session: a few worker threads, each with its own curl
// handle so connections are reused. Redirects are never followed, so a
// request carrying a token cannot be bounced to another origin. The
// completion runs on a worker thread, once per request.
void send_native_http_request(NativeHttpRequest request, std::function<void(NativeHttpResponse)> completion);

}  // namespace tovel::runtime
