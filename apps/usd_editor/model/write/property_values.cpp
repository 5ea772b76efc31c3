/*
 * Turns typed or stored property text into numbers and back into one canonical spelling. Reading
 * goes from parseNumberList, which cuts the text into pieces, to parseDecimalNumber, which accepts
 * or refuses a piece whole; writing goes through formatted. The validity check and the canonical
 * form share validNormalizedValue, so they cannot disagree about a text. The one state kept
 * between calls is the cached "C" locale.
 */
#include "apps/usd_editor/model/write/property_values.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

constexpr std::string_view kNumberCharacters = "0123456789+-.eE";

bool isNumberCharacter(char c) { return kNumberCharacters.find(c) != std::string_view::npos; }

// Created on the first call and kept for the rest of the process, so parsing neither reads nor
// changes the locale the GUI runs under.
locale_t cLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// to_chars ignores the locale, so the decimal mark is a point, matching what parseDecimalNumber
// reads back.
std::string formatted(double value, std::chars_format format, int precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    // 64 bytes hold every double in these precisions, so the call cannot run out of room.
    return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<double> parseDecimalNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Only the decimal alphabet: strtod would also take "inf", "nan", hex
    // and leading white space, none of which is a number the user typed.
    for (const char c : text) {
        if (!isNumberCharacter(c)) return std::nullopt;
    }
    // strtod_l needs a terminating null, which a string_view does not promise.
    const std::string piece(text);
    char* end = nullptr;
    const double value = ::strtod_l(piece.c_str(), &end, cLocale());
    // The alphabet check lets "1e" and "1-2" through; strtod_l stops after the 1 in both, so the
    // end pointer falls short and the piece is refused rather than shortened.
    if (end != piece.c_str() + piece.size()) return std::nullopt;
    // An overflowing text such as "1e999" is read as infinity, although it contains only allowed
    // characters.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::vector<double> parseNumberList(std::string_view text) {
    std::vector<double> numbers;
    std::size_t index = 0;
    while (index < text.size()) {
        while (index < text.size() && !isNumberCharacter(text[index])) ++index;
        const std::size_t start = index;
        while (index < text.size() && isNumberCharacter(text[index])) ++index;
        // The two scans leave an empty piece only when separators run to the end of the text.
        if (index > start) {
            if (const auto value = parseDecimalNumber(text.substr(start, index - start))) numbers.push_back(*value);
        }
    }
    return numbers;
}

namespace {

// The number of values a numeric kind holds; 0 for every other kind.
std::size_t numericKindCount(std::string_view kind) {
    if (kind == "number") return 1;
    if (kind == "vector2") return 2;
    if (kind == "vector3") return 3;
    return 0;
}

// With six significant digits, 1.0 and 0.1234567 become "1,0.123457"; an empty list becomes the
// empty text.
std::string joinedGeneral6(const std::vector<double>& numbers) {
    std::string text;
    for (const double number : numbers) {
        if (!text.empty()) text += ',';
        text += formatGeneral6(number);
    }
    return text;
}

}  // namespace

bool valueIsValid(std::string_view value, std::string_view kind) {
    return validNormalizedValue(value, kind).has_value();
}

// Unlike validNormalizedValue this does not check the count: "1,2" as a "number" stays "1,2", and
// text without numbers becomes empty.
std::string normalizedValue(std::string_view value, std::string_view kind) {
    if (numericKindCount(kind) == 0) return std::string(trimmedWhitespace(value));
    return joinedGeneral6(parseNumberList(value));
}

std::optional<std::string> validNormalizedValue(std::string_view value, std::string_view kind) {
    const std::size_t count = numericKindCount(kind);
    if (count == 0) {
        const std::string_view trimmed = trimmedWhitespace(value);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    const std::vector<double> numbers = parseNumberList(value);
    // The comma separates, so "1,5" is two numbers: refused as a "number", accepted as a
    // "vector2".
    if (numbers.size() != count) return std::nullopt;
    return joinedGeneral6(numbers);
}

std::string formatGeneral6(double value) { return formatted(value, std::chars_format::general, 6); }

std::string formatFixed4(double value) { return formatted(value, std::chars_format::fixed, 4); }

std::vector<std::string> vectorFieldTexts(std::string_view displayed, std::string_view stored, std::size_t count) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = displayed.find(',', start);
        // On the last piece comma is npos; the length is then larger than what remains and substr
        // clamps it to the rest.
        pieces.emplace_back(trimmedWhitespace(displayed.substr(start, comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Pieces are returned unparsed, so a half-typed "1,,3" keeps its empty middle field for a
    // count of 3.
    if (pieces.size() == count) return pieces;
    const std::vector<double> numbers = parseNumberList(stored);
    if (numbers.size() == count) {
        std::vector<std::string> fields;
        for (const double number : numbers) fields.push_back(formatGeneral6(number));
        return fields;
    }
    return std::vector<std::string>(count, "0");
}

}  // namespace tovel::editor
