// Which paths of a working folder the store tracks.
#pragma once

#include <string_view>

namespace skerry {

// A path relative to the working folder, with "/" separators and not
// normalised, is hidden (never tracked, listed, compared or written) when it
// is empty, is "project.json.tmp", has a last element beginning with
// "project.json.before-", begins with "Build/", "Cooked/", "Content/",
// "Contents/", "Workspaces/", ".derived/", ".skerry/" or ".", or holds an
// element beginning with a dot anywhere below.
[[nodiscard]] bool relative_path_is_hidden(std::string_view path);

}  // namespace skerry
