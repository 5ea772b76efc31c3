#pragma once

// The project file catalog: the asset files under a project's "Assets" and
// "Scripts" folders, one record per file whose extension names a kind of
// asset, each with the prim path scenes refer to it by. Nothing is cached:
// every call walks the folders again.

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/ids/stable_id.hpp"

#include <filesystem>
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

// A valid prim name: "Asset" for an empty text, every byte other than an
// ASCII letter, digit or "_" replaced by "_", and "_" in front of a leading
// digit.
[[nodiscard]] std::string sanitize_asset_name(std::string_view text);

// Both folders' records, sorted by asset path then relative path, the first
// record of each id kept. Makes the folder absolute with the throwing call.
[[nodiscard]] std::vector<ProjectAssetRecord> list_project_asset_catalog(const std::filesystem::path& project_folder);

}  // namespace tovel
