#pragma once

// Identifier characters beyond ASCII: names may start with "_" or an
// XID_Start character and go on with XID_Continue characters (so "Größe",
// "名前" and "_x1" are names, "1x" and "a-b" are not). Text is UTF-8; a byte
// sequence that is not valid UTF-8 is no identifier character.

#include <cstddef>
#include <string_view>

namespace tovel::usd {

// Decodes the code point at `pos`; returns its length in bytes, or 0 when
// the bytes there are not valid UTF-8 (overlong forms and surrogates too).
std::size_t TfUtf8Decode(std::string_view text, std::size_t pos, char32_t& code_point);

bool TfIsXidStart(char32_t code_point);
bool TfIsXidContinue(char32_t code_point);

// The end of the identifier starting at `pos` ("_" or XID_Start, then
// XID_Continue); `pos` itself when there is none.
std::size_t TfScanIdentifier(std::string_view text, std::size_t pos);

}  // namespace tovel::usd
