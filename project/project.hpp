#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovel {

// The manifest of a project package (project.json). A default manifest
// carries the defaults that reading uses for absent keys.
struct ProjectManifest {
    std::int32_t version = 1;
    std::string id;
    std::string name = "Untitled";
    std::string main_scene = "Scenes/Main.usda";
    std::string content_store = "skerry";
    std::string skerry_repository = ".";
    std::string skerry_remote_url;
    std::string skerry_repository_url;
};

// A package as read from disk.
struct Project {
    std::filesystem::path root;  // absolute and lexically normal
    ProjectManifest manifest;
};

// True when the extension is exactly ".tovelproject" or ".tovelproj".
[[nodiscard]] bool is_project_package_path(const std::filesystem::path& path);

// 12 to 64 characters, each an ASCII letter or digit, '_' or '-'.
[[nodiscard]] bool is_valid_project_id(std::string_view id);

// The package folder joined with "project.json"; touches no file.
[[nodiscard]] std::filesystem::path project_manifest_path(const std::filesystem::path& package);

// Reads the manifest, which must be a JSON object whose known keys hold
// strings ("version" a whole number); unknown keys are allowed and ignored.
// Throws std::runtime_error "Project is not a directory: " + path,
// "Could not open " + manifest path, or "Invalid project manifest: " +
// manifest path + ": " + the reason (for text that does not parse, the
// parser's message with line and column).
[[nodiscard]] Project read_project(const std::filesystem::path& package);

// For a package path its main scene; any other path unchanged.
[[nodiscard]] std::filesystem::path resolve_project_scene_path(const std::filesystem::path& path);

// Creates (or re-creates, with a new identifier) a package: folders, manifest,
// Contents/Info.plist and the main scene (copied from `template_scene` when it
// is not empty). The history of the new project is initialised elsewhere.
void create_project_package(const std::filesystem::path& package, std::string_view name,
                            const std::filesystem::path& template_scene);

// Returns the manifest's identifier, first inserting a new one when it is
// missing or invalid. A manifest that does not read is refused as by
// read_project and left as it is.
std::string ensure_project_id(const std::filesystem::path& package);

// For "skerry" projects: makes sure the manifest names the remote URL and the
// repository URL, taking the remote from the environment when needed. A
// manifest that does not read is refused as by read_project and left as it is.
void ensure_project_skerry_configuration(const std::filesystem::path& package);

// remote URL without trailing '/' + "/" + id; empty for an empty remote.
// Throws std::runtime_error for an invalid id.
[[nodiscard]] std::string project_skerry_repository_url_for_id(std::string_view remote_url, std::string_view id);

// The folder made absolute against the working folder, then lexically normal;
// when the absolute form cannot be computed, the path made lexically normal.
[[nodiscard]] std::filesystem::path absolute_normalized(const std::filesystem::path& path);

}  // namespace tovel
