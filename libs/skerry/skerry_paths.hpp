// Which paths of a working folder the store tracks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace skerry {

// A path relative to the working folder, with "/" separators and not
// normalised, is hidden (never tracked, listed, compared or written) when it
// is empty, is "project.json.tmp", has a last element beginning with
// "project.json.before-", begins with "Build/", "Cooked/", "Content/",
// "Contents/", "Workspaces/", ".derived/", ".skerry/" or ".", or holds an
// element beginning with a dot anywhere below.
[[nodiscard]] bool relative_path_is_hidden(std::string_view path);

// Whether writing `relative` below `root` would pass through a symbolic link
// that leads out of the root. A link as the last element does not count: it
// is replaced, never written through.
[[nodiscard]] bool writing_leaves_root(const std::filesystem::path& root, const std::string& relative);

}  // namespace skerry
