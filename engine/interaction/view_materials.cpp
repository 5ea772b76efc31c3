/*
 * Decides which material an entity draws with and turns materials into the records that render
 * items carry. The choice of binding is made first and only yields an asset id and a preview key;
 * filling an item, resolving a mesh slot and preparing a mesh's dependencies then go through
 * render_material_for_asset_locked with the shared material and texture residencies. Failure to
 * resolve is an ordinary outcome here: callers keep or get a usable record and carry on.
 */
#include "engine/interaction/view_materials.hpp"

#include "engine/assets/materials.hpp"

namespace tovel::runtime {

std::optional<BoundMaterial> bound_material_locked(const RuntimeAppState& state, StableEntityId entity) {
    const auto& previewed = state.interaction.property_previews.material_binding;
    // A preview wins even over an entity with no authored binding. It holds only a path, so the id
    // is made from that path.
    if (const auto found = previewed.find(entity); found != previewed.end()) {
        return BoundMaterial{make_stable_asset_id(found->second), found->second};
    }
    if (const auto binding = state.world.entity_registry.material_binding(entity)) {
        return BoundMaterial{binding->material_id, binding->material_path};
    }
    return std::nullopt;
}

void apply_bound_material_locked(RuntimeAppState& state, RenderItem& item, const BoundMaterial& bound) {
    item.has_material_binding = true;
    item.material_asset_id = bound.asset;
    // An id that names no asset, or one of another kind, leaves the item's hash as it was.
    if (const CookedAssetBlob* blob = state.world.asset(bound.asset); blob != nullptr && blob->kind == AssetKind::material) {
        item.material_content_hash = blob->content_hash;
    }
    const auto resolved =
        render_material_for_asset_locked(state, material_residency(), texture_residency(), bound.asset, bound.path);
    // When nothing resolves, the item keeps the material it came with, such as its shape's colour,
    // though the binding flag is already set.
    if (resolved) item.material = resolved->material;
}

RenderMaterial mesh_slot_material_locked(RuntimeAppState& state, const MeshMaterialSlot& slot,
                                         MeshMaterialCounts& counts) {
    // Counted before resolving, so slots minus resolved gives the number of slots that failed.
    ++counts.slots;
    // Previews are keyed by the material's path, as the host passes it; a
    // slot without one is looked up by its name.
    const std::string& key = slot.material_path.empty() ? slot.name : slot.material_path;
    auto resolved = render_material_for_asset_locked(state, material_residency(), texture_residency(),
                                                     slot.material_id, key);
    if (!resolved) {
        const CookedAssetBlob* record = state.world.asset(slot.material_id);
        // The kind is passed as -1 when the world holds no such asset, which tells a missing
        // record from one that is present but did not resolve.
        report_unresolved_material_slot(mesh_material_report(), slot.material_id, slot.name,
                                        record == nullptr ? -1 : static_cast<int>(record->kind));
        return RenderMaterial{};
    }
    ++counts.resolved;
    // Only the first texture id decides this count; a material with just its later textures set is
    // not counted as textured.
    if (resolved->material.texture_asset_ids[0].is_set()) ++counts.textured;
    return *resolved;
}

void prepare_mesh_dependency_materials_locked(RuntimeAppState& state, StableAssetId mesh) {
    const CookedAssetBlob* record = state.world.asset(mesh);
    if (record == nullptr) return;
    for (const StableAssetId dependency : record->dependencies) {
        const CookedAssetBlob* material = state.world.asset(dependency);
        if (material == nullptr || material->kind != AssetKind::material) continue;
        (void)render_material_for_asset_locked(state, material_residency(), texture_residency(), dependency, {});
        record_material_resource_references_locked(state, material_residency(), texture_residency(), dependency,
                                                   state.frame_resource_references);
    }
}

} // namespace tovel::runtime
