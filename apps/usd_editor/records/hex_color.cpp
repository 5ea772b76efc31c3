/*
 * Reads colour text by cutting its ends, then building one number digit by digit with hexDigit and
 * splitting that number into three channels from 0 to 1.
 */
#include "apps/usd_editor/records/hex_color.hpp"

#include <string_view>

namespace tovel::editor {
namespace {

bool trimmed(char c) { return c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::optional<unsigned> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::optional<RgbColor> rgbColorFromHex(std::string_view text) {
  while (!text.empty() && trimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && trimmed(text.back())) text.remove_suffix(1);
  // The length is tested before any sign is taken off, so a sign uses up one of the six places:
  // "+12345" is read as 0x012345.
  if (text.size() != 6) return std::nullopt;
  std::string_view digits = text;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  unsigned value = 0;
  for (const char c : digits) {
    const auto digit = hexDigit(c);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
  }
  // An unsigned parse of a negative number wraps; only "-00000" stays a colour.
  if (negative && value != 0) return std::nullopt;
  // For "#3d8bfd" the bytes are 0x3d, 0x8b and 0xfd, giving 61/255, 139/255 and 253/255.
  return RgbColor{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

}  // namespace tovel::editor
