/*
 * Builds the project list of local mode from folders on disk. scanLocalProjects walks the search
 * roots, lets isPackage filter the entries and turns each accepted folder into a record through
 * readHostedProject, then adds the configured project the same way. Records meet in a map keyed by
 * standardised path, so one folder gives one row however it was reached. Path comparison is
 * textual throughout: links are not resolved and relative paths are not made absolute.
 */
#include "apps/usd_editor/model/session/local_project_scan.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

bool isPackage(const fs::directory_entry& entry) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The entry itself, not what a link names: a link is never listed as a
    // package (deleting it would be refused anyway).
    std::error_code error;
    const fs::file_status status = entry.symlink_status(error);
    return (extension == ".tovelproject" || extension == ".tovelproj") && !error && fs::is_directory(status);
}

// Expects a standardised root: "/srv/film/" has an empty filename until the trailing separator is
// gone. "/home/u/projects" gives "Local Project Folder", "/srv/film/" gives "film".
std::string folderLabel(const fs::path& root) {
    const std::string last = root.filename().string();
    return last == "projects" ? std::string("Local Project Folder") : last;
}

fs::path standardized(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    // lexically_normal keeps a trailing separator, so "/a/./b/" becomes "/a/b/" with an empty
    // filename, and parent_path then yields "/a/b". The relative-path test leaves a bare "/" as it
    // is.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace

HostedProject readHostedProject(const fs::path& package, const std::string& source, const std::string& currentPath) {
    const fs::path folder = standardized(package);
    HostedProject project;
    project.path = folder.string();
    project.source = source;
    project.name = folder.stem().string();
    project.scenePath = "Scenes/Main.usda";
    std::ifstream in(folder / "project.json", std::ios::binary);
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object. A
    // missing or unreadable manifest reads as empty text and ends the same way, so the defaults
    // set above stand.
    const nlohmann::json manifest =
        nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), nullptr,
                              false);
    if (manifest.is_object()) {
        const auto name = manifest.find("name");
        if (name != manifest.end() && name->is_string() && !name->get<std::string>().empty()) {
            project.name = name->get<std::string>();
        }
        const auto scene = manifest.find("mainScene");
        if (scene != manifest.end() && scene->is_string()) project.scenePath = scene->get<std::string>();
    }
    std::error_code error;
    const auto modified = fs::last_write_time(folder, error);
    // A folder whose time can't be read, such as a configured project that doesn't exist, keeps
    // the record's initial modifiedAt.
    if (!error) {
        project.modifiedAt = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(modified));
    }
    // Both sides go through standardized, so "/p/Film.tovelproject/" still matches
    // "/p/Film.tovelproject".
    project.isCurrent = !currentPath.empty() && standardized(currentPath).string() == project.path;
    project.role = "owner";
    project.canInvite = true;
    project.memberCount = 1;
    return project;
}

std::vector<HostedProject> scanLocalProjects(const std::vector<fs::path>& roots, const std::string& configuredProject) {
    std::map<std::string, HostedProject> byPath;
    for (const fs::path& root : roots) {
        std::error_code error;
        fs::directory_iterator entries(root, error);
        if (error) continue;
        for (const fs::directory_entry& entry : entries) {
            if (entry.path().filename().string().starts_with(".") || !isPackage(entry)) continue;
            HostedProject project = readHostedProject(entry.path(), folderLabel(standardized(root)), configuredProject);
            byPath.insert_or_assign(project.path, std::move(project));
        }
    }
    if (!configuredProject.empty()) {
        HostedProject project = readHostedProject(configuredProject, "Current Connection", configuredProject);
        // Runs after the roots so that it wins: a configured project also found in a root keeps
        // one row, labelled "Current Connection" instead of the root's label.
        byPath.insert_or_assign(project.path, std::move(project));
    }
    std::vector<HostedProject> projects;
    for (auto& [path, project] : byPath) projects.push_back(std::move(project));
    std::sort(projects.begin(), projects.end(), [](const HostedProject& a, const HostedProject& b) {
        // When exactly one of the two is current, a goes first only if it is that one. Equal flags
        // fall through to the labels, which keeps the ordering strict as std::sort requires.
        if (a.isCurrent != b.isCurrent) return a.isCurrent;
        if (a.source != b.source) return localizedCaseInsensitiveCompare(a.source, b.source) < 0;
        return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return projects;
}

}  // namespace tovel::editor
