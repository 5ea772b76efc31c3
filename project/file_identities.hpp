// Content identities of project files, cached for the life of the process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovel {

// The identity cache alone: never reads the file, never asks the store.
[[nodiscard]] std::optional<std::string> cached_project_file_content_hash(const std::filesystem::path& file);
// Stores the identity under the file's normal path and its workspace-independent path.
void remember_committed_project_file_identity(const std::filesystem::path& file, std::string_view identity);
// The cached identity, else "sha256:" + the hash of the file's bytes; none
// for an empty path, a path that is no regular file, or an unreadable file.
[[nodiscard]] std::optional<std::string> project_file_content_hash(const std::filesystem::path& file);

}  // namespace tovel
