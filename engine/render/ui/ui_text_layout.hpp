#pragma once

// Line layout of UI text drawn without its font (the debug-text fallback):
// characters are UTF-8 code points, and no line is ever cut inside one.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::runtime {

// UTF-8 code points (an invalid byte counts as one).
[[nodiscard]] std::size_t ui_character_count(std::string_view text);

// Empty for n = 0; the line unchanged when not forced and at most n
// characters long; n dots when n <= 3; otherwise the first n - 3 characters
// without trailing white space, then "...".
[[nodiscard]] std::string ellipsize_ui_line(std::string_view line, std::uint64_t n, bool forced);

// The lines of `text` in a box of `columns` characters and `rows` lines:
// wrapped at spaces (hard cut when a word is longer than a line), explicit
// newlines kept, the last line ellipsized when text remains; without wrap
// the text up to its first newline, ellipsized when it had one or is longer
// than the box.
[[nodiscard]] std::vector<std::string> fallback_text_lines(std::string_view text, int columns, int rows, bool wrap);

} // namespace tovel::runtime
