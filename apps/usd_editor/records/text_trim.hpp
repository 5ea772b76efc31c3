#pragma once

#include <string_view>

namespace tovel::editor {

// `text` without white space and line breaks at either end (ASCII white
// space, U+0085, U+00A0 and the Unicode spaces, line and paragraph separators).
std::string_view trimmedWhitespace(std::string_view text);

// Empty once trimmed.
inline bool blank(std::string_view text) { return trimmedWhitespace(text).empty(); }

}  // namespace tovel::editor
