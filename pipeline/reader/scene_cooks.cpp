/*
 * Serves one asset's cooked payload or source bytes from a scene path and an id. Each call loads
 * the scene again, picks the asset and passes it on with the scene's project scope, so no state is
 * kept between calls and each one costs a full load. A scene that cannot be opened throws from
 * load_source_scene; an asset that does not qualify gives an empty result instead.
 */
#include "pipeline/reader/scene_cooks.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cooked_asset_payloads.hpp"
#include "pipeline/cook/mesh_asset_cook.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/prim/project_scope.hpp"
#include "pipeline/reader/scene_loader.hpp"

namespace tovel {
namespace {

// The pointer refers into `scene`, so the caller must keep the scene alive while using it.
const SourceAsset* active_asset_of_kind(const SourceScene& scene, StableAssetId id, AssetKind kind) {
    const SourceAsset* asset = scene.find_asset(id);
    return asset != nullptr && asset->active && asset->kind == kind ? asset : nullptr;
}

}  // namespace

std::optional<std::vector<std::byte>> cook_mesh_asset_payload(const std::string& scene_path, StableAssetId id) {
    const SourceScene scene = load_source_scene(scene_path);
    // The id goes in unchecked together with the whole scene; an empty result is passed on as
    // none.
    auto cooked = cook_mesh_asset(scene, id, scene_project_scope(scene_path));
    if (!cooked) return std::nullopt;
    return std::move(cooked->payload);
}

std::optional<std::vector<std::byte>> cook_texture_asset_payload(const std::string& scene_path, StableAssetId id) {
    const SourceScene scene = load_source_scene(scene_path);
    // An id that belongs to a mesh or a font ends here with none, before any source is read.
    const SourceAsset* asset = active_asset_of_kind(scene, id, AssetKind::texture);
    if (asset == nullptr) return std::nullopt;
    return cooked_texture_payload_for_asset(*asset, scene_project_scope(scene_path));
}

std::optional<std::vector<std::byte>> cook_font_asset_payload(const std::string& scene_path, StableAssetId id) {
    const SourceScene scene = load_source_scene(scene_path);
    const SourceAsset* asset = active_asset_of_kind(scene, id, AssetKind::font);
    if (asset == nullptr) return std::nullopt;
    return cooked_font_payload_for_asset(*asset, scene_project_scope(scene_path));
}

std::optional<std::vector<std::byte>> read_asset_source_bytes(const std::string& scene_path, StableAssetId id,
                                                              AssetKind kind) {
    const SourceScene scene = load_source_scene(scene_path);
    const SourceAsset* asset = active_asset_of_kind(scene, id, kind);
    if (asset == nullptr) return std::nullopt;
    // The source text is resolved within the scope, and the bytes are returned as read, not
    // cooked.
    return read_scoped_resolved_asset(asset_source_text(*asset), scene_project_scope(scene_path));
}

}  // namespace tovel
