#pragma once

// Numbers in the JSON this module writes. Always std::to_chars: printf and
// streams follow the C locale, which a host process may have set to one with
// a decimal comma. A non-finite value has no JSON form and is written null.

#include <cstdint>
#include <string>

namespace tovel {

void append_json_unsigned(std::string& out, std::uint64_t value);
// Fixed notation with `decimals` digits after the point (16.670, 1.650000).
void append_json_fixed(std::string& out, double value, int decimals);
// Six significant digits as printf's %g: 0.03, 1.65, 1e-07, 1.23457e+06.
void append_json_general(std::string& out, double value);

// \u00xx (lowercase hex) for a control byte that has no short escape. The two
// string escapers of this module differ only in which bytes get short ones.
void append_json_unicode_escape(std::string& out, unsigned char byte);

}  // namespace tovel
