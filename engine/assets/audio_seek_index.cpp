/*
 * Consumes the text from the front, one entry per pass, and holds both halves of an entry to a
 * strict decimal check; one bad entry throws away the points gathered before it.
 */
#include "engine/assets/audio_seek_index.hpp"

#include <charconv>

namespace tovel::runtime {
namespace {

bool parse_decimal(std::string_view text, std::uint64_t& out) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    // An overflow shows up only in error, since every character is already known to be a digit.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size();
}

} // namespace

std::vector<OggOpusPageIndexEntry> parse_audio_seek_index(std::string_view text) {
    std::vector<OggOpusPageIndexEntry> index;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view entry = text.substr(0, comma);
        // Without a comma this was the last entry, so the text becomes empty and the loop ends.
        // "0:0,4096:960," ends the same way, because nothing follows its last comma.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        const std::size_t colon = entry.find(':');
        OggOpusPageIndexEntry point;
        if (colon == std::string_view::npos || !parse_decimal(entry.substr(0, colon), point.byte_offset) ||
            !parse_decimal(entry.substr(colon + 1), point.granule_position)) {
            return {};
        }
        index.push_back(point);
    }
    return index;
}

} // namespace tovel::runtime
