/*
 * Scans one folder, without descending, for directories whose extension marks them as projects.
 * Each entry passes the cheap name tests before the file system is asked for its kind.
 */
#include "apps/usd_editor/model/write/hosted_project_folders.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace tovel::editor {

std::vector<std::filesystem::path> hostedProjects(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> projects;
    std::error_code error;
    // With the error code the constructor reports a missing folder instead of throwing.
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return projects;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The extension was lowered first, so "Game.TovelProject" matches, while the returned path
        // keeps its own spelling.
        if (extension != ".tovelproject" && extension != ".tovelproj") continue;
        std::error_code kindError;
        // A folder reached through a link counts as a folder; an entry whose
        // kind cannot be read is dropped.
        if (!entry.is_directory(kindError) || kindError) continue;
        projects.push_back(entry.path());
    }
    return projects;
}

}  // namespace tovel::editor
