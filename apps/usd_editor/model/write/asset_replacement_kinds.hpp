#pragma once

// What may replace a project asset: its replacement kind and the file
// extensions the replace and source pickers offer for that kind.

#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// The kind of the item's file name (its path when the name is empty);
// when that says "File", the item's own kind word mapped to a file kind
// ("sound" -> "Audio", "model" -> "Mesh", "texture" -> "Image", ...), or
// kept as it is when it maps to none.
std::string replacementKind(const ProjectAssetItem& item);

// Extensions without the dot, in the pickers' order; none for any kind
// outside the table (exact, case-sensitive kind words).
std::vector<std::string> replacementExtensions(std::string_view kind);

}  // namespace tovel::editor
