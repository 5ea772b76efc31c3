#pragma once

// The few lines of a script file the project pane shows as its preview.

#include <optional>
#include <string>
#include <string_view>

namespace tovel::editor {

inline constexpr std::size_t kScriptPreviewByteLimit = 16'384;
inline constexpr std::size_t kScriptPreviewLineLimit = 7;

// From the first 16,384 bytes: line ends made LF, TABs two spaces, the
// leading blank lines dropped, then at most 7 lines as they are. None when
// those bytes are not UTF-8 (also a character cut at the limit); the empty
// text when every line is blank.
std::optional<std::string> scriptAssetPreviewText(std::string_view bytes);

}  // namespace tovel::editor
