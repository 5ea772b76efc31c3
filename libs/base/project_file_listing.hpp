#pragma once

// The files of a project folder as the project lists them to its users: what
// the editor shows of a local project and what the server hands out for a
// workspace's checkout. Both read this one walk, so the two lists agree.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// The project-relative paths ("/"-separated) of the regular files under
// `folder`, in the order the walk meets them. Left out: hidden entries (a
// name starting with "."; their folders are not entered), the manifest
// "project.json" at the top, the top-level folders "Contents", "Build",
// "Cooked" and ".derived", folders (only files are listed), and every link
// whose target is missing or lies outside `folder`. Links to folders are
// never entered, so a link cannot lead the walk out of the project or round
// in a circle. A folder that cannot be read gives what was read before it;
// a missing `folder` gives an empty list.
[[nodiscard]] std::vector<std::string> list_project_files(const std::filesystem::path& folder);

// Whether list_project_files(folder) would name `relative_path` now, without
// walking the rest of the folder: for one file another program touched.
[[nodiscard]] bool project_lists_file(const std::filesystem::path& folder, std::string_view relative_path);

// Whether a project-relative path names something the listing leaves out by
// its name alone (the manifest, the reserved top-level folders, hidden names).
[[nodiscard]] bool project_listing_excludes(std::string_view relative_path);

}  // namespace tovel
