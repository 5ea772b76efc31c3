#pragma once

// Projects on this machine, without a project server: a package is a folder
// named "<stem>.tovelproject" in the local projects folder. Creating one runs
// the project tool; deleting one removes only a real package folder directly
// inside a projects folder. Neither touches the GUI: the caller runs create
// on a worker.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

// What opening a package on this machine hands the edit helper: the
// package folder and its scene (the manifest's scene, taken as it stands
// when absolute and inside the package otherwise), both standardised.
struct LocalSceneToOpen {
    std::string scenePath;
    std::string projectPath;
    bool operator==(const LocalSceneToOpen&) const = default;
};
LocalSceneToOpen localSceneToOpen(const std::string& projectPath, const std::string& scenePath);

// The first package path in `root` that does not exist yet for `name`:
// "<stem>.tovelproject", then "<stem> 2.tovelproject", "<stem> 3..." and so on.
std::filesystem::path uniqueHostedProjectURL(const std::filesystem::path& root, std::string_view name);

// Creates `root` (and what leads to it) and runs `projectTool` create for
// `package` named `displayName` from `templateScene`. Throws on failure with
// the tool's own error text.
void createLocalProject(const std::string& projectTool, const std::filesystem::path& root,
                        const std::filesystem::path& package, const std::string& displayName,
                        const std::string& templateScene);

// Removes the package at `package` (the project named `name`) when it is a
// real folder (not a link) directly inside one of `searchRoots`, with the
// package extension and a regular "project.json"; links inside are removed,
// never followed. Answers the status line to show.
std::string deleteLocalProject(const std::vector<std::filesystem::path>& searchRoots,
                               const std::filesystem::path& package, const std::string& name);

}  // namespace tovel::editor
