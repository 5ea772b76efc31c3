#pragma once

// Conversions between the path forms of a project: the paths the stage uses
// (absolute, scene-relative, prim paths, store addresses), the project-
// relative "/"-separated paths of the server, and the portable scene
// reference. Pure text functions; no file system access.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

// The folder of an asset path: "Assets/Trees/oak.usda" gives "Assets/Trees",
// a bare file name gives "", an empty, absolute or URL path gives `fallback`.
std::string canonicalProjectAssetFolder(std::string_view path, std::string_view fallback);

// The project-relative path of a stage asset path, confined to the project:
// none for prim paths, URLs, store addresses, absolute paths outside the
// root, paths that climb out of the project, the cook cache, and scheme or
// drive prefixes.
std::optional<std::string> projectRelativeStageAssetPath(std::string_view assetPath, std::string_view projectRoot,
                                                         std::string_view sceneReference);

// A relative "/"-separated path inside the project, or "" when the reference
// has no portable form (absolute, drive letter, escaping).
std::string compactPortableProjectSceneReference(std::string_view reference);

std::string portableProjectSceneReference(std::string_view projectSceneReference, std::string_view projectRoot,
                                          std::string_view scenePath);

// `requested` itself when it exists; else the one existing folder whose last
// component matches its last component ignoring case; none when no folder or
// several folders match.
std::optional<std::string> resolvedProjectAssetFolder(std::string_view requested,
                                                      const std::vector<std::string>& availableFolders);

}  // namespace tovel::editor
