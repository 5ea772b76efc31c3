#include "project/project_json.hpp"

#include "libs/base/json_escape.hpp"
#include "libs/base/url_text.hpp"

#include <charconv>
#include <cstdlib>

namespace tovel {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Where the string that opens at `quote` closes; npos when it never does.
std::size_t string_end(std::string_view text, std::size_t quote) {
    bool escaped = false;
    for (std::size_t i = quote + 1; i < text.size(); ++i) {
        if (escaped) {
            escaped = false;
        } else if (text[i] == '\\') {
            escaped = true;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return std::string_view::npos;
}

// The position just after the colon of the first "key" written as a key (a
// string followed by a colon), at any depth; npos when there is none. Text
// inside strings is skipped, so a value that quotes a key's name (stored text
// comes from users) is never taken for that key.
std::size_t value_start(std::string_view text, std::string_view key) {
    const std::string needle = "\"" + std::string(key) + "\"";
    for (std::size_t at = text.find('"'); at != std::string_view::npos; at = text.find('"', at + 1)) {
        if (text.substr(at).starts_with(needle)) {
            std::size_t after = at + needle.size();
            while (after < text.size() && is_space(text[after])) ++after;
            if (after < text.size() && text[after] == ':') return after + 1;
        }
        at = string_end(text, at);
        if (at == std::string_view::npos) break;
    }
    return std::string_view::npos;
}

std::size_t skip_space(std::string_view text, std::size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    return at;
}

// A decimal floating-point literal at `at` (after white space); advances `at`.
std::optional<double> number_at(std::string_view text, std::size_t& at) {
    at = skip_space(text, at);
    std::size_t end = at;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    bool digits = false;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end, digits = true;
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end, digits = true;
    }
    if (!digits) return std::nullopt;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        std::size_t exponent_digits = exponent;
        while (exponent_digits < text.size() && text[exponent_digits] >= '0' && text[exponent_digits] <= '9') {
            ++exponent_digits;
        }
        if (exponent_digits > exponent) end = exponent_digits;
    }
    std::string literal(text.substr(at, end - at));
    if (!literal.empty() && literal.front() == '+') literal.erase(0, 1);
    double value = 0;
    const auto parsed = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != literal.data() + literal.size()) return std::nullopt;
    at = end;
    return value;
}

}  // namespace

namespace {

// The four hex digits at `at` as a code unit, or -1.
long hex4(std::string_view raw, std::size_t at) {
    if (at + 4 > raw.size()) return -1;
    long unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hex_digit_value(raw[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

void append_utf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

}  // namespace

// Reads every JSON escape; an escape that does not read is kept as written
// (older files stored control characters raw, and those pass through).
std::string json_unescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        const char kind = raw[++i];
        switch (kind) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
            long code = hex4(raw, i + 1);
            if (code < 0) {
                out += "\\u";
                break;
            }
            i += 4;
            // A high surrogate followed by an escaped low one is one code point.
            if (code >= 0xd800 && code < 0xdc00 && i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u') {
                const long low = hex4(raw, i + 3);
                if (low >= 0xdc00 && low < 0xe000) {
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    i += 6;
                }
            }
            append_utf8(out, static_cast<unsigned long>(code));
            break;
        }
        default: out += kind; break;  // \" \\ \/ and anything unknown
        }
    }
    return out;
}

std::string project_json_escape(std::string_view value) { return json_escape(value); }

std::optional<std::string> json_string(std::string_view text, std::string_view key) {
    const auto start = value_start(text, key);
    if (start == std::string_view::npos) return std::nullopt;
    const auto quote = text.find('"', start);
    if (quote == std::string_view::npos || quote + 1 >= text.size()) return std::nullopt;
    const auto end = string_end(text, quote);
    if (end == std::string_view::npos) return std::nullopt;
    return json_unescape(text.substr(quote + 1, end - quote - 1));
}

bool json_bool(std::string_view text, std::string_view key, bool fallback) {
    const auto start = value_start(text, key);
    if (start == std::string_view::npos) return fallback;
    return text.substr(skip_space(text, start)).starts_with("true");
}

std::uint64_t json_u64(std::string_view text, std::string_view key, std::uint64_t fallback) {
    const auto start = value_start(text, key);
    if (start == std::string_view::npos) return fallback;
    const auto at = skip_space(text, start);
    auto end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at) return fallback;
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(text.data() + at, text.data() + end, value);
    if (parsed.ec != std::errc()) return fallback;
    return value;
}

std::optional<std::array<double, 3>> json_vector3(std::string_view text, std::string_view key) {
    const auto start = value_start(text, key);
    if (start == std::string_view::npos) return std::nullopt;
    const auto open = text.find('[', start);
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = text.find(']', open);
    if (close == std::string_view::npos) return std::nullopt;
    const auto inner = text.substr(open + 1, close - open - 1);
    std::array<double, 3> values{};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            at = skip_space(inner, at);
            if (at >= inner.size() || inner[at] != ',') return std::nullopt;
            ++at;
        }
        const auto value = number_at(inner, at);
        if (!value) return std::nullopt;
        values[static_cast<std::size_t>(i)] = *value;
    }
    return values;
}

std::optional<std::string> json_array_text(std::string_view text, std::string_view key) {
    const auto start = value_start(text, key);
    if (start == std::string_view::npos) return std::nullopt;
    const auto open = text.find('[', start);
    if (open == std::string_view::npos) return std::nullopt;
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = string_end(text, i);
            if (i == std::string_view::npos) return std::nullopt;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (--depth == 0) return std::string(text.substr(open + 1, i - open - 1));
        }
    }
    return std::nullopt;
}

std::vector<std::string> json_top_level_object_entries(std::string_view text) {
    std::vector<std::string> entries;
    int arrays = 0;
    int objects = 0;
    std::size_t mark = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = string_end(text, i);
            if (i == std::string_view::npos) break;
        } else if (c == '[') {
            ++arrays;
        } else if (c == ']') {
            --arrays;
        } else if (c == '{') {
            if (arrays == 0 && objects == 0) mark = i;
            ++objects;
        } else if (c == '}') {
            --objects;
            if (objects == 0 && mark != std::string_view::npos) {
                entries.emplace_back(text.substr(mark, i - mark + 1));
                mark = std::string_view::npos;
            }
        }
    }
    return entries;
}

}  // namespace tovel
