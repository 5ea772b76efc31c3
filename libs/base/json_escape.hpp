#pragma once

#include <string>
#include <string_view>

namespace tovel {

// `text` escaped for the inside of a JSON string (no surrounding quotes), so
// that every line a program writes is strict JSON that any reader takes: a
// double quote and a backslash get a backslash, a line feed becomes \n and
// every other byte below 0x20 becomes \u00XX in lowercase hexadecimal (a TAB
// is \u0009). Bytes from 0x20 up, non-ASCII bytes included, are written as
// they are, so UTF-8 passes through unchanged.
[[nodiscard]] std::string json_escape(std::string_view text);

// Appends the escaped `text` to `out`; the form for writers that build a line
// piece by piece.
void append_json_escaped(std::string& out, std::string_view text);

}  // namespace tovel
