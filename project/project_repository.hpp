#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tovel {

// Where a project keeps its version-control repository, and the remote of
// that repository. The manifest names them; the environment and the
// repository's own .skerry/config.toml can supply the remote.

// The manifest's skerryRepository ("." when empty), relative to the project
// root unless absolute; absolute and lexically normal. read_project errors
// propagate.
[[nodiscard]] std::filesystem::path project_skerry_repository_path(const std::filesystem::path& project);

// VORN_SKERRY_REMOTE_URL, TOVEL_SKERRY_REMOTE_URL, the manifest's
// skerryRemoteURL, then the "remote_url" line of .skerry/config.toml; empty
// when none names one.
[[nodiscard]] std::string project_skerry_remote_url(const std::filesystem::path& project);

// The failure of every workspace operation on a project without a remote.
inline constexpr const char* kSkerryRemoteRequiredMessage =
    "native Skerry workspaces require a configured Skerry remote. Set skerryRemoteURL in project.json or "
    "TOVEL_SKERRY_REMOTE_URL.";

// Throws std::runtime_error(kSkerryRemoteRequiredMessage) unless the project
// has a remote; a project that cannot be read (no folder, no manifest, a
// manifest refused by read_project) is reported with read_project's error.
void require_project_skerry_remote(const std::filesystem::path& project);

// Whether a remote URL is known; any failure to find one counts as none.
[[nodiscard]] bool project_has_skerry_remote(const std::filesystem::path& project);

// The manifest's skerryRepositoryURL, else the one derived from the remote.
[[nodiscard]] std::string project_skerry_repository_url(const std::filesystem::path& project);

// remote + "/" + the project id when the id is valid; otherwise remote + "/" +
// the folder's stem reduced to [A-Za-z0-9._-] ("VornProject" when nothing is
// left). Empty for an empty remote.
[[nodiscard]] std::string project_skerry_repository_url_for_remote(const std::filesystem::path& project,
                                                                   std::string_view remote_url);

// The value of the first "remote_url" key of config.toml text; empty when none.
[[nodiscard]] std::string remote_url_from_config(std::string_view config);

// Maps a path inside a workspace checkout (<p>/.derived/skerry-workspaces/<id>/x)
// or a history preview (<p>/.derived/skerry-workspaces/.history-preview/<w>/<r>/<t>/x)
// to the same path in the project (<p>/x). Relative paths, and paths whose
// elements run out before the checkout's own are complete, come back
// lexically normal but otherwise unchanged.
[[nodiscard]] std::filesystem::path workspace_independent_project_path(const std::filesystem::path& path);

}  // namespace tovel
