/*
 * Turns render items into the geometry and instance lists that GpuScene::update compares, dropping
 * items without a mesh, an entity or a nonzero geometry id.
 */
#include "engine/render/gi/surface_gi_scene.hpp"

#include "engine/render/state/render_geometry.hpp"

#include <unordered_set>

namespace tovel::runtime {

render::RenderScene surface_gi_scene_for_items(std::span<const RenderItem> items, std::uint64_t scene_revision) {
    render::RenderScene scene;
    scene.scene_revision = scene_revision;
    scene.instances.reserve(items.size());
    std::unordered_set<std::uint64_t> known;
    for (const RenderItem& item : items) {
        if (!item.mesh_geometry || item.entity_id.value == 0) continue;
        const std::uint64_t geometry_id = item.mesh_asset_id.value != 0 ? item.mesh_asset_id.value : item.mesh_content_hash;
        if (geometry_id == 0) continue;
        if (known.insert(geometry_id).second) {
            // The content hash acts as the revision: asset 9 with hash 77 gives id 9, revision 77,
            // so changed content under one asset is sent again. The first item with an id supplies
            // its mesh.
            scene.geometries.push_back({geometry_id, item.mesh_content_hash, item.mesh_geometry, false});
        }
        render::RenderInstance instance;
        instance.entity_id = item.entity_id.value;
        instance.geometry_id = geometry_id;
        instance.instance_key = item.mesh_content_hash;
        instance.transform = item_world_matrix(item);
        scene.instances.push_back(instance);
    }
    return scene;
}

} // namespace tovel::runtime
