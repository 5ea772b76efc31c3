/*
 * Cuts a command line into fields and reads numbers, revisions, booleans and value lists from
 * them. The readers keep no state and report bad text through their return value, so the caller
 * words the reply. The value-list reader is built on the floating-point reader and takes over its
 * blank trimming and its refusal of a leading plus.
 */
#include "tools/clients/edit_line_fields.hpp"

#include "client/transport/edit_operations.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace tovel::client {
namespace {

// The C library's white space in the "C" locale, without asking the locale.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::vector<std::string> split_tab_fields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // The rest of the line is added even when it is empty, so the result has at least one
        // field and fields[0] can be read without a check.
        if (tab == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

bool parse_double_field(std::string_view text, double& out) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    if (text.empty()) {
        return false;
    }
    // from_chars refuses a leading "+" and takes "inf" and "nan", as wanted.
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number followed by other text, such as "1.5x", stops before the end and is refused; `out`
    // then keeps its old value.
    if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    out = value;
    return true;
}

std::optional<std::uint64_t> parse_unsigned_decimal_field(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && is_blank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t first_digit = at;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        // Tested before multiplying, because the product itself could wrap. At 1844674407370955161
        // a next digit 5 still fits and gives 2^64-1, while a 6 is refused.
        if (value > (max - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (at == first_digit) {
        return std::nullopt;
    }
    // Unsigned negation wraps, which is what a reader of "-1" as 2^64-1 expects.
    return negative ? std::uint64_t{0} - value : value;
}

bool parse_bool_field(std::string_view text) {
    return text == "true" || text == "1" || text == "yes";
}

template <class Operation>
void append_operation_values(Operation& operation, std::string_view value_text) {
    std::size_t start = 0;
    while (start < value_text.size()) {
        const std::size_t comma = value_text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? value_text.size() : comma;
        double number = 0.0;
        if (!parse_double_field(value_text.substr(start, end - start), number)) {
            // Drops the pieces already read and any numbers the caller had put there: "1,2,x" ends
            // with no numbers and the string "1,2,x".
            operation.number_values.clear();
            operation.string_value = std::string(value_text);
            return;
        }
        operation.number_values.push_back(number);
        start = end + 1;
    }
}

// The template body is visible only here, so another operation type needs its own instantiation
// line or it will not link.
template void append_operation_values(transport::ComponentEditOperation&, std::string_view);
template void append_operation_values(transport::UsdPropertyEditOperation&, std::string_view);

}  // namespace tovel::client
