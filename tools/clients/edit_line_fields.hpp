#pragma once

// The field readers of the edit-client line protocol: a command line is cut at
// TABs into fields, and numbers, revisions, booleans and value lists are read
// from single fields. The same readers serve the edit client's one-shot
// arguments, so a value means the same thing on a line and on a command line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::client {

// The pieces between TABs, unchanged: two TABs in a row give an empty field,
// a TAB at the end gives a trailing empty field, and a carriage return before
// the line end stays part of the last field.
[[nodiscard]] std::vector<std::string> split_tab_fields(std::string_view line);

// One floating-point number in general (fixed or scientific) notation with
// optional white space around it, read in full. "inf" and "nan" are numbers;
// a leading "+", an empty or all-blank text and a value out of range are not.
// Independent of the process locale.
[[nodiscard]] bool parse_double_field(std::string_view text, double& out);

// An unsigned decimal number as revisions, counts and asset ids are written:
// leading white space is skipped, one sign is accepted (a minus negates in
// unsigned 64-bit arithmetic) and reading stops at the first non-digit.
// Nothing without a digit, or with a magnitude beyond 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_unsigned_decimal_field(std::string_view text);

// True for exactly "true", "1" or "yes"; every other text is false, never an
// error.
[[nodiscard]] bool parse_bool_field(std::string_view text);

// Fills `operation` (a ComponentEditOperation or a UsdPropertyEditOperation)
// from a value text: comma-separated numbers are appended to its number
// values; as soon as one piece is not a number, the number values are emptied
// and the whole text becomes the string value. Pieces are found as a stream
// reader finds comma-terminated pieces: an empty text has none, one trailing
// comma only ends the list ("1,2," is 1 and 2), and any other empty piece is
// not a number.
template <class Operation>
void append_operation_values(Operation& operation, std::string_view value_text);

}  // namespace tovel::client
