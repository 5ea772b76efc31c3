/*
 * Percent-encodes an id byte by byte, after refusing the three values that encoding would leave
 * unchanged.
 */
#include "apps/usd_editor/model/session/api_path_segment.hpp"

namespace tovel::editor {

std::optional<std::string> apiPathSegment(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string segment;
    segment.reserve(id.size());
    for (const char c : id) {
        // Where char is signed, a byte above 0x7F would otherwise be negative and index outside
        // kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            segment += c;
        } else {
            segment += '%';
            // High four bits first: "/" is 0x2F, giving "%2F".
            segment += kHex[byte >> 4];
            segment += kHex[byte & 0xF];
        }
    }
    return segment;
}

}  // namespace tovel::editor
