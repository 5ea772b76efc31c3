#pragma once

// The report's "assets" section: one record per active asset of the loaded
// scene, with a cache key that changes when its source file changes, shading
// settings, mesh bounds and slots, and a script's declared properties.

#include "tools/usd_inspector/inspector/component_records.hpp"
#include "pipeline/scene/source_scene.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

struct JsonMaterialSlot {
    std::string name;
    std::string material;
};

struct JsonAsset {
    std::uint64_t id = 0;
    std::string path;
    std::string name;
    std::string kind;
    std::string source;
    std::string store_uri;
    std::string cache_key;
    std::uint64_t source_recipe_hash = 0;
    std::string shared_cook_key;
    std::string shader_model = "pbr";
    std::string surface_mode = "opaque";
    std::int32_t decal_layer = 0;
    std::array<float, 4> base_color{0.15f, 0.55f, 1.0f, 1.0f};
    std::optional<std::array<float, 3>> bounds_center;
    std::optional<std::array<float, 3>> bounds_dimensions;
    float roughness = 0.55f;
    float metallic = 0.0f;
    std::array<std::string, 5> textures;  // base colour, normal, roughness, metallic, emissive
    std::array<std::uint64_t, 5> texture_ids{};
    std::vector<JsonMaterialSlot> material_slots;
    bool double_sided = false;
    std::vector<JsonProperty> script_properties;
};

// "|size:<bytes>|mtime:<ns since 1970>" of a regular file (pieces that cannot
// be read left out); empty for anything else.
[[nodiscard]] std::string source_fingerprint(const std::string& path);

[[nodiscard]] std::string asset_cache_key(const SourceAsset& asset, std::string_view kind, std::string_view fingerprint);

// The normalised path of an asset's source file, as the fingerprints name
// it; empty for an asset without one.
[[nodiscard]] std::string asset_source_path(const SourceAsset& asset);

// Fingerprints of every active asset's source, one per normalised path.
[[nodiscard]] std::map<std::string, std::string> asset_source_fingerprints(const SourceScene& scene);

// The properties a script asset's source declares, read only inside `scope`
// (see is_within_project_scope); none for a script outside it.
[[nodiscard]] std::vector<JsonProperty> script_asset_properties(const SourceAsset& script,
                                                                const std::filesystem::path& scope);

struct AssetRecords {
    std::vector<JsonAsset> assets;
    ScriptPropertyTable scripts;
};

struct AssetRecordOptions {
    bool no_asset_cook = false;  // meshes without a payload are not cooked for bounds and slots
    bool streaming_stage = false;
};

// Scripts and mesh sources are read only inside `scope` (see
// is_within_project_scope); a mesh without a payload is cooked (through the
// cook cache) unless `no_asset_cook` is set.
[[nodiscard]] AssetRecords build_asset_records(const SourceScene& scene,
                                               const std::map<std::string, std::string>& fingerprints,
                                               const std::filesystem::path& scope, AssetRecordOptions options);

void append_asset_json(std::string& out, const JsonAsset& asset, bool streaming_stage);

}  // namespace tovel
