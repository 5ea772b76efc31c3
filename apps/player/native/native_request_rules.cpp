/*
 * Holds the rules the fetches apply around a request: which URLs can be sent, when a token may
 * travel with one, how long to wait before asking again and how much of the deadline is left. URLs
 * are taken apart by libcurl's own parser. The token rule combines a same-origin test with a
 * demand for https or a loopback host, and the header builder applies it to the request's base
 * and, when the token is bound to a server, to that server as well.
 */
#include "apps/player/native/native_asset_client.hpp"
#include "apps/player/native/native_request_support.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tovel::runtime {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Accepts "localhost", "::1" with or without brackets, and four decimal parts starting with 127. A
// name that merely begins like a loopback address fails on its first part that is not a number up
// to 255.
bool is_loopback_host(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (equals_ignoring_case(host, "localhost") || host == "::1") return true;
    // 127.0.0.0/8 written as a dotted quad.
    int parts = 0;
    std::size_t start = 0;
    // Running up to and including the size makes a trailing dot yield an empty last part, which is
    // refused; an empty host fails the same way.
    while (start <= host.size()) {
        const auto dot = host.find('.', start);
        const auto part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The length and digit tests come before std::stoi, which would throw on text without
        // digits or on a number too large for an int.
        if (part.empty() || part.size() > 3 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            std::stoi(part) > 255) {
            return false;
        }
        if (parts == 0 && part != "127") return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

struct UrlParts {
    std::string scheme;
    std::string host;
};

std::optional<UrlParts> url_parts(const std::string& url) {
    if (url.empty()) return std::nullopt;
    CURLU* handle = curl_url();
    if (handle == nullptr) return std::nullopt;
    std::optional<UrlParts> parts;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            // The strings are copied here because libcurl owns the buffers freed below; curl_free
            // accepts null, so a failed second read needs no extra branch.
            parts = UrlParts{scheme, host};
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(handle);
    return parts;
}

}  // namespace

bool native_url_parses(const std::string& url) {
    const auto parts = url_parts(url);
    return parts && (parts->scheme == "http" || parts->scheme == "https") && !parts->host.empty();
}

bool native_request_may_carry_token(const std::string& base, const std::string& url) {
    if (!tovel::vorn_request_url_is_same_origin(base, url)) return false;
    // The URL may be relative, so it is made absolute before its scheme and host are read.
    const auto parts = url_parts(tovel::vorn_absolute_request_url(base, url));
    if (!parts) return false;
    return parts->scheme == "https" || is_loopback_host(parts->host);
}

// Doubles the server's wait with each attempt, up to six doublings, within 40 to 5000 ms. A wait
// of 100 gives 100, 200, 400 and so on; at attempt 6 it would be 6400 and becomes 5000. A wait of
// 0 gives 40.
std::chrono::milliseconds processing_retry_delay(std::uint64_t retry_after_ms, std::uint32_t processing_attempt) {
    const unsigned shift = std::min<std::uint32_t>(processing_attempt, 6);
    // A huge retryAfterMs would overflow the shift; anything past the cap is
    // the cap anyway.
    const std::uint64_t delay = retry_after_ms > (5000ull << 1) ? 5000 : retry_after_ms << shift;
    return std::chrono::milliseconds(std::clamp<std::uint64_t>(delay, 40, 5000));
}

// Takes the first "usage=" item of the query as written, without percent-decoding; no query, no
// such item or an empty value all mean "color".
std::string texture_usage_from_path(const std::string& path) {
    const auto question = path.find('?');
    if (question == std::string::npos) return "color";
    std::string_view query = std::string_view(path).substr(question + 1);
    while (true) {
        const auto amp = query.find('&');
        const auto item = query.substr(0, amp);
        if (item.starts_with("usage=")) {
            const auto value = item.substr(6);
            return value.empty() ? std::string("color") : std::string(value);
        }
        if (amp == std::string_view::npos) return "color";
        query.remove_prefix(amp + 1);
    }
}

bool native_switch_on(const char* value) {
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0 && std::strcmp(value, "false") != 0 &&
           std::strcmp(value, "FALSE") != 0;
}

// The lower clamp keeps an expired deadline from yielding 0, which libcurl would read as no limit.
// Thirty seconds after the start the result is about 90000.
long native_fetch_time_left_ms(std::chrono::steady_clock::time_point start) {
    const auto left = start + std::chrono::seconds(120) - std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    return static_cast<long>(std::clamp<std::int64_t>(ms, 1, 120'000));
}

std::vector<std::string> authorization_headers(const NativeAuthState& auth, const std::string& base,
                                               const std::string& url) {
    // A failed check yields an empty list, not an error: the request still goes out, just without
    // the token.
    if (auth.token.empty() || !native_request_may_carry_token(base, url)) return {};
    if (!auth.token_base.empty() && !native_request_may_carry_token(auth.token_base, url)) return {};
    return {"Authorization: Bearer " + auth.token};
}

std::string content_base_url_for_authoring_address(const std::string& address) {
    return tovel::vorn_http_base_url(address);
}
std::string absolute_content_url_for_authoring_address(const std::string& address, const std::string& url) {
    return tovel::vorn_absolute_request_url(address, url);
}
std::string scoped_content_url_for_authoring_address(const std::string& address, const std::string& url,
                                                     const tovel::VornRequestScope& scope) {
    return tovel::vorn_scoped_api_url(address, url, scope);
}

}  // namespace tovel::runtime
