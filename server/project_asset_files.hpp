#pragma once

// The file side of the asset operations: every path a request names is
// parsed and confined here once, so no route touches the project's files
// with a path it built itself. The folders and files are then opened
// beneath the project's real root and written through those descriptors
// with the shared writers of libs/base/new_file_writes.hpp (the *At forms):
// a link swapped in after the check cannot lead a write out, no reader ever
// sees part of a file at its name, and no temporary file outlives a failure.

#include "libs/base/file_descriptor.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovel::server {

// A project-relative path from a request, checked against the project.
struct ConfinedProjectPath {
    std::string relative;            // "/"-separated, lexically normal, never empty
    std::filesystem::path absolute;  // under the project root
};

enum class ConfinedTarget {
    anything,      // the path need not exist (a folder or a file to be)
    regular_file,  // an existing regular file (through links that stay inside)
};

// The path, or none with `failure` set. Refused: an empty path, NUL, a ".."
// component, an absolute path outside the project, a path the project
// listing leaves out by name (the manifest, hidden and reserved folders),
// and anything whose resolved form (symbolic links followed) leaves the
// project's real root. `root` is the project root as served, `real_root` the
// same with links resolved.
[[nodiscard]] std::optional<ConfinedProjectPath> confine_project_path(const std::filesystem::path& root,
                                                                      const std::filesystem::path& real_root,
                                                                      std::string_view text, ConfinedTarget target,
                                                                      std::string& failure);

// A folder of the project opened beneath its real root: the writes of
// libs/base/new_file_writes.hpp and removals are made relative to `fd`, so a
// folder swapped for a link leading out after the check cannot redirect
// them.
struct OpenProjectFolder {
    UniqueFd fd;
    std::filesystem::path absolute;  // as served: root / relative, for replies
};

// Opens the project-relative folder (confined first, as a request's path),
// each part resolved beneath the project's real root; with `make`, missing
// parts are made one at a time, each inside the part opened before. Throws
// with the reason.
[[nodiscard]] OpenProjectFolder open_project_folder(const std::filesystem::path& root,
                                                    const std::filesystem::path& real_root, std::string_view relative,
                                                    bool make);
// The project's real root itself.
[[nodiscard]] OpenProjectFolder open_project_root(const std::filesystem::path& root,
                                                  const std::filesystem::path& real_root);
// The folder holding a confined path.
[[nodiscard]] OpenProjectFolder open_folder_of(const std::filesystem::path& real_root,
                                               const ConfinedProjectPath& path);
// A confined file opened for reading beneath the project's real root. Throws.
[[nodiscard]] UniqueFd open_project_file(const std::filesystem::path& real_root, const ConfinedProjectPath& path);

// Removes a confined regular file and syncs its folder. Throws.
void remove_project_file(const std::filesystem::path& real_root, const ConfinedProjectPath& path);

}  // namespace tovel::server
