#pragma once

// The two text rules for a new project's name: the display name typed for a
// hosted project, and the file-name stem of a local project's folder.

#include <string>
#include <string_view>

namespace tovel::editor {

// Trimmed at both ends (inner spaces kept); "Untitled" when nothing remains.
std::string cleanProjectDisplayName(std::string_view name);

// Letters, marks, digits, space, "-" and "_" kept (any other scalar becomes a
// space), runs of spaces made one, trimmed; "Untitled" when nothing remains.
// The result is in canonical composition.
std::string projectFileStem(std::string_view name);

}  // namespace tovel::editor
