/*
 * Decides how large each texture in view should be and passes that on to the tier cache and the
 * fetch requests. Visible items raise demand per asset and semantic, two later passes lower it
 * again for textures gone unseen or when GPU memory runs over budget, and one function notes when
 * textured geometry could first be drawn. Demand is keyed by asset while GPU entries are keyed by
 * content hash, so tier swaps go through a hash lookup, and a hash of 0 means the content is not
 * known. Functions ending in _locked take no lock themselves.
 */
#include "engine/assets/texture_demand.hpp"

#include "engine/assets/startup_budget.hpp"

#include <algorithm>

namespace tovel::runtime {
namespace {

// Material alpha 1 (cut-out) asks for coverage, 2 (blend) for straight alpha.
std::uint32_t base_color_alpha(std::uint32_t material_alpha_mode) {
    if (material_alpha_mode == 1) return static_cast<std::uint32_t>(TextureArtifactAlphaMode::coverage);
    if (material_alpha_mode == 2) return static_cast<std::uint32_t>(TextureArtifactAlphaMode::straight);
    return 0;
}

void add_material_slots(std::vector<ItemTextureSlot>& slots, const MaterialBlock& block) {
    const auto& ids = block.texture_asset_ids;
    const auto& bindings = block.texture_bindings;
    const auto packed_or = [&](std::size_t slot, std::uint32_t semantic) {
        // A non-zero channel moves the slot to semantic 5, so slots that read different channels
        // of one asset share one demand record and request.
        return bindings[slot].channel != 0 ? 5u : semantic;
    };
    slots.push_back({ids[0], 0, base_color_alpha(block.alpha_mode)});
    slots.push_back({ids[1], 1, 0});
    slots.push_back({ids[2], packed_or(2, 2), 0});
    slots.push_back({ids[3], packed_or(3, 3), 0});
    slots.push_back({ids[4], 7, 0});
    slots.push_back({ids[5], packed_or(5, 4), 0});
}

} // namespace

std::vector<ItemTextureSlot> item_texture_slots(const RenderItem& item) {
    std::vector<ItemTextureSlot> slots;
    add_material_slots(slots, item.material);
    for (const RenderMaterial& material : item.material_slots) {
        if (!material.valid) continue;
        add_material_slots(slots, material.material);
        for (const MaterialLayer& layer : material.material.material_layers) {
            slots.push_back({layer.base_color_texture, 0, 0});
            slots.push_back({layer.normal_texture, 1, 0});
            slots.push_back({layer.mask_texture, 5, 0});
        }
    }
    std::erase_if(slots, [](const ItemTextureSlot& slot) { return !slot.asset.is_set(); });
    return slots;
}

void update_item_texture_demand_locked(RuntimeAppState& state, TextureResidency& textures, const RenderItem& item,
                                       const std::optional<ItemScreenExtent>& extent, int framebuffer_width,
                                       int framebuffer_height, std::uint64_t frame) {
    // An item is handled on one frame in four, chosen by the low two bits of its id, which spreads
    // the work: entity 6 runs on frames 2, 6 and 10.
    if ((frame & 3u) != (item.entity_id.value & 3u)) return;
    const std::vector<ItemTextureSlot> slots = item_texture_slots(item);
    if (slots.empty() || !extent) return;
    if (extent->max_x < 0.0f || extent->max_y < 0.0f || extent->min_x > static_cast<float>(framebuffer_width) ||
        extent->min_y > static_cast<float>(framebuffer_height)) {
        return;
    }
    const std::uint32_t capability = std::max(textures.capabilities.texture.max_dimension_2d, 64u);
    const std::uint32_t pressure = frame < textures.cap.until_frame ? 256u : 4096u;
    // The on-screen extent only decides whether to go on; the size is the smallest of the three
    // limits. With a device limit of 8192 and a cap of 2048 it is 2048, or 256 while the pressure
    // hold lasts.
    const std::uint32_t wanted = std::min({capability, pressure, std::max(textures.cap.dimension, 64u)});
    for (const ItemTextureSlot& slot : slots) {
        note_texture_demand(textures.demand[{slot.asset, slot.semantic}], wanted, frame);
        // Read back after noting, because a fall in demand is delayed: wanted may be 256 while
        // this still says 1024.
        const std::uint32_t effective = textures.demand[{slot.asset, slot.semantic}].effective_dimension;
        const std::uint64_t hash = texture_content_hash_locked(state, textures, slot.asset, slot.semantic);
        // A cached tier is swapped in before the request, so what is already on the GPU can serve
        // the demand at once. With an unknown hash there is no key to look up, but the request
        // still goes out.
        if (hash != 0) activate_cached_texture_tier_locked({hash, slot.semantic}, effective, true, frame);
        request_texture_asset_locked(state, textures, slot.asset, slot.semantic, effective, slot.alpha_mode);
    }
}

void decay_texture_demand_locked(const RuntimeAppState& state, TextureResidency& textures, std::uint64_t frame) {
    if (frame % 30 != 0) return;
    for (auto& [key, demand] : textures.demand) {
        if (!decay_texture_demand(demand, frame)) continue;
        const std::uint64_t hash = texture_content_hash_locked(state, textures, key.asset, key.semantic);
        if (hash != 0) activate_cached_texture_tier_locked({hash, key.semantic}, 64, true, frame);
    }
}

// Counts active entries and fallback tiers. Retired entries are left out even while they await
// destruction, so a downgrade lowers the total at once.
std::uint64_t texture_resident_gpu_bytes() {
    std::uint64_t total = 0;
    for (const auto& [key, entry] : texture_gpu_cache()) total += entry.gpu_bytes;
    for (const auto& [key, tiers] : texture_gpu_fallback_tiers()) {
        for (const TextureGpuEntry& entry : tiers) total += entry.gpu_bytes;
    }
    return total;
}

void downgrade_textures_under_pressure_locked(const RuntimeAppState& state, TextureResidency& textures,
                                              std::uint64_t resident_bytes, std::uint64_t frame) {
    const std::uint32_t capability = textures.capabilities.texture.max_dimension_2d;
    const auto changed = downgrade_texture_tiers_under_pressure_locked(resident_bytes, textures.cap, capability, frame);
    if (changed.empty()) return;
    const std::vector<StableAssetId> assets = state.world.asset_ids(AssetKind::texture);
    for (const TextureDowngrade& downgrade : changed) {
        const auto [hash, semantic] = downgrade.key;
        // Several assets can share one content hash, so the search does not stop at the first
        // match.
        for (StableAssetId asset : assets) {
            if (texture_content_hash_locked(state, textures, asset, semantic) != hash) continue;
            // Set directly, without the quiet wait; a demand left at the old size could swap in or
            // fetch the large tier again on the next visible update.
            textures.demand[{asset, semantic}].effective_dimension = downgrade.new_size;
        }
    }
}

namespace {

bool resident_colour(const RuntimeAppState& state, const TextureResidency& textures, StableAssetId texture,
                     std::uint64_t hash) {
    if (!texture.is_set()) return false;
    if (hash == 0) hash = texture_content_hash_locked(state, textures, texture, 0);
    if (hash == 0) return false;
    const auto entry = texture_gpu_cache().find({hash, 0});
    return entry != texture_gpu_cache().end() && entry->second.view.id != 0;
}

bool drawn_from_retained_buffer(const MeshResidency& meshes, const RenderItem& item) {
    if (!item.is_mesh) return false;
    const auto buffer =
        retained_mesh_buffers().find(retained_mesh_key_for_generation_locked(meshes, item.mesh_asset_id, item.mesh_content_hash));
    return buffer != retained_mesh_buffers().end() && buffer->second.vertex_buffer.id != 0;
}

} // namespace

void note_first_textured_geometry_locked(const RuntimeAppState& state, const TextureResidency& textures,
                                         const MeshResidency& meshes,
                                         std::optional<std::chrono::steady_clock::time_point>& first_textured_at,
                                         std::chrono::steady_clock::time_point now, std::ostream* log) {
    // Latched: once a time is set, later calls return without scanning the items.
    if (first_textured_at) return;
    for (const RenderItem& item : state.render_items) {
        if (!drawn_from_retained_buffer(meshes, item)) continue;
        bool textured = resident_colour(state, textures, item.material.texture_asset_ids[0], item.material.texture_content_hashes[0]);
        for (const RenderMaterial& slot : item.material_slots) {
            if (textured) break;
            textured = slot.valid &&
                       resident_colour(state, textures, slot.material.texture_asset_ids[0], slot.material.texture_content_hashes[0]);
        }
        if (!textured) continue;
        // The time is kept even when there is no log or connection start to measure from.
        first_textured_at = now;
        if (log != nullptr && meshes.connect_started_at) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *meshes.connect_started_at).count();
            write_startup_budget_line(*log, "first-textured-geometry", ns, 500);
        }
        return;
    }
}

} // namespace tovel::runtime
