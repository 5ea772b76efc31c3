#pragma once

#include <string>
#include <string_view>

namespace tovel {

// Percent-encoding of the RFC 3986 unreserved set: letters, digits and
// "-._~" stay; every other byte becomes "%" and two upper-case hex digits.
[[nodiscard]] std::string url_encode(std::string_view text);
void append_url_encoded(std::string& out, std::string_view text);

// "%" and two hex digits become that byte, "+" becomes a space; a "%" without
// two hex digits after it stays literal.
[[nodiscard]] std::string url_decode(std::string_view text);

// The value of one hex digit (either case), or -1 for any other character.
[[nodiscard]] int hex_digit_value(char c);

}  // namespace tovel
