#pragma once

#include <cstdint>
#include <string>

namespace tovel::editor {

// The shortest digits that read back exactly, locale-free: ".0" on whole
// values, fixed notation for 1e-4 <= |x| < 1e16, exponent form otherwise.
std::string shortestDecimal(double value);

// Nanoseconds as milliseconds in that form ("12.5").
inline std::string millisecondsText(std::uint64_t nanoseconds) {
    return shortestDecimal(static_cast<double>(nanoseconds) / 1'000'000.0);
}

}  // namespace tovel::editor
