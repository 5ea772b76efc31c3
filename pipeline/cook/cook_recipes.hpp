#pragma once

// Recipe texts: everything a cooked result depends on, written into one text
// whose cache hash names the cooked file. A change of any input names another
// file, so nothing is ever invalidated in place.

#include "pipeline/scene/source_scene.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace tovel {

inline constexpr std::string_view kMeshCookVersion = "vorn-mesh-cook-v30-skerry-leaf-dependencies";
inline constexpr std::string_view kTextureCookVersion = "vorn-texture-cook-v2";
inline constexpr std::string_view kFontCookVersion = "vorn-font-cook-v1";

// The workspace-independent, weakly canonical form of a source path; store
// URIs and package-relative paths come back as given. Memoised per process.
[[nodiscard]] std::string canonical_asset_source_identity(const std::string& text);

// Appends `separator` + "skerry-hash:" + the file's content key, or
// `separator` + "content-hash-unavailable" when no key can be had.
void append_project_file_generation(std::string& out, const std::filesystem::path& file, std::string_view separator);

// The recipe head of a mesh cooked from its own file: version, id, name, both
// identities (workspace independent) and, when the file (first non-empty of
// `file`, `second_identity`, `first_identity`) is a regular file, its size
// and content key.
[[nodiscard]] std::string mesh_file_cook_source_fingerprint(StableAssetId id, std::string_view name,
                                                            std::string_view first_identity,
                                                            std::string_view second_identity,
                                                            std::string_view file);

// The mesh recipe without its layer entries.
[[nodiscard]] std::string mesh_asset_source_recipe_prefix(const SourceAsset& asset);
// The prefix followed by one entry per layer file of the asset's composition
// index: the recipe text that names the cooked mesh.
[[nodiscard]] std::string mesh_asset_source_fingerprint(const SourceAsset& asset);
// The same by the layer files alone, whatever the held stage shows: the
// recipe of a cook that read a stage of its own.
[[nodiscard]] std::string mesh_asset_layer_files_fingerprint(const SourceAsset& asset);
[[nodiscard]] std::string texture_asset_recipe_text(const SourceAsset& asset);
[[nodiscard]] std::string font_asset_recipe_text(const SourceAsset& asset);

// The recipe of a mesh the scene defines, cooked from the scene's held
// stage: its identity and settings, and the content key of what its cook
// reads there (held_prim_content_key). mesh_asset_source_fingerprint gives
// it wherever such a key can be had, so that an edit elsewhere in the
// scene's layers names the same cook.
[[nodiscard]] std::string held_prim_recipe(const SourceAsset& asset, std::string_view key);

// While one lives, mesh_asset_source_fingerprint gives this thread `recipe`
// for the asset (the same id and source): the side files of a cook go under
// the recipe of what it read, even once an edit has moved the scene on.
class MeshRecipePin {
public:
    MeshRecipePin(const SourceAsset& asset, std::string recipe);
    ~MeshRecipePin();
    MeshRecipePin(const MeshRecipePin&) = delete;
    MeshRecipePin& operator=(const MeshRecipePin&) = delete;

private:
    std::size_t depth_;
};

// The cooked files named by those recipes, in the asset's cache folders.
[[nodiscard]] std::filesystem::path cooked_mesh_cache_path_for_recipe(const SourceAsset& asset,
                                                                      std::string_view recipe);
[[nodiscard]] std::filesystem::path cooked_mesh_cache_path(const SourceAsset& asset);
[[nodiscard]] std::filesystem::path cooked_texture_cache_path(const SourceAsset& asset);
[[nodiscard]] std::filesystem::path cooked_font_cache_path(const SourceAsset& asset);

}  // namespace tovel
