#pragma once

// The folder a scene may read sources from. Scripts, manifests, mesh sources
// and texture files named by a scene are read only inside it, so a scene file
// cannot make the reader or the cook open files elsewhere on the machine.

#include <filesystem>

namespace tovel {

// The nearest enclosing project package, else the scene's own folder, with
// symbolic links resolved.
[[nodiscard]] std::filesystem::path scene_project_scope(const std::filesystem::path& scene_path);

// Whether `file`, once symbolic links are resolved, lies inside `scope`
// (the scope folder itself does not count).
[[nodiscard]] bool is_within_project_scope(const std::filesystem::path& scope, const std::filesystem::path& file);

// `path` with symbolic links resolved as far as it exists; the absolute,
// lexically normal path when that fails.
[[nodiscard]] std::filesystem::path resolved_or_absolute(const std::filesystem::path& path);

}  // namespace tovel
