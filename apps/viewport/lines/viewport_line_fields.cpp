#include "apps/viewport/lines/viewport_line_fields.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

namespace tovel::client {
namespace {

// The white space that the C library skips in the "C" locale. Spelt out rather
// than taken from isspace(), whose answer follows the process locale.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_blanks(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && is_blank(field[i])) ++i;
    return i;
}

struct SignedMagnitude {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// Blanks, one optional sign, digits. Empty when there is no digit or the
// digits do not fit in 64 bits; the digits are still walked to the end so that
// an overflow is never mistaken for a shorter number.
std::optional<SignedMagnitude> read_decimal(std::string_view field) {
    std::size_t i = skip_blanks(field);
    SignedMagnitude out;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        out.negative = field[i] == '-';
        ++i;
    }
    const std::size_t first_digit = i;
    bool overflow = false;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (; i < field.size() && is_digit(field[i]); ++i) {
        const auto digit = static_cast<std::uint64_t>(field[i] - '0');
        if (out.magnitude > (max - digit) / 10) overflow = true;
        else out.magnitude = out.magnitude * 10 + digit;
    }
    if (i == first_digit || overflow) return std::nullopt;
    return out;
}

std::optional<std::uint64_t> read_unsigned(std::string_view field, std::uint64_t max) {
    const auto decimal = read_decimal(field);
    if (!decimal) return std::nullopt;
    if (decimal->negative && decimal->magnitude != 0) return std::nullopt;
    if (decimal->magnitude > max) return std::nullopt;
    return decimal->magnitude;
}

std::optional<double> read_real(std::string_view field) {
    const char* p = field.data() + skip_blanks(field);
    const char* const end = field.data() + field.size();
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes a minus of its own; a second sign is no number at all.
    if (p < end && (*p == '+' || *p == '-')) return std::nullopt;

    double value = 0;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const char* const digits = p + 2;
        const bool signed_digits = digits < end && (*digits == '+' || *digits == '-');
        const auto result = signed_digits ? std::from_chars_result{digits, std::errc::invalid_argument}
                                          : std::from_chars(digits, end, value, std::chars_format::hex);
        if (result.ec == std::errc::result_out_of_range) return std::nullopt;
        // "0x" without hexadecimal digits after it is the number 0 followed by
        // the letter x.
        if (result.ec != std::errc()) value = 0;
    } else {
        const auto result = std::from_chars(p, end, value, std::chars_format::general);
        if (result.ec != std::errc()) return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::vector<std::string> viewport_split_line(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            break;
        }
        fields.emplace_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    return fields;
}

std::uint32_t viewport_field_u32(std::string_view field, std::uint32_t fallback) {
    const auto value = read_unsigned(field, std::numeric_limits<std::uint32_t>::max());
    return value ? static_cast<std::uint32_t>(*value) : fallback;
}

std::uint64_t viewport_field_u64(std::string_view field, std::uint64_t fallback) {
    return read_unsigned(field, std::numeric_limits<std::uint64_t>::max()).value_or(fallback);
}

std::int32_t viewport_field_i32(std::string_view field, std::int32_t fallback) {
    const auto decimal = read_decimal(field);
    if (!decimal) return fallback;
    constexpr std::uint64_t max_positive = std::numeric_limits<std::int32_t>::max();
    if (!decimal->negative) {
        return decimal->magnitude <= max_positive ? static_cast<std::int32_t>(decimal->magnitude) : fallback;
    }
    if (decimal->magnitude > max_positive + 1) return fallback;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(decimal->magnitude));
}

double viewport_field_double(std::string_view field, double fallback) {
    return read_real(field).value_or(fallback);
}

float viewport_field_float(std::string_view field, float fallback) {
    const auto value = read_real(field);
    if (!value) return fallback;
    // A finite double beyond the float range would become an infinity that
    // nobody wrote; explicit infinities and NaN carry over as they are.
    if (std::isfinite(*value) && std::fabs(*value) > std::numeric_limits<float>::max()) return fallback;
    return static_cast<float>(*value);
}

bool viewport_field_bool(std::string_view field) { return field == "1" || field == "true"; }

}  // namespace tovel::client
