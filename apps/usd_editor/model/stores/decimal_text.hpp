#pragma once

#include <string>

namespace tovel::editor {

// The shortest digits that read back exactly, locale-free: ".0" on whole
// values, fixed notation for 1e-4 <= |x| < 1e16, exponent form otherwise.
std::string shortestDecimal(double value);

}  // namespace tovel::editor
