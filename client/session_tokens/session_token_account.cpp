/*
 * Turns a server URL into the key its token is filed under. The parser splits off scheme, host and
 * port, and vorn_keychain_account puts them together again in one common form, so different
 * spellings of a server meet at one account. Text the parser gives up on is used as the key
 * unchanged.
 */
#include "client/session_tokens/session_token_account.hpp"

#include <cctype>
#include <optional>

namespace tovel::client {
namespace {

struct ServerUrlParts {
    std::string scheme;
    std::string host;  // IPv6 keeps its brackets, as URLs write it
    std::optional<unsigned> port;
};

bool is_scheme_text(std::string_view text) {
    // The cast matters for bytes above 127: the character functions are undefined for negative
    // values.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Only the forms that can carry a host: "scheme://authority...". Anything the
// parser cannot take apart gives none, which makes the text its own account.
std::optional<ServerUrlParts> parse_server_url(std::string_view text) {
    std::string_view scheme;
    std::string_view authority;
    if (text.starts_with("//")) {
        authority = text.substr(2);  // a scheme-relative URL: the account says https
    } else {
        const auto separator = text.find("://");
        if (separator == std::string_view::npos) return std::nullopt;
        scheme = text.substr(0, separator);
        if (!is_scheme_text(scheme)) return std::nullopt;
        authority = text.substr(separator + 3);
    }
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

    ServerUrlParts parts;
    parts.scheme = std::string(scheme);
    std::string_view port_text;
    // An IPv6 address has colons of its own, so the port is looked for after the bracket:
    // "[::1]:8080" gives host "[::1]" and port 8080.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        parts.host = std::string(authority.substr(0, close + 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port_text = rest.substr(1);
            if (port_text.empty()) return parts;
        }
    } else {
        const auto colon = authority.find(':');
        parts.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            port_text = authority.substr(colon + 1);
            if (port_text.empty()) return parts;  // "host:" names no port
        }
    }
    if (parts.host.empty() || parts.host == "[]") return std::nullopt;
    if (!port_text.empty()) {
        unsigned long value = 0;
        for (char c : port_text) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value = value * 10 + static_cast<unsigned long>(c - '0');
            // Checking after each digit also keeps a long run of digits from overflowing the
            // value.
            if (value > 65535) return std::nullopt;
        }
        parts.port = static_cast<unsigned>(value);
    }
    return parts;
}

}  // namespace

std::string vorn_keychain_account(std::string_view server, std::string_view default_server) {
    const std::string_view text = server.empty() ? default_server : server;
    const auto parts = parse_server_url(text);
    // "localhost:8080" has no "://", so it comes back as it is.
    if (!parts) return std::string(text);
    std::string scheme = parts->scheme.empty() ? std::string("https") : parts->scheme;
    if (scheme == "grpcs") scheme = "https";
    else if (scheme == "grpc") scheme = "http";
    std::string account = scheme + "://" + parts->host;
    // The port is written from its number, so "Host:0443" gives "Host:443".
    if (parts->port) account += ":" + std::to_string(*parts->port);
    return account;
}

}  // namespace tovel::client
