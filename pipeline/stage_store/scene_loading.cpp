/*
 * Connects the store's public methods to the free functions that load scenes and cook assets. The
 * three loading methods share load_source_scene and differ only in the options they set; the rest
 * pass their arguments on and return the result unchanged. Nothing here reads or writes members of
 * the store, and these bodies take no lock themselves.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "pipeline/cook/cook_generation.hpp"
#include "pipeline/cook/openusd_preview_cook.hpp"
#include "pipeline/prim/project_scope.hpp"
#include "pipeline/reader/scene_cooks.hpp"
#include "pipeline/reader/scene_loader.hpp"

namespace tovel {

// The fresh_stage flag becomes the cook_assets option and has no other effect here.
// reload_from_disk ends with this call, after re-reading layers and while still holding the
// scene's lock.
SourceScene UsdStageStore::load_or_create(const std::string& scene, bool fresh_stage) const {
    SceneLoadOptions options;
    options.cook_assets = fresh_stage;
    return load_source_scene(scene, nullptr, options);
}

SourceScene UsdStageStore::load_streaming_manifest(const std::string& scene) const {
    return load_source_scene(scene, nullptr, SceneLoadOptions{});
}

// Differs from load_streaming_manifest only in turning attach_cached_manifests off; the other
// options keep their defaults.
SourceScene UsdStageStore::load_inspection_manifest(const std::string& scene) const {
    SceneLoadOptions options;
    options.attach_cached_manifests = false;
    return load_source_scene(scene, nullptr, options);
}

bool UsdStageStore::refresh_streaming_entities(SourceScene& io_scene, const std::string& scene) const {
    // The tovel:: qualifier is required: inside the member, the bare name finds the member first
    // and hides the free function. The same holds for the other forwarding methods below. The
    // scene is passed by non-const reference, so updates land in the caller's object.
    return tovel::refresh_streaming_entities(io_scene, scene);
}

std::optional<std::vector<std::byte>> UsdStageStore::cook_mesh_asset_payload(const std::string& scene,
                                                                             StableAssetId id) const {
    return tovel::cook_mesh_asset_payload(scene, id);
}

std::optional<CookedMeshAsset> UsdStageStore::cook_mesh_asset(const SourceScene& source_scene, StableAssetId id,
                                                              const std::string& scene) const {
    // Works from a scene the caller has already loaded, and uses the scene name only to derive the
    // project scope. The payload variants take the name itself instead.
    return tovel::cook_mesh_asset(source_scene, id, scene_project_scope(scene));
}

std::optional<std::vector<std::byte>> UsdStageStore::cook_texture_asset_payload(const std::string& scene,
                                                                                StableAssetId id) const {
    return tovel::cook_texture_asset_payload(scene, id);
}

std::optional<std::vector<std::byte>> UsdStageStore::cook_font_asset_payload(const std::string& scene,
                                                                             StableAssetId id) const {
    return tovel::cook_font_asset_payload(scene, id);
}

std::optional<std::vector<std::byte>> UsdStageStore::read_asset_source_bytes(const std::string& scene, StableAssetId id,
                                                                             AssetKind kind) const {
    return tovel::read_asset_source_bytes(scene, id, kind);
}

std::optional<std::vector<std::byte>> UsdStageStore::cook_mesh_asset_payload_from_file(
    const std::filesystem::path& file, const std::string& asset_name) const {
    return tovel::cook_mesh_asset_payload_from_file(file, asset_name);
}

std::optional<std::vector<std::byte>> UsdStageStore::cook_openusd_preview_payload_from_file(
    const std::filesystem::path& file) const {
    return tovel::cook_openusd_preview_payload_from_file(file);
}

std::vector<StableAssetId> UsdStageStore::refresh_cached_asset_dependencies(SourceScene& io_scene,
                                                                            StableAssetId id) const {
    return tovel::refresh_cached_asset_dependencies(io_scene, id);
}

}  // namespace tovel
