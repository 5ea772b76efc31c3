#pragma once

// The folders of a $PATH text that programs are looked for in.

#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

// Each absolute entry of `path` in order; a relative (or empty) entry would
// name a program in whatever folder is current, so it is left out.
std::vector<std::string> absoluteSearchFolders(std::string_view path);

}  // namespace tovel::editor
