#pragma once

// The pieces of a viewport command line: splitting it into "|"-separated
// fields and reading one field as a number. The readers never throw; a field
// that cannot be read, or whose value does not fit the target type, yields the
// fallback the caller passes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::client {

// Successive "|"-terminated pieces: "" has no fields, "a|" is one field, "a||b"
// is three (the middle one empty), "|a" starts with an empty field. There is no
// quoting: every other byte, spaces and carriage returns included, stays in
// its field.
[[nodiscard]] std::vector<std::string> viewport_split_line(std::string_view line);

// Leading white space, an optional sign, then decimal digits up to the first
// non-digit ("12px" reads 12). No digit, a value above the type's maximum or a
// negative value (other than -0) yields `fallback`: an out-of-range number is
// never wrapped into a different one.
[[nodiscard]] std::uint32_t viewport_field_u32(std::string_view field, std::uint32_t fallback);
[[nodiscard]] std::uint64_t viewport_field_u64(std::string_view field, std::uint64_t fallback);

// As the unsigned readers, but negative values are read; anything outside
// -2147483648..2147483647 yields `fallback`.
[[nodiscard]] std::int32_t viewport_field_i32(std::string_view field, std::int32_t fallback);

// Leading white space, then the longest prefix that is a decimal or
// hexadecimal ("0x1.8p3") floating-point number, an infinity or a NaN. No
// number, or a magnitude the type cannot hold, yields `fallback`. Reading does
// not depend on the process locale: "0.5" is one half even where the locale's
// decimal separator is a comma.
[[nodiscard]] double viewport_field_double(std::string_view field, double fallback);
[[nodiscard]] float viewport_field_float(std::string_view field, float fallback);

// True only for exactly "1" or "true".
[[nodiscard]] bool viewport_field_bool(std::string_view field);

}  // namespace tovel::client
