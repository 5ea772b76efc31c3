#pragma once

// The project tool's whole-file helpers, on raw bytes.

#include <filesystem>
#include <string>

namespace tovel::client {

// Throws std::runtime_error "could not read " + path.
[[nodiscard]] std::string read_project_tool_file(const std::filesystem::path& path);

// Replaces the file atomically, so that a crash leaves the old bytes or the
// new ones, never a part: the file is a user's scene. Throws
// std::runtime_error "could not write " + path.
void write_project_tool_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tovel::client
