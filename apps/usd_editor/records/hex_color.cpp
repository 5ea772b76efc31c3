#include "apps/usd_editor/records/hex_color.hpp"

#include <string>

#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

std::optional<RgbColor> colorFromHex(std::string_view text) {
  std::string digits;
  for (const char c : trimmedWhitespace(text)) {
    if (c != '#') digits += c;
  }
  if (digits.size() != 6) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    value = value * 16 + digit;
  }
  return RgbColor{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

}  // namespace tovel::editor
