/*
 * Names, creates, opens and deletes project packages kept as folders on this machine.
 * uniqueHostedProjectURL proposes a free path, createLocalProject makes the parent folder and
 * hands the work to the project tool, and localSceneToOpen pairs a package with its scene.
 * deleteLocalProject removes nothing until a chain of checks has passed, each with its own status
 * text. No state is kept between calls; the file system is asked each time.
 */
#include "apps/usd_editor/model/session/local_projects.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "apps/usd_editor/model/catalog/project_names.hpp"
#include "apps/usd_editor/model/process/run_process.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPackageExtension = ".tovelproject";

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Looks at the entry itself, so a link whose target is gone still occupies its name.
bool taken(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Both made absolute and normal, without resolving links: a link named as a
// projects folder's child is still that child, and is refused as a link.
// "/p/" and "/p" name one folder: a projects folder written with a trailing
// separator still holds its packages.
fs::path plain(const fs::path& path) {
    // Made absolute first, so a relative root and an absolute package path can be compared as
    // text.
    fs::path normal = fs::absolute(path).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace

LocalSceneToOpen localSceneToOpen(const std::string& projectPath, const std::string& scenePath) {
    const std::string project = standardizedFilePath(projectPath);
    // An absolute scene is taken alone. Otherwise "/p/A.tovelproject" with "Scenes/Main.usda"
    // gives "/p/A.tovelproject/Scenes/Main.usda".
    const std::string scene = scenePath.starts_with('/') ? standardizedFilePath(scenePath)
                                                          : standardizedFilePath(project + "/" + scenePath);
    // Scene first, then project, as the struct declares them. Both are strings, so a swap would
    // still compile.
    return LocalSceneToOpen{scene, project};
}

fs::path uniqueHostedProjectURL(const fs::path& root, std::string_view name) {
    const std::string stem = projectFileStem(name);
    fs::path candidate = root / (stem + kPackageExtension);
    // The unnumbered name counts as the first, so numbering starts at 2: with "Film.tovelproject"
    // and "Film 2.tovelproject" present, the result is "Film 3.tovelproject". Nothing is created
    // here.
    for (int number = 2; taken(candidate); ++number) {
        candidate = root / (stem + " " + std::to_string(number) + kPackageExtension);
    }
    return candidate;
}

void createLocalProject(const std::string& projectTool, const fs::path& root, const fs::path& package,
                        const std::string& displayName, const std::string& templateScene) {
    // An existing root is no error; a failure throws before the tool is started.
    fs::create_directories(root);
    runProcess(projectTool, {"create", package.string(), "--name", displayName, "--template", templateScene}, "",
               false);
}

std::string deleteLocalProject(const std::vector<fs::path>& searchRoots, const fs::path& package,
                               const std::string& name) {
    const fs::path target = plain(package);
    const std::string extension = lowered(target.extension().string());
    if (extension != ".tovelproject" && extension != ".tovelproj") return "Delete project failed: not a Vorn project";
    std::error_code error;
    const bool inRoot = std::any_of(searchRoots.begin(), searchRoots.end(), [&](const fs::path& root) {
        // The parent must equal a root exactly: under root "/p", "/p/X.tovelproject" passes and
        // "/p/a/X.tovelproject" is refused. Empty roots are passed over and match nothing.
        return !root.empty() && plain(root) == target.parent_path();
    });
    if (!inRoot) return "Delete project failed: the project is not directly inside a projects folder";
    const fs::file_status status = fs::symlink_status(target, error);
    // Tested before the folder check, since the unfollowed status of a link is not a directory and
    // would otherwise be reported as missing.
    if (fs::is_symlink(status)) return "Delete project failed: the project is a link";
    if (!fs::is_directory(status)) return "Delete project failed: the project folder is missing";
    if (!fs::is_regular_file(fs::symlink_status(target / "project.json", error))) {
        return "Delete project failed: project manifest is missing";
    }
    // remove_all removes links themselves, never what they point at.
    fs::remove_all(target, error);
    // remove_all clears or sets the error code itself, so a value left by the status calls above
    // doesn't count. On failure part of the contents may already be gone.
    if (error) return "Delete project failed: " + error.message();
    return "Deleted " + name;
}

}  // namespace tovel::editor
