/*
 * Reduces the start of a script's bytes to a short plain-text preview. The bytes are cut to the
 * limit, checked as UTF-8, rewritten with uniform line ends and spaces for tabs, then split into
 * lines from which the preview is picked. The order matters: the line split and the blank test
 * rely on the rewriting being done.
 */
#include "apps/usd_editor/model/write/script_asset_preview.hpp"

#include <vector>

namespace tovel::editor {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut short.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // The range allowed for the second byte. Certain lead bytes narrow it: E0 and F0 to
        // exclude overlong forms, ED to exclude surrogates, F4 to stay within U+10FFFF. Later
        // bytes use the full 80 to BF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // Checked before the loop below reads ahead, so a sequence cut off by the end of the text
        // is refused without reading past it.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (next < min || next > max) return false;
        }
        i += length;
    }
    return true;
}

// Testing for spaces alone is enough because tabs have already become spaces; an empty line counts
// as blank too.
bool blankLine(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

std::optional<std::string> scriptAssetPreviewText(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, kScriptPreviewByteLimit);
    if (!validUtf8(head)) return std::nullopt;

    std::string text;
    text.reserve(head.size());
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '\r') {
            text += '\n';
            // Skips the LF of a CRLF pair, which would otherwise give two line ends.
            if (i + 1 < head.size() && head[i + 1] == '\n') ++i;
        } else if (c == '\t') {
            text += "  ";
        } else {
            text += c;
        }
    }

    // The lines are views into text, which must stay unchanged while they are in use.
    std::vector<std::string_view> lines;
    const std::string_view all = text;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = all.find('\n', start);
        lines.push_back(all.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::size_t first = 0;
    while (first < lines.size() && blankLine(lines[first])) ++first;
    std::string preview;
    for (std::size_t i = first; i < lines.size() && i < first + kScriptPreviewLineLimit; ++i) {
        if (i > first) preview += '\n';
        preview += lines[i];
    }
    return preview;
}

}  // namespace tovel::editor
