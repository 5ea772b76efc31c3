/*
 * Decides whether an address may serve as an MCP endpoint, and gives the endpoint to use.
 * trustedAgentMCPURL picks one candidate through itemValue, has splitAddress take it apart, and
 * checks scheme and host together. A candidate from "mcp" must then already be the endpoint, while
 * another source has its path replaced. Each refusal is an empty optional, and no second candidate
 * is tried after one.
 */
#include "apps/usd_editor/model/agent/agent_trusted_endpoint.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

using path_text::asciiLowercased;

// The parts of an absolute address, as written.
struct AddressParts {
    // These views point into the text given to splitAddress, which must outlive them.
    std::string_view scheme;
    std::string_view authority;  // user info, host and port
    // Without user info or port; a bracketed address keeps its brackets.
    std::string_view host;
    std::string_view path;
    bool hasQuery = false;
    bool hasFragment = false;
};

// Only the characters an address may hold. Another one (a backslash, white
// space, a byte outside ASCII) makes the text no address at all: parsers
// differ on where such a text's host is (a browser reads a backslash as "/",
// so "https://a\@b/" is host a there and b after the "@" here), and a trust
// decision must hold for the parser that finally uses the address.
bool addressCharacters(std::string_view text) {
    constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=%";
    return std::all_of(text.begin(), text.end(), [kMarks](char c) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        return std::isalnum(static_cast<unsigned char>(c)) || kMarks.find(c) != std::string_view::npos;
    });
}

std::optional<AddressParts> splitAddress(std::string_view text) {
    if (!addressCharacters(text)) return std::nullopt;
    AddressParts parts;
    const std::size_t colon = text.find(':');
    // Refusing a leading colon also guarantees that the scheme is not empty when front() is read
    // below.
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    parts.scheme = text.substr(0, colon);
    const bool schemeLetters = std::isalpha(static_cast<unsigned char>(parts.scheme.front())) &&
                               std::all_of(parts.scheme.begin(), parts.scheme.end(), [](char c) {
                                   return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                                          c == '.';
                               });
    if (!schemeLetters) return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    // Without "//" there is no host.
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    parts.authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    // The fragment is cut off before the query is sought, because a "?" after "#" belongs to the
    // fragment: "/a#b?c" has path "/a" and no query.
    const std::size_t fragment = rest.find('#');
    parts.hasFragment = fragment != std::string_view::npos;
    const std::string_view beforeFragment = rest.substr(0, fragment);
    const std::size_t query = beforeFragment.find('?');
    parts.hasQuery = query != std::string_view::npos;
    parts.path = beforeFragment.substr(0, query);
    std::string_view host = parts.authority;
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    // The colons inside brackets are part of the address, so "[::1]:80" must be cut at the bracket
    // and not at its first colon.
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = host.substr(0, close + 1);
    } else if (const std::size_t port = host.find(':'); port != std::string_view::npos) {
        host = host.substr(0, port);
    }
    if (host.empty()) return std::nullopt;
    parts.host = host;
    return parts;
}

// The first entry with this name decides. If its value is absent or blank the result is empty,
// even when a later duplicate has one, and the caller moves on to its next source.
std::optional<std::string> itemValue(const AgentQueryItems& items, std::string_view name) {
    for (const auto& [key, value] : items) {
        if (key != name) continue;
        if (value && !blank(*value)) return *value;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> trustedAgentMCPURL(const std::optional<AgentQueryItems>& queryItems,
                                              const std::string& configuredServerURL,
                                              const AgentServiceConstants& constants) {
    std::optional<std::string> candidate;
    bool fromMCP = false;
    if (queryItems) {
        candidate = itemValue(*queryItems, "mcp");
        // Remembers the source, since it selects between the exact check and the rebuilt address
        // at the end.
        fromMCP = candidate.has_value();
        if (!candidate) candidate = itemValue(*queryItems, "server");
    }
    if (!candidate) candidate = configuredServerURL;
    const std::optional<AddressParts> parts = splitAddress(*candidate);
    if (!parts) return std::nullopt;
    // Lowercased copies serve the comparisons only; the returned address is made from the original
    // spelling.
    const std::string scheme = asciiLowercased(parts->scheme);
    const std::string host = asciiLowercased(parts->host);
    const bool hosted = (!constants.serviceHost.empty() && host == asciiLowercased(constants.serviceHost)) ||
                        (!constants.otherServiceHost.empty() && host == asciiLowercased(constants.otherServiceHost));
    const bool loopback = host == "127.0.0.1" || host == "localhost";
    // Scheme and host are accepted only as pairs: http to a hosted name is refused, and so is
    // https to localhost.
    if (!((scheme == "https" && hosted) || (scheme == "http" && loopback))) return std::nullopt;
    if (fromMCP) {
        if (parts->path != "/mcp" || parts->hasQuery || parts->hasFragment) return std::nullopt;
        return *candidate;
    }
    return std::string(parts->scheme) + "://" + std::string(parts->authority) + "/mcp";
}

}  // namespace tovel::editor
