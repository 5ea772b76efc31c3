#pragma once

// The project file catalog: the asset files under a project's "Assets" and
// "Scripts" folders, one record per file whose extension names a kind of
// asset, each with the prim path scenes refer to it by. Nothing is cached:
// every call walks the folders again.

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/ids/stable_id.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

struct ProjectAssetRecord {
    StableAssetId id{};         // make_stable_asset_id of asset_path
    AssetKind kind = AssetKind::unknown;
    std::string name;           // the sanitised stem; "scripts." + it under Scripts
    std::string asset_path;     // "/World/TovelAssets/" + stem ("scripts_" + stem under Scripts)
    std::string relative_path;  // from the project folder, e.g. Assets/Props/Crate.fbx
    std::string file_path;      // absolute, lexically normal
};

// The nearest folder at or above `path` that holds a regular file
// "project.json"; none when there is none.
[[nodiscard]] std::optional<std::filesystem::path> find_project_files_root(const std::filesystem::path& path);

// The asset kind of a file by its lower-cased extension: under Scripts only
// ".lua" counts (script); under Assets the mesh, sound, texture, animation,
// material and font extensions. Unknown means not listed.
[[nodiscard]] AssetKind project_asset_kind(const std::filesystem::path& path, bool scripts);

// Whether `file`, links resolved, lies inside `root` (links resolved too).
// Catalogs leave out files that a link takes out of the project.
[[nodiscard]] bool resolves_inside(const std::filesystem::path& root, const std::filesystem::path& file);

// The regular files below `folder` (a catalog folder of the project at
// `root`) that `keep` accepts, in path order: folders and files whose path
// from the root has a component beginning with "." are passed over, and so
// are files a link takes out of the project. A folder that cannot be read
// ends its walk; what was found stays.
[[nodiscard]] std::vector<std::filesystem::path> project_folder_files(
    const std::filesystem::path& root, const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::path&)>& keep);

// Both folders' records, sorted by asset path then relative path, the first
// record of each id kept. Makes the folder absolute with the throwing call.
[[nodiscard]] std::vector<ProjectAssetRecord> list_project_asset_catalog(const std::filesystem::path& project_folder);

}  // namespace tovel
