/*
 * Both text filters work byte by byte, which leaves UTF-8 intact: every byte of a multi-byte
 * character is 0x80 or above and matches none of the tests.
 */
#include "apps/usd_editor/viewport/viewport_line_text.hpp"

#include "apps/usd_editor/model/stores/decimal_text.hpp"

namespace tovel::editor {

std::string viewportFieldText(std::string_view text) {
    std::string cleaned(text);
    for (char& c : cleaned) {
        if (c == '|' || c == '\n' || c == '\r') c = ' ';
    }
    return cleaned;
}

std::string viewportKeyCharacters(std::string_view text) {
    std::string kept;
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass for a control
        // character.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '|' || byte < 0x20 || byte == 0x7F) continue;
        kept.push_back(c);
    }
    return kept;
}

std::string viewportNumber(double value) { return shortestDecimal(value); }

}  // namespace tovel::editor
