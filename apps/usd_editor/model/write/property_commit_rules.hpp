#pragma once

// Which property edits the viewport previews live, and the key one slider
// gesture's deferred commit is kept under.

#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

// The component type, the property name, then every target entity path,
// joined with "|": one gesture over the same targets reuses the key, so a
// newer change replaces the waiting commit instead of adding one.
std::string sliderCommitKey(std::string_view componentType, std::string_view propertyName,
                            const std::vector<std::string>& entityPaths);

// The properties the viewport redraws while they are dragged (lights,
// materials, shapes, world settings); exact, case-sensitive names.
bool supportsViewportPropertyPreview(std::string_view componentType, std::string_view propertyName);

}  // namespace tovel::editor
