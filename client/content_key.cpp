/*
 * Validates a content key and splits it into views without copying, so a parsed record must not
 * outlive the text it came from.
 */
#include "client/content_key.hpp"

namespace tovel {

bool is_hex_text(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (hex_digit_value(c) < 0) return false;
    }
    return true;
}

// Changes only A to Z, independent of the locale; all other bytes pass through unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<ParsedContentKey> parse_content_key(std::string_view key) {
    if (key.starts_with(kSha256KeyPrefix)) {
        // The digest must fill the whole remainder, so trailing text makes the key invalid.
        const auto digest = key.substr(kSha256KeyPrefix.size());
        if (!is_hex_text(digest, 64)) return std::nullopt;
        return ParsedContentKey{ParsedContentKey::Form::sha256, {}, digest, {}, key};
    }
    if (key.starts_with(kSkerryKeyPrefix)) {
        const auto rest = key.substr(kSkerryKeyPrefix.size());
        // 32 + 1 + 64 + 1 + 32: the fixed length rules out any further ':'.
        if (rest.size() != 130 || rest[32] != ':' || rest[97] != ':') return std::nullopt;
        // Offsets in the remainder: partition 0 to 31, colon at 32, digest 33 to 96, colon at 97,
        // context 98 to 129.
        const auto partition = rest.substr(0, 32);
        const auto digest = rest.substr(33, 64);
        const auto context = rest.substr(98, 32);
        if (!is_hex_text(partition, 32) || !is_hex_text(digest, 64) || !is_hex_text(context, 32)) return std::nullopt;
        return ParsedContentKey{ParsedContentKey::Form::skerry, partition, digest, context, key};
    }
    return std::nullopt;
}

std::optional<ParsedContentKey> parse_content_key(std::string_view key, ParsedContentKey::Form form) {
    auto parsed = parse_content_key(key);
    // A well-formed key of the wrong form gives the same empty result as a malformed one.
    if (parsed && parsed->form != form) return std::nullopt;
    return parsed;
}

}  // namespace tovel
