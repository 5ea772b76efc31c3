/*
 * Turns server addresses and request URLs into absolute HTTP URLs and adds the caller's scope to
 * API requests as query items. A URL is first made absolute against the server's base, then
 * compared by origin, and only same-origin paths under /api/ receive the scope keys they lack.
 */
#include "client/server_urls.hpp"

#include "client/content_key.hpp"
#include "libs/base/url_text.hpp"

#include <set>
#include <string_view>
#include <utility>

namespace tovel {
namespace {

std::string origin_for_url(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    const auto end = url.find_first_of("/?#", scheme + 3);
    return ascii_lower(url.substr(0, end));
}

// Inserts before any fragment: "/api/x?a=1#f" with p=7 becomes "/api/x?a=1&p=7#f". An empty value
// adds nothing.
void append_query_item(std::string& url, std::string_view key, std::string_view value) {
    if (value.empty()) return;
    const auto hash = url.find('#');
    const std::size_t at = hash == std::string::npos ? url.size() : hash;
    const auto question = url.find('?');
    std::string separator = "?";
    // A '?' behind the '#' belongs to the fragment and does not start a query.
    if (question != std::string::npos && question < at) {
        separator = at > 0 && (url[at - 1] == '?' || url[at - 1] == '&') ? "" : "&";
    }
    url.insert(at, separator + std::string(key) + "=" + url_encode(value));
}

std::string_view path_of(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return url.substr(0, url.find_first_of("?#"));
    const auto slash = url.find('/', scheme + 3);
    if (slash == std::string_view::npos) return "/";
    const auto rest = url.substr(slash);
    return rest.substr(0, rest.find_first_of("?#"));
}

// Returns owned copies, so the set stays valid while the caller later edits the URL. Keys without
// '=' count too: "?a=1&b" gives a and b.
std::set<std::string, std::less<>> query_keys(std::string_view url) {
    std::set<std::string, std::less<>> keys;
    const auto question = url.find('?');
    if (question == std::string_view::npos) return keys;
    std::string_view query = url.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (true) {
        const auto amp = query.find('&');
        const auto item = query.substr(0, amp);
        keys.emplace(item.substr(0, item.find('=')));
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return keys;
}

}  // namespace

std::string vorn_http_base_url(std::string address) {
    static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
        {"grpcs://", "https"}, {"https://", "https"}, {"grpc://", "http"}, {"http://", "http"}};
    std::string_view scheme = "http";
    std::string_view rest = address;
    for (const auto& [prefix, mapped] : kPrefixes) {
        if (rest.starts_with(prefix)) {
            scheme = mapped;
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    rest = rest.substr(0, rest.find('/'));
    if (rest.empty()) return {};
    return std::string(scheme) + "://" + std::string(rest);
}

std::string vorn_absolute_request_url(const std::string& address, const std::string& url) {
    if (url.starts_with("http://") || url.starts_with("https://")) return url;
    if (url.starts_with("/")) return vorn_http_base_url(address) + url;
    // A relative URL without a leading slash cannot be resolved here; callers must handle the
    // empty result.
    return {};
}

bool vorn_request_url_is_same_origin(const std::string& address, const std::string& url) {
    const auto absolute = vorn_absolute_request_url(address, url);
    const auto base = vorn_http_base_url(address);
    if (absolute.empty() || base.empty()) return false;
    return origin_for_url(absolute) == origin_for_url(base);
}

std::string vorn_scoped_api_url(const std::string& address, const std::string& url, const VornRequestScope& scope) {
    std::string result = vorn_absolute_request_url(address, url);
    // URLs of another origin are returned unchanged, so scope values are not sent to other hosts.
    if (result.empty() || !vorn_request_url_is_same_origin(address, result)) return result;
    if (!path_of(result).starts_with("/api/")) return result;
    const auto keys = query_keys(result);
    auto absent = [&](std::initializer_list<std::string_view> names) {
        for (auto name : names) {
            if (keys.contains(name)) return false;
        }
        return true;
    };
    // Any alias already present, even with an empty value, blocks the short key, so the URL's own
    // choice wins over the scope.
    if (absent({"projectRoot", "projectId", "p"})) append_query_item(result, "p", scope.project_id);
    if (absent({"scene", "s"})) append_query_item(result, "s", scope.scene_uri);
    if (absent({"workspace", "ws", "w"})) append_query_item(result, "w", scope.workspace);
    if (absent({"clientId"})) append_query_item(result, "clientId", scope.client_id);
    return result;
}

}  // namespace tovel
