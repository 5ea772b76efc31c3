/*
 * Writes the JSON pieces that records are assembled from, each function appending to the caller's
 * string. Text passes through append_record_string, which checks it as UTF-8 with
 * utf8_sequence_length and escapes the good stretches. The member functions work out their comma
 * from the last character already written, so members must be appended in order to one string.
 */
#include "tools/usd_inspector/inspector/json_record.hpp"

#include "libs/base/json_escape.hpp"

#include <charconv>
#include <cmath>

namespace tovel {
namespace {

// Length of the well-formed UTF-8 sequence starting at `i`, or 0 when the
// byte there cannot start one (overlong forms, surrogates and values above
// U+10FFFF are not well formed).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    // Without the cast, a platform with signed char would read 0xC3 as negative and take it for
    // ASCII.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // The allowed range of the second byte. The lead bytes E0, ED, F0 and F4 narrow it: E0 80 80
    // would be overlong, ED A0 80 a surrogate (U+D800), and F4 90 80 80 lies above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

void append_record_string(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t run_start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            append_json_escaped(out, text.substr(run_start, i - run_start));
            // Appended directly, because the escaper would double the backslash.
            out += "\\ufffd";
            ++i;
            run_start = i;
        } else {
            i += length;
        }
    }
    append_json_escaped(out, text.substr(run_start));
    out.push_back('"');
}

void append_record_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_record_unsigned(std::string& out, std::uint64_t value) {
    // Large enough for the 20 digits of the greatest 64-bit value, so the result needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_record_signed(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_record_float(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

void append_record_float_array(std::string& out, const float* values, std::size_t count) {
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        append_record_float(out, values[i]);
    }
    out += ']';
}

void append_record_key(std::string& out, std::string_view key) {
    append_record_string(out, key);
    out.push_back(':');
}

void append_record_member(std::string& out, std::string_view key, std::string_view value) {
    // Right after `{` no comma is due. A caller that has already written one by hand must use
    // append_record_key instead, or two commas would follow each other.
    if (!out.empty() && out.back() != '{') out.push_back(',');
    append_record_key(out, key);
    append_record_string(out, value);
}

void append_record_bool_member(std::string& out, std::string_view key, bool value) {
    if (!out.empty() && out.back() != '{') out.push_back(',');
    append_record_key(out, key);
    append_record_bool(out, value);
}

std::string refusal_record(std::string_view message) {
    std::string out = "{\"accepted\":false,";
    append_record_key(out, "message");
    append_record_string(out, message);
    out.push_back('}');
    return out;
}

}  // namespace tovel
