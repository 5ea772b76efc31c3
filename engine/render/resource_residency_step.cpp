/*
 * Rebuilds the residency tally for one frame from what the items draw and what the caches hold,
 * then evicts down towards the budget. References and pins come from the render items and byte
 * sizes from the inputs; all of them go in between begin_frame and finish_frame, and eviction
 * candidates are read only afterwards. Dropped keys leave the material residency, the tally and
 * the broker together, and are returned to the caller. No lock is taken here.
 */
#include "engine/render/resource_residency_step.hpp"

#include <unordered_set>

namespace tovel::runtime {
namespace {

constexpr auto kTextureKind = static_cast<std::uint32_t>(AssetKind::texture);
constexpr auto kMeshKind = static_cast<std::uint32_t>(AssetKind::mesh);
constexpr auto kMaterialKind = static_cast<std::uint32_t>(AssetKind::material);

// The reference counts of the drawn materials (each item's own and its slots').
RuntimeResourceReferenceCounts drawn_material_references(const RuntimeAppState& state, MaterialResidency& materials,
                                                         const TextureResidency& textures) {
    RuntimeResourceReferenceCounts counts;
    for (const RenderItem& item : state.render_items) {
        record_material_resource_references_locked(state, materials, textures, item.material_asset_id, counts);
        for (const RenderMaterial& slot : item.material_slots) {
            record_material_resource_references_locked(state, materials, textures, slot.material_asset_id, counts);
        }
    }
    return counts;
}

// Content hashes of the textures the items draw, whatever their semantic:
// a drawn texture's every resident variant is pinned.
std::unordered_set<std::uint64_t> drawn_texture_hashes(const RuntimeAppState& state) {
    std::unordered_set<std::uint64_t> hashes;
    const auto add = [&](const std::array<std::uint64_t, 6>& slots) {
        for (const std::uint64_t hash : slots) {
            // Zero marks a slot without a texture; a hash shared by several slots is kept once.
            if (hash != 0) hashes.insert(hash);
        }
    };
    for (const RenderItem& item : state.render_items) {
        add(item.material.texture_content_hashes);
        for (const RenderMaterial& slot : item.material_slots) add(slot.material.texture_content_hashes);
    }
    return hashes;
}

} // namespace

std::vector<RuntimeResourceKey> run_resource_residency_step_locked(RuntimeAppState& state, MaterialResidency& materials,
                                                                   const TextureResidency& textures,
                                                                   const ResourceResidencyInputs& inputs,
                                                                   std::uint64_t frame,
                                                                   const RuntimeResourceBudget& budget) {
    RuntimeResourceResidency& residency = state.resource_residency;
    residency.begin_frame(frame);
    for (const auto& [key, count] : drawn_material_references(state, materials, textures)) {
        residency.add_reference(key, count);
    }
    const std::unordered_set<std::uint64_t> drawn_textures = drawn_texture_hashes(state);
    for (const ResidentTextureBytes& texture : inputs.textures) {
        residency.add_resident_bytes(texture.key, 0, texture.gpu_bytes);
        // The pin matches on content hash alone, so it does not matter which semantic the drawing
        // material uses the texture for.
        if (drawn_textures.contains(texture.key.content_hash)) residency.add_pin(texture.key, 1);
    }
    // Without a mesh cache this frame reports no mesh bytes and no mesh pins.
    if (inputs.meshes != nullptr) {
        std::unordered_set<std::uint64_t> drawn_meshes;
        for (const RenderItem& item : state.render_items) {
            if (!item.mesh_asset_id.is_set()) continue;
            const auto cached = inputs.meshes->mesh_cache.find(item.mesh_asset_id);
            // An item whose mesh is not cached yet pins nothing. The asset id is turned into a
            // content hash here because resource keys carry hashes, so two assets with the same
            // content are pinned together.
            if (cached != inputs.meshes->mesh_cache.end()) drawn_meshes.insert(cached->second.content_hash);
        }
        for (const auto& [asset, entry] : inputs.meshes->mesh_cache) {
            const RuntimeResourceKey key{kMeshKind, entry.content_hash, 0};
            // Meshes report CPU bytes only, where textures above report GPU bytes only.
            residency.add_resident_bytes(key, mesh_cpu_bytes(entry), 0);
            if (drawn_meshes.contains(entry.content_hash)) residency.add_pin(key, 1);
        }
    }
    residency.finish_frame();
    // Marking precedes the eviction loop, so a key dropped below ends the step forgotten by the
    // broker rather than marked resident.
    for (const RuntimeResourceKey& key : residency.resident_keys()) state.resource_broker.mark_resident(key);

    // Only textures and materials can be dropped here; cached meshes hold
    // retained GPU buffers the mesh cache releases on its own schedule.
    std::vector<RuntimeResourceKey> evicted;
    for (const RuntimeResourceKey& key : residency.eviction_candidates(budget)) {
        // The cap counts keys really dropped: a mesh candidate skipped on the next line does not
        // use it up. Candidates beyond the cap stay resident when the step returns.
        if (evicted.size() == kMaxEvictionsPerFrame) break;
        if (key.kind != kTextureKind && key.kind != kMaterialKind) continue;
        evict_runtime_resource_locked(materials, key);
        residency.forget(key);
        state.resource_broker.forget(key);
        evicted.push_back(key);
    }
    return evicted;
}

} // namespace tovel::runtime
