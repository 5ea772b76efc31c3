/*
 * Decodes UTF-8 one code point at a time and finds where an identifier ends. TfScanIdentifier
 * tests ASCII bytes directly; other bytes go through TfUtf8Decode and then the XID range tables.
 * No state is kept, so calls do not depend on one another.
 */
#include "libs/usd/tf/unicode.hpp"

#include <algorithm>

#include "libs/usd/tf/unicode_xid_data.hpp"

namespace tovel::usd {
namespace {

// The ranges must be sorted and must not overlap: the search finds the first range that starts
// after cp, so just the one before it can hold cp. With 10-20 and 30-40, cp 25 is checked against
// 20 and fails.
bool in_ranges(const unicode_data::CodePointRange* ranges, std::size_t count, char32_t cp) {
    const auto* end = ranges + count;
    const auto* it = std::upper_bound(ranges, end, cp, [](char32_t v, const auto& r) { return v < r.first; });
    return it != ranges && cp <= (it - 1)->last;
}

bool ascii_start(unsigned char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_continue(unsigned char c) { return ascii_start(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::size_t TfUtf8Decode(std::string_view s, std::size_t pos, char32_t& cp) {
    if (pos >= s.size()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    std::size_t length;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        // min is the least code point that needs this length: C0 80 decodes to 0, below 0x80, and
        // is refused as overlong.
        length = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char k = byte(pos + i);
        if ((k & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (k & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool TfIsXidStart(char32_t cp) {
    // "_" is not XID_Start; TfScanIdentifier accepts it at the start through ascii_start instead.
    if (cp < 0x80) return ascii_start(static_cast<unsigned char>(cp)) && cp != '_';
    return in_ranges(unicode_data::kXidStart, unicode_data::kXidStartCount, cp);
}

bool TfIsXidContinue(char32_t cp) {
    if (cp < 0x80) return ascii_continue(static_cast<unsigned char>(cp));
    return in_ranges(unicode_data::kXidContinue, unicode_data::kXidContinueCount, cp);
}

std::size_t TfScanIdentifier(std::string_view s, std::size_t pos) {
    std::size_t at = pos;
    bool first = true;
    while (at < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[at]);
        if (c < 0x80) {
            if (first ? !ascii_start(c) : !ascii_continue(c)) break;
            ++at;
        } else {
            char32_t cp;
            std::size_t length = TfUtf8Decode(s, at, cp);
            if (length == 0 || !(first ? TfIsXidStart(cp) : TfIsXidContinue(cp))) break;
            at += length;
        }
        first = false;
    }
    return at;
}

}  // namespace tovel::usd
