#pragma once

// Numbers written as text, always through std::to_chars: printf and streams
// follow the process locale, which a host may have set to one with a decimal
// comma. These write what to_chars gives for every value, non-finite ones
// included ("inf", "nan"); JSON writers check for those first.

#include <string>

namespace tovel {

// Fixed notation with `decimals` digits after the point, as %.Nf writes it:
// (2, 6) -> "2.000000", (16.67, 3) -> "16.670".
void append_fixed_text(std::string& out, double value, int decimals);

// General notation with at most six significant digits, as %g and a default
// text stream write it: 1 -> "1", 1234567 -> "1.23457e+06", 1e-05 -> "1e-05".
void append_general6_text(std::string& out, double value);

// The shortest text that reads back as exactly this value, in whichever of
// fixed and scientific notation is shorter: 90 -> "90", 1e-07 -> "1e-07",
// 1234.567f -> "1234.567" (six significant digits would cut it). The float
// form is the float's own shortest (0.1f -> "0.1", not the digits of the
// double it widens to).
[[nodiscard]] std::string shortest_text(double value);
[[nodiscard]] std::string shortest_text(float value);

[[nodiscard]] inline std::string fixed6_text(double value) {
    std::string out;
    append_fixed_text(out, value, 6);
    return out;
}

[[nodiscard]] inline std::string general6_text(double value) {
    std::string out;
    append_general6_text(out, value);
    return out;
}

}  // namespace tovel
