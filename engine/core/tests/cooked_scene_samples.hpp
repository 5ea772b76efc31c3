/*
 * Builds fixed scene records out of one another: the snapshot and the patch use the entity, asset
 * and settings samples, and an asset contains the descriptor. The functions take no outside state,
 * so repeated calls give the same values and a test may change its own copy. Records that hold a
 * NaN as a float are unequal even to their own copy, so compare their encodings instead.
 */
#pragma once

// Cooked scene records with something in every field (NaN payloads, -0,
// infinities, optional tails), shared by the codec tests and the fuzz seeds.

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/cooked_scene.hpp"
#include "engine/core/tests/test_support.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tovel::test {

// A quiet NaN with a payload, to show that bits survive a round trip.
inline const float kNanPayload = std::bit_cast<float>(0x7fc05a5au);

// The path is derived from the id, so id 2 gives /World/Entity2. Passing no parent makes a root
// entity.
inline CookedEntity sample_entity(std::uint64_t id, std::optional<std::uint64_t> parent) {
    CookedEntity entity;
    entity.entity_id = StableEntityId{id};
    if (parent) entity.parent_id = StableEntityId{*parent};
    entity.entity_path = "/World/Entity" + std::to_string(id);
    entity.components.push_back({component_type_id_of<Name>(), encode_name_payload({"Entity"})});
    entity.components.push_back(
        {component_type_id_of<Transform>(), encode_transform_payload({{kNanPayload, -0.0f, 1}, {0, 0, 0}, {1, 1, 1}})});
    // The largest possible type id with an empty payload: an unusual component that a codec must
    // carry through unchanged.
    entity.components.push_back({StableComponentTypeId{~0ull}, {}});
    return entity;
}

// Holds no NaN, so a test can compare a decoded copy with ==.
inline DerivedArtifactDescriptor sample_descriptor() {
    DerivedArtifactDescriptor d;
    d.logical_asset_id = StableAssetId{77};
    d.asset_kind = AssetKind::mesh;
    d.source_generation = 0xabcdef;
    d.usage_semantic = "render";
    d.artifact_id = "gpu-1";
    d.representation = "gpu-mesh-packed-world-lit-v2";
    d.recipe_key = "sha256:00";
    d.runtime_requirements = {"opengl"};
    d.content_url = "https://cdn.example/gpu-1";
    d.state = DerivedArtifactState::ready;
    d.dependencies = {{StableAssetId{5}, "tex", "sha256:11"}};
    return d;
}

// The id sets the asset's own id and nothing else. The descriptor inside keeps logical id 77 for
// any argument, also in the patch, which uses 78.
inline CookedAssetBlob sample_asset(std::uint64_t id) {
    CookedAssetBlob asset;
    asset.asset_id = StableAssetId{id};
    asset.kind = AssetKind::mesh;
    asset.name = "crate";
    asset.source_uri = "usdprim:/World/Crate";
    asset.source_recipe_hash = 0x1111;
    asset.content_hash = 0xabcdef;
    // Differs from the five payload bytes and the compressed size, so swapping the two sizes in a
    // codec would show.
    asset.uncompressed_size = 3;
    asset.compressed_payload = bytes_of({1, 2, 3, 4, 5});
    asset.compressed_size = 5;
    asset.content_key = "sha256:22";
    asset.content_url = "https://cdn.example/crate";
    asset.representations = {sample_descriptor()};
    asset.mesh_bounds_center = {kNanPayload, 0, -0.0f};
    asset.mesh_bounds_dimensions = {1, 2, std::numeric_limits<float>::infinity()};
    asset.dependencies = {StableAssetId{5}, StableAssetId{6}};
    // The opposite of the default, so a codec that dropped the field would be noticed.
    asset.dependency_generation_complete = false;
    asset.dependency_generation = 9;
    return asset;
}

// Shadows off and strength 2.5 differ from the true and 1.65 that decoders fill in for missing
// bytes; the tests on shortened payloads depend on that. The strength also lies within 0 to 3, so
// encoding does not clamp it.
inline WorldSettings sample_settings() {
    WorldSettings settings;
    settings.background_color = {0.1f, kNanPayload, 0.3f};
    settings.ambient_color = {-0.0f, 0.5f, 1.0f};
    settings.ambient_occlusion_enabled = true;
    settings.ambient_occlusion_strength = 2.5f;
    settings.shadows_enabled = false;
    return settings;
}

inline CookedSceneSnapshot sample_snapshot() {
    CookedSceneSnapshot snapshot;
    // Eight different bytes, so a wrong byte order changes the value.
    snapshot.revision = 0x0102030405060708ull;
    snapshot.entities = {sample_entity(1, std::nullopt), sample_entity(2, 1)};
    // The second asset is left at its defaults, next to one with its fields filled.
    snapshot.assets = {sample_asset(77), CookedAssetBlob{}};
    snapshot.world_settings = sample_settings();
    return snapshot;
}

// All six lists have at least one entry and the settings are present, so the encoding contains
// each optional part.
inline LiveEditPatch sample_patch() {
    LiveEditPatch patch;
    patch.base_revision = 4;
    patch.revision = 5;
    patch.replace_entities = {sample_entity(3, 1)};
    patch.replace_components = {{StableEntityId{1}, {component_type_id_of<Name>(), encode_name_payload({"Renamed"})}}};
    patch.delete_components = {{StableEntityId{2}, component_type_id_of<Transform>()}};
    patch.delete_entities = {StableEntityId{8}, StableEntityId{9}};
    patch.replace_assets = {sample_asset(78)};
    patch.delete_assets = {StableAssetId{40}};
    patch.world_settings = sample_settings();
    patch.preserve_simulation_state = true;
    return patch;
}

inline AuthoringPreviewPatch sample_preview() {
    AuthoringPreviewPatch preview;
    preview.session_id = "drag-1";
    preview.source_client_id = "editor-7";
    preview.scene_uri = "scenes/main.usda";
    preview.workspace = "main";
    preview.base_revision = 12;
    preview.sequence = 3;
    preview.phase = AuthoringPreviewPhase::end;
    preview.replace_components = {
        {StableEntityId{1}, {component_type_id_of<Transform>(), encode_transform_payload({{1, 2, kNanPayload}, {}, {}})}}};
    // The empty path checks that a zero-length string inside a list keeps its place.
    preview.entity_paths = {"/World/A", ""};
    return preview;
}

}  // namespace tovel::test
