#pragma once

// The two ways values are written as text for the editor, made with
// std::to_chars so that the process locale can never change them.

#include <string>

namespace tovel {

// Fixed notation with six decimals, as %f writes it: 2 -> "2.000000".
[[nodiscard]] std::string fixed6_text(double value);

// General notation with at most six significant digits, as %g and a default
// text stream write it: 1 -> "1", 1234567 -> "1.23457e+06", 1e-05 -> "1e-05".
[[nodiscard]] std::string general6_text(double value);

}  // namespace tovel
