#pragma once

// The records of a cooked scene as it travels to a runtime: the whole-scene
// snapshot, the live-edit patch between two revisions, and the transient
// authoring preview shown while an edit is in progress. Their binary forms are
// in cooked_scene_payloads.hpp.

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/ids/stable_id.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

// One authored component: its type id and its payload, opaque at this level
// (component_payloads.hpp and ui_payloads.hpp decode it).
struct ComponentRecord {
    StableComponentTypeId type_id;
    std::vector<std::byte> payload;

    friend bool operator==(const ComponentRecord&, const ComponentRecord&) = default;
};

struct CookedEntity {
    StableEntityId entity_id;
    std::optional<StableEntityId> parent_id;  // absent for a root entity
    std::vector<ComponentRecord> components;  // in authored order
    std::string entity_path;

    friend bool operator==(const CookedEntity&, const CookedEntity&) = default;
};

struct CookedAssetBlob {
    StableAssetId asset_id{};
    AssetKind kind = AssetKind::unknown;
    std::string name{};
    std::string source_uri{};  // a mesh cooked from a scene prim starts with "usdprim:"
    std::uint64_t source_recipe_hash = 0;
    // Hash of the uncompressed payload. Representations of the asset must have
    // been produced from exactly this content to be attached to it.
    std::uint64_t content_hash = 0;
    std::uint64_t uncompressed_size = 0;
    // zlib stream of the cooked payload, or empty when it is fetched separately.
    // A mesh asset may instead carry a GPU mesh artifact as it is, known by its magic.
    std::vector<std::byte> compressed_payload{};
    std::uint64_t compressed_size = 0;
    std::string content_key{};
    std::string content_url{};
    std::vector<DerivedArtifactDescriptor> representations{};
    std::array<float, 3> mesh_bounds_center{0.0f, 0.0f, 0.0f};
    std::array<float, 3> mesh_bounds_dimensions{0.0f, 0.0f, 0.0f};
    std::vector<StableAssetId> dependencies{};  // assets needed at run time
    bool dependency_generation_complete = true;  // false while `dependencies` is still being computed
    std::uint64_t dependency_generation = 0;

    friend bool operator==(const CookedAssetBlob&, const CookedAssetBlob&) = default;
};

inline constexpr float kDefaultAmbientOcclusionStrength = 1.65f;

struct WorldSettings {
    std::array<float, 3> background_color{0.03f, 0.035f, 0.045f};
    std::array<float, 3> ambient_color{0.16f, 0.16f, 0.16f};
    bool ambient_occlusion_enabled = false;
    float ambient_occlusion_strength = kDefaultAmbientOcclusionStrength;  // 0..3
    bool shadows_enabled = true;

    friend bool operator==(const WorldSettings&, const WorldSettings&) = default;
};

struct CookedSceneSnapshot {
    std::uint64_t revision = 0;
    std::vector<CookedEntity> entities;
    std::vector<CookedAssetBlob> assets;
    WorldSettings world_settings;

    friend bool operator==(const CookedSceneSnapshot&, const CookedSceneSnapshot&) = default;
};

struct ComponentReplacement {
    StableEntityId entity_id;
    ComponentRecord component;

    friend bool operator==(const ComponentReplacement&, const ComponentReplacement&) = default;
};

struct ComponentDeletion {
    StableEntityId entity_id;
    StableComponentTypeId type_id;

    friend bool operator==(const ComponentDeletion&, const ComponentDeletion&) = default;
};

// The change from `base_revision` to `revision`; a runtime applies it only on
// top of exactly `base_revision`.
struct LiveEditPatch {
    std::uint64_t base_revision = 0;
    std::uint64_t revision = 0;
    std::vector<CookedEntity> replace_entities;
    std::vector<ComponentReplacement> replace_components;
    std::vector<ComponentDeletion> delete_components;
    std::vector<StableEntityId> delete_entities;
    std::vector<CookedAssetBlob> replace_assets;
    std::vector<StableAssetId> delete_assets;
    std::optional<WorldSettings> world_settings;  // absent when unchanged
    bool preserve_simulation_state = false;

    friend bool operator==(const LiveEditPatch&, const LiveEditPatch&) = default;
};

// The numbering of the wire enumeration. Stored and read as it is: a value
// outside the four survives a round trip.
enum class AuthoringPreviewPhase : std::uint32_t { begin = 0, update = 1, end = 2, cancel = 3 };

// One step of a transient preview (a gizmo drag, say) shown before the edit is committed.
struct AuthoringPreviewPatch {
    std::string session_id;  // one session from begin to end or cancel
    std::string source_client_id;
    std::string scene_uri;
    std::string workspace;
    std::uint64_t base_revision = 0;
    std::uint64_t sequence = 0;
    AuthoringPreviewPhase phase = AuthoringPreviewPhase::update;
    std::vector<ComponentReplacement> replace_components;
    std::vector<std::string> entity_paths;

    friend bool operator==(const AuthoringPreviewPatch&, const AuthoringPreviewPatch&) = default;
};

}  // namespace tovel
