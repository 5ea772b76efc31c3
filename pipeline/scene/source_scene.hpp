#pragma once

// The authoring-side model of one scene in memory: every entity with its
// components already encoded as runtime payloads, every asset the scene names
// with its source, cook settings and cooked facts, and the world settings.
//
// A plain value: it refers to nothing outside itself, and every cross
// reference inside it is a stable id. Records are node-stored, so a pointer
// from `find` or `find_asset` stays valid until that record is erased or the
// scene dies, whatever else is inserted.
//
// The maps have no useful order. Anything whose output depends on order walks
// `entity_ids()` or `asset_ids()`, which are ascending, so passes and reports
// come out the same for the same scene.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/ids/stable_id.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tovel {

struct SourceComponent {
    std::string type_name;           // the runtime component type name
    std::vector<std::byte> payload;  // as that type's encoder writes it
    bool enabled = true;

    friend bool operator==(const SourceComponent&, const SourceComponent&) = default;
};

struct SourceEntity {
    StableEntityId id;                     // make_stable_entity_id(path)
    std::optional<StableEntityId> parent;  // nearest ancestor that is an entity
    std::vector<SourceComponent> components;
    std::string path;

    friend bool operator==(const SourceEntity&, const SourceEntity&) = default;
};

struct SourceAsset {
    StableAssetId id;
    AssetKind kind = AssetKind::unknown;
    std::string name;
    std::string path;           // the declaring prim's path, or the identity text
    std::string source;         // what the asset is made from
    std::string store_uri;      // a texture is linear only when this is exactly "vorn-texture:linear"
    std::string resolved_path;  // the source as a readable path or store URI; empty without a source
    std::vector<std::byte> payload;  // cooked runtime payload; empty means not cooked yet
    std::vector<DerivedArtifactDescriptor> representations;
    std::uint64_t source_recipe_hash = 0;  // 0: not computed
    std::uint64_t content_hash = 0;        // 0: unknown
    std::uint64_t uncompressed_size = 0;   // 0: unknown
    std::array<float, 3> bounds_center{0.0f, 0.0f, 0.0f};
    std::array<float, 3> bounds_dimensions{0.0f, 0.0f, 0.0f};
    std::vector<StableAssetId> dependencies;  // ascending, no duplicates
    bool dependency_generation_complete = true;
    std::uint64_t dependency_generation = 0;  // 0: none
    std::vector<std::string> material_slots;  // per slot number; empty text: no material
    std::string recipe;
    std::string shared_cook_key;
    bool double_sided = false;
    // Inactive assets are skipped or refused by reports, cooks and exports.
    bool active = false;

    friend bool operator==(const SourceAsset&, const SourceAsset&) = default;
};

class SourceScene {
public:
    // Stores the entity under its id, replacing any earlier one wholesale.
    void upsert(SourceEntity entity);
    void erase(StableEntityId id);
    void upsert_asset(SourceAsset asset);
    void erase_asset(StableAssetId id);

    [[nodiscard]] const SourceEntity* find(StableEntityId id) const;
    [[nodiscard]] SourceEntity* find(StableEntityId id);
    [[nodiscard]] const SourceAsset* find_asset(StableAssetId id) const;
    [[nodiscard]] SourceAsset* find_asset(StableAssetId id);

    // Ascending by numeric value.
    [[nodiscard]] std::vector<StableEntityId> entity_ids() const;
    [[nodiscard]] std::vector<StableAssetId> asset_ids() const;

    void set_world_settings(WorldSettings settings) { world_settings = std::move(settings); }

    std::unordered_map<StableEntityId, SourceEntity> entities;
    std::unordered_map<StableAssetId, SourceAsset> assets;
    WorldSettings world_settings;
};

// The word for an asset kind in reports and cache keys: "texture", "mesh",
// "sound", "animation", "script", "material", "font", else "unknown".
[[nodiscard]] std::string_view asset_kind_to_string(AssetKind kind);

// FNV-1a 64 of `bytes` with 0 and 1 both mapped to 1, so that 0 always means
// "no hash computed". The content hash of cooked payloads.
[[nodiscard]] std::uint64_t cooked_asset_content_hash(std::span<const std::byte> bytes);

}  // namespace tovel
