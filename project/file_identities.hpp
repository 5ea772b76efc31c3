// Content identities of project files, cached for the life of the process.
// Files in a store repository get the store's identity (64 hex digits),
// asked for in batches by one worker thread per repository; any other file
// gets "sha256:" + the hash of its bytes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// Turns off every store lookup of this process; nothing turns it on again.
void disable_skerry_file_identity_lookups();
[[nodiscard]] bool skerry_file_identity_lookups_disabled();
// Asks the store for the identities of the files that lie in repositories and
// waits, within limits (20 s; 250 ms once a worker is known to be slow).
void prewarm_project_file_content_hashes(const std::vector<std::filesystem::path>& files);
// The identity cache alone: never reads the file, never asks the store.
[[nodiscard]] std::optional<std::string> cached_project_file_content_hash(const std::filesystem::path& file);
// Stores the identity under the file's normal path and its workspace-independent path.
void remember_committed_project_file_identity(const std::filesystem::path& file, std::string_view identity);
// The identity; none for an empty path, a path that is no regular file, or
// an unreadable file.
[[nodiscard]] std::optional<std::string> project_file_content_hash(const std::filesystem::path& file);
// The root of the store repository (a folder holding .skerry/config.toml)
// that contains `folder`; memoised.
[[nodiscard]] std::optional<std::filesystem::path> skerry_repository_containing(const std::filesystem::path& folder);

}  // namespace tovel
