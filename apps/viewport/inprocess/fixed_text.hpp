#pragma once

#include <string>

namespace vorn::ipad {

// printf("%.<precision>f") independent of the locale (a Qt host sets the
// process locale from the environment, and printf would follow it). Any
// double fits, the largest finite one included.
[[nodiscard]] std::string fixed_text(double value, int precision);

} // namespace vorn::ipad
