#pragma once

// Texts and numbers as they go into viewport command fields. Fields are
// separated by "|" and lines by line feeds, so free text never carries
// either: a field loses them before it is written.

#include <string>
#include <string_view>

namespace tovel::editor {

// "|", line feed and carriage return each become a space: tokens, preview
// fields, anchor paths, workspace and project texts, content URLs, and the
// prim paths of selection and instanced lists.
std::string viewportFieldText(std::string_view text);
// A key line's characters: "|" and control characters are dropped.
std::string viewportKeyCharacters(std::string_view text);
// The shortest decimal that reads back exactly, ".0" kept on whole values.
std::string viewportNumber(double value);
inline std::string_view viewportFlag(bool value) { return value ? "1" : "0"; }

}  // namespace tovel::editor
