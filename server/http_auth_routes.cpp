#include "server/http_reply.hpp"
#include "server/http_routes.hpp"
#include "server/server_options.hpp"

#include "libs/base/url_text.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace tovel::server {
namespace {

constexpr const char* kStartPath = "/auth/native/start";
constexpr std::size_t kStateLimit = 256;

// Only a waiting program on this machine may receive a token: the callback
// must be http://127.0.0.1:<port>/ or http://[::1]:<port>/ and nothing more.
std::optional<std::string> loopback_callback(const std::string& callback) {
    for (const std::string_view prefix : {"http://127.0.0.1:", "http://[::1]:"}) {
        if (!callback.starts_with(prefix)) continue;
        std::string_view rest = std::string_view(callback).substr(prefix.size());
        if (rest.ends_with("/")) rest.remove_suffix(1);
        if (rest.empty() || rest.size() > 5 ||
            !std::all_of(rest.begin(), rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            return std::nullopt;
        }
        const int port = std::stoi(std::string(rest));
        if (port < 1 || port > 65535) return std::nullopt;
        return std::string(prefix) + std::to_string(port) + "/";
    }
    return std::nullopt;
}

// The state is echoed into a URL and a page, so it is held to URL-safe text.
bool usable_state(const std::string& state) {
    return !state.empty() && state.size() <= kStateLimit && std::all_of(state.begin(), state.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

void redirect_with_token(httplib::Response& response, const std::string& callback, const std::string& token,
                         const std::string& state) {
    response.status = 302;
    response.set_header("Location", callback + "?token=" + url_encode(token) + "&state=" + url_encode(state));
    response.set_header("Cache-Control", "no-store");
    response.set_content("", "text/plain");
}

void page(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in to Vorn</title></head>"
                         "<body>" + body + "</body></html>",
                         "text/html; charset=utf-8");
}

// Reads callback and state from the request; writes the refusal when either is unusable.
bool read_sign_in(const httplib::Request& request, httplib::Response& response, std::string& callback,
                  std::string& state) {
    const auto checked = loopback_callback(request.get_param_value("callback"));
    state = request.get_param_value("state");
    if (!checked) {
        reply_failure(response, 400, "bad_request", "the sign-in callback must be a loopback address of this machine");
        return false;
    }
    if (!usable_state(state)) {
        reply_failure(response, 400, "bad_request", "the sign-in state is missing or malformed");
        return false;
    }
    callback = *checked;
    return true;
}

}  // namespace

bool is_open_auth_path(std::string_view path) { return path == kStartPath; }

bool is_sign_in_attempt(std::string_view method, std::string_view path) {
    return method == "POST" && path == kStartPath;
}

void register_auth_routes(httplib::Server& http, ServerState& state) {
    http.Get(kStartPath, [&state](const httplib::Request& request, httplib::Response& response) {
        std::string callback;
        std::string sign_in_state;
        if (!read_sign_in(request, response, callback, sign_in_state)) return;
        // Without a token file nothing is checked, and the runtime needs no token.
        if (!state.auth.enabled()) {
            redirect_with_token(response, callback, "local", sign_in_state);
            return;
        }
        page(response, 200,
             "<h1>Sign in to Vorn</h1><p>Enter this project server's access token.</p>"
             "<form method=\"post\" action=\"" + std::string(kStartPath) + "\">"
             "<input type=\"hidden\" name=\"callback\" value=\"" + callback + "\">"
             "<input type=\"hidden\" name=\"state\" value=\"" + sign_in_state + "\">"
             "<input type=\"password\" name=\"token\" autocomplete=\"current-password\">"
             "<button type=\"submit\">Sign in</button></form>");
    });
    http.Post(kStartPath, [&state](const httplib::Request& request, httplib::Response& response) {
        std::string callback;
        std::string sign_in_state;
        if (!read_sign_in(request, response, callback, sign_in_state)) return;
        const std::string token = request.get_param_value("token");
        if (state.auth.enabled() && !state.auth.allows("Bearer " + token)) {
            page(response, 403, "<h1>Sign in to Vorn</h1><p>That is not this server's access token.</p>");
            return;
        }
        redirect_with_token(response, callback, state.auth.enabled() ? token : std::string("local"), sign_in_state);
    });
}

}  // namespace tovel::server
