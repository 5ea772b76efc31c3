#include "engine/render/ui/ui_text_layout.hpp"

#include <algorithm>

namespace tovel::runtime {

namespace {

// Byte length of the code point starting at `at`; 1 for a byte that does not
// start a complete, well-formed sequence, so invalid bytes count as one
// character each and valid sequences are never split.
std::size_t code_point_length(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (length == 1 || at + length > s.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// Start offsets of each character, plus the end of the text.
std::vector<std::size_t> character_starts(std::string_view s) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < s.size(); at += code_point_length(s, at)) starts.push_back(at);
    starts.push_back(s.size());
    return starts;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

std::size_t ui_character_count(std::string_view text) { return character_starts(text).size() - 1; }

std::string ellipsize_ui_line(std::string_view line, std::uint64_t n, bool forced) {
    if (n == 0) return {};
    const std::vector<std::size_t> starts = character_starts(line);
    const std::size_t count = starts.size() - 1;
    if (!forced && count <= n) return std::string(line);
    if (n <= 3) return std::string(static_cast<std::size_t>(n), '.');
    const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(n - 3), count);
    std::string_view head = line.substr(0, starts[keep]);
    while (!head.empty() && (is_space(head.back()) || head.back() == '\n')) head.remove_suffix(1);
    return std::string(head) + "...";
}

std::vector<std::string> fallback_text_lines(std::string_view text, int columns, int rows, bool wrap) {
    const std::size_t n = static_cast<std::size_t>(std::max(columns, 1));
    std::vector<std::string> lines;
    if (!wrap) {
        const std::size_t newline = text.find('\n');
        const std::string_view first = text.substr(0, newline);
        const bool longer = character_starts(first).size() - 1 > n;
        lines.push_back(ellipsize_ui_line(first, n, newline != std::string_view::npos || longer));
        return lines;
    }
    // Characters as byte offsets; positions below count characters.
    const std::vector<std::size_t> starts = character_starts(text);
    const std::size_t count = starts.size() - 1;
    const auto at = [&](std::size_t p) { return text[starts[p]]; };
    const std::size_t m = static_cast<std::size_t>(std::max(rows, 1));
    std::size_t p = 0;
    while (lines.size() < m) {
        while (p < count && at(p) == ' ') ++p;
        if (p >= count) break;
        if (at(p) == '\n') {
            lines.emplace_back();
            ++p;
            continue;
        }
        std::size_t e = p;
        while (e < count && at(e) != '\n') ++e;
        const std::size_t span = std::min(n, e - p);
        std::size_t end = p + span;
        if (end < e) {
            // The last space at or before p + n (the character right after the span counts).
            std::size_t space = end;
            while (space > p && at(space) != ' ') --space;
            if (space > p) end = space;
        }
        lines.emplace_back(text.substr(starts[p], starts[end] - starts[p]));
        p = end;
        while (p < e && at(p) == ' ') ++p;
        if (p == e && p < count && at(p) == '\n') ++p;
    }
    std::size_t rest = p;
    while (rest < count && at(rest) == ' ') ++rest;
    if (rest < count && !lines.empty()) lines.back() = ellipsize_ui_line(lines.back(), n, true);
    return lines;
}

} // namespace tovel::runtime
