#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tovel {

// The whole file as text, bytes unchanged; empty when it cannot be read.
[[nodiscard]] std::string read_workspace_text_file(const std::filesystem::path& path);

// Replaces the file with `text` through a unique temporary, synced and
// renamed; the target is never removed first, so a reader sees the old text
// or the new. Creates missing parent folders. Throws std::runtime_error
// "could not create workspace folder: ", "could not write workspace file: "
// + the temporary path, or "could not install workspace file: ".
void write_workspace_text_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace tovel
