#pragma once

// The lines of an agent command line's output: split at every line break
// (LF, VT, FF, CR, U+0085, U+2028, U+2029) with empty pieces dropped, so CR
// LF endings, blank lines and a trailing break add no line.

#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

[[nodiscard]] std::vector<std::string> agentOutputLines(std::string_view output);

}  // namespace tovel::editor
