/*
 * Strips white space from both ends by measuring one space character at a time and shrinking the
 * view by its length, so the result points into the caller's buffer and nothing is copied.
 */
#include "apps/usd_editor/records/text_trim.hpp"

#include <array>

namespace tovel::editor {
namespace {

constexpr std::array<std::string_view, 19> kMultiByteSpaces{
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029",
    "\u202F", "\u205F", "\u3000"};

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Length of the white space at the front of `text`, 0 when there is none.
std::size_t leading_space(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_space(text.front())) return 1;
  for (std::string_view space : kMultiByteSpaces) {
    // The whole encoded sequence is compared and its full length returned, so a cut never splits a
    // character: in UTF-8, U+00A0 takes two bytes and U+3000 three.
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t trailing_space(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_space(text.back())) return 1;
  for (std::string_view space : kMultiByteSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view trimmedWhitespace(std::string_view text) {
  while (const std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (const std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

}  // namespace tovel::editor
