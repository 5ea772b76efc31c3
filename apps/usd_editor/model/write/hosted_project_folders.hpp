#pragma once

// Local project folders: directories named "*.tovelproject" or
// "*.tovelproj" (any letter case) directly inside a search folder.

#include <filesystem>
#include <vector>

namespace tovel::editor {

// In listing order, hidden entries and plain files skipped; empty when the
// folder cannot be listed (missing, no permission): the scan reports nothing.
std::vector<std::filesystem::path> hostedProjects(const std::filesystem::path& folder);

}  // namespace tovel::editor
