/*
 * Hashes a body into a quoted tag, and looks for a tag in a header in one pass that cuts, trims
 * and compares each piece without copying.
 */
#include "server/http_entity_tag.hpp"

#include "libs/base/sha256.hpp"

#include <span>

namespace tovel::server {

namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    // All blanks: substr at npos would throw.
    if (begin == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

std::string_view opaque(std::string_view tag) {
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    return tag;
}

}  // namespace

std::string body_entity_tag(std::string_view body) {
    return "\"" + sha256_hex(std::as_bytes(std::span<const char>(body.data(), body.size()))) + "\"";
}

bool if_none_match_matches(std::string_view header, std::string_view tag) {
    const std::string_view wanted = opaque(tag);
    if (trimmed(header) == "*") return true;
    // Tags are quoted and may hold commas only inside quotes, so the list
    // is split at commas outside quotes.
    bool quoted = false;
    std::size_t start = 0;
    // Runs one past the end so the last tag, with no comma after it, is compared too: in "a",
    // W/"b" the second piece is cut at 10, the header's size.
    for (std::size_t at = 0; at <= header.size(); ++at) {
        if (at < header.size() && header[at] == '"') quoted = !quoted;
        if (at == header.size() || (header[at] == ',' && !quoted)) {
            const std::string_view candidate = opaque(trimmed(header.substr(start, at - start)));
            // An empty piece, as between two commas, must not match an empty tag.
            if (!candidate.empty() && candidate == wanted) return true;
            start = at + 1;
        }
    }
    return false;
}

}  // namespace tovel::server
