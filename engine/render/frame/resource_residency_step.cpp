#include "engine/render/frame/resource_residency_step.hpp"

#include "engine/assets/retained_mesh_buffers.hpp"
#include "engine/render/ui/runtime_ui_drawing.hpp"

#include <string>
#include <unordered_set>

namespace tovel::runtime {
namespace {

constexpr auto kTextureKind = static_cast<std::uint32_t>(AssetKind::texture);
constexpr auto kMeshKind = static_cast<std::uint32_t>(AssetKind::mesh);
constexpr auto kMaterialKind = static_cast<std::uint32_t>(AssetKind::material);
constexpr auto kSoundKind = static_cast<std::uint32_t>(AssetKind::sound);

// Content hashes of the textures the items and the shown UI images draw,
// whatever their semantic: a drawn texture's every resident variant is
// pinned. UI images bound their views before this step and draw after it.
std::unordered_set<std::uint64_t> drawn_texture_hashes(const RuntimeAppState& state) {
    std::unordered_set<std::uint64_t> hashes;
    const auto add = [&](const MaterialBlock& material) {
        for (const std::uint64_t hash : material.texture_content_hashes) {
            if (hash != 0) hashes.insert(hash);
        }
        for (const MaterialLayer& layer : material.material_layers) {
            for (const std::uint64_t hash : {layer.base_color_hash, layer.normal_hash, layer.mask_hash}) {
                if (hash != 0) hashes.insert(hash);
            }
        }
    };
    for (const RenderItem& item : state.render_items) {
        add(item.material);
        for (const RenderMaterial& slot : item.material_slots) add(slot.material);
    }
    for (const UiScreenRenderItem& item : ui_screen_item_cache()) {
        if (item.item_kind() != UiItemKind::image || !item.visible || item.asset_id == 0) continue;
        const CookedAssetBlob* record = state.world.asset(StableAssetId{item.asset_id});
        if (record != nullptr && record->kind == AssetKind::texture && record->content_hash != 0) {
            hashes.insert(record->content_hash);
        }
    }
    return hashes;
}

bool host_can_fetch(const RuntimeAppState& state, AssetKind kind) {
    switch (kind) {
        case AssetKind::mesh:
            return static_cast<bool>(state.callbacks.fetch_cooked_mesh);
        case AssetKind::texture:
            return static_cast<bool>(state.callbacks.fetch_cooked_texture);
        case AssetKind::sound:
            return static_cast<bool>(state.callbacks.fetch_sound_artifact);
        case AssetKind::font:
            return static_cast<bool>(state.callbacks.fetch_cooked_font);
        default:
            return false;
    }
}

bool payload_kind(AssetKind kind) {
    return kind == AssetKind::mesh || kind == AssetKind::texture || kind == AssetKind::sound;
}

// The world's payload bytes count as CPU bytes of their content; a payload
// the host could not fetch again is pinned, so eviction never loses it. So is
// the payload of a texture with any drawn, referenced or pinned variant:
// evicting its whole-content key would destroy every semantic's images, the
// ones in use too.
void add_world_payloads(const RuntimeAppState& state, RuntimeResourceResidency& residency,
                        const std::unordered_set<std::uint64_t>& textures_in_use) {
    for (const auto& [asset, record] : state.world.assets) {
        if (record.compressed_payload.empty()) continue;
        const RuntimeResourceKey key{static_cast<std::uint32_t>(record.kind), record.content_hash, 0};
        if (payload_kind(record.kind)) residency.add_resident_bytes(key, record.compressed_payload.size(), 0);
        if ((payload_kind(record.kind) || record.kind == AssetKind::font) && !host_can_fetch(state, record.kind)) {
            residency.add_pin(key, 1);
        } else if (record.kind == AssetKind::texture && textures_in_use.contains(record.content_hash)) {
            residency.add_pin(key, 1);
        }
    }
}

void release_world_payloads(RuntimeAppState& state, const RuntimeResourceKey& key) {
    const auto kind = static_cast<AssetKind>(key.kind);
    if (key.variant != 0 || !payload_kind(kind) || !host_can_fetch(state, kind)) return;
    std::vector<StableAssetId> holders;
    for (const auto& [asset, record] : state.world.assets) {
        if (record.kind == kind && record.content_hash == key.content_hash && !record.compressed_payload.empty()) {
            holders.push_back(asset);
        }
    }
    for (const StableAssetId asset : holders) state.world.clear_asset_payload(asset, key.content_hash);
}

// A representation's buffer is shared by every content decoded from it and
// records only the content that uploaded it: the other sharers' entries go
// with it, or they would stay marked uploaded with no buffer and never load
// again.
void evict_mesh(RuntimeAppState& state, MeshResidency& meshes, std::uint64_t content_hash) {
    std::unordered_set<std::string> representations;
    for (const auto& [key, buffer] : retained_mesh_buffers()) {
        if (!key.artifact_key.empty() && buffer.content_hash == content_hash) representations.insert(key.artifact_key);
    }
    const auto goes = [&](const auto& item) {
        return item.second.content_hash == content_hash ||
               (!item.second.representation_identity.empty() &&
                representations.contains(item.second.representation_identity));
    };
    const std::size_t removed =
        std::erase_if(meshes.mesh_cache, goes) + std::erase_if(meshes.pending_mesh_cache_replacements, goes);
    if (destroy_retained_mesh_buffers_for_content(content_hash) || removed != 0) state.view_state_dirty = true;
}

// Drops what the renderer caches for the key; false for a kind this step
// cannot drop (its candidate stays and does not count toward the 8).
bool evict_locked(RuntimeAppState& state, MaterialResidency& materials, const ResourceResidencyInputs& inputs,
                  const RuntimeResourceKey& key) {
    switch (static_cast<AssetKind>(key.kind)) {
        case AssetKind::texture:
        case AssetKind::material:
            evict_runtime_resource_locked(materials, key);
            break;
        case AssetKind::mesh:
            if (inputs.meshes == nullptr) return false;
            evict_mesh(state, *inputs.meshes, key.content_hash);
            break;
        case AssetKind::sound:
            if (inputs.sounds == nullptr) return false;
            evict_sound_content_locked(*inputs.sounds, key.content_hash);
            break;
        default:
            return false;
    }
    release_world_payloads(state, key);
    return true;
}

} // namespace

std::vector<RuntimeResourceKey> run_resource_residency_step_locked(RuntimeAppState& state, MaterialResidency& materials,
                                                                   const TextureResidency& textures,
                                                                   const ResourceResidencyInputs& inputs,
                                                                   std::uint64_t frame,
                                                                   const RuntimeResourceBudget& budget) {
    RuntimeResourceResidency& residency = state.resource_residency;
    residency.begin_frame(frame);
    std::unordered_set<std::uint64_t> pinned_textures = drawn_texture_hashes(state);
    std::unordered_set<std::uint64_t> textures_in_use = pinned_textures;
    for (const auto& [key, count] : state.frame_resource_references) {
        residency.add_reference(key, count);
        if (key.kind == kTextureKind) textures_in_use.insert(key.content_hash);
    }
    for (const RuntimeResourceKey& key : inputs.pins) {
        residency.add_pin(key, 1);
        if (key.kind != kTextureKind) continue;
        textures_in_use.insert(key.content_hash);
        if (key.variant == 0) pinned_textures.insert(key.content_hash);
    }
    for (const ResidentTextureBytes& texture : inputs.textures) {
        residency.add_resident_bytes(texture.key, 0, texture.gpu_bytes);
        if (pinned_textures.contains(texture.key.content_hash)) residency.add_pin(texture.key, 1);
    }
    // Representations a drawn or pinned mesh is decoded from: their shared
    // buffers stay whichever content uploaded them.
    std::unordered_set<std::string> meshes_in_use;
    if (inputs.meshes != nullptr) {
        std::unordered_set<std::uint64_t> drawn_meshes;
        for (const RenderItem& item : state.render_items) {
            if (!item.mesh_asset_id.is_set()) continue;
            const auto cached = inputs.meshes->mesh_cache.find(item.mesh_asset_id);
            if (cached != inputs.meshes->mesh_cache.end()) drawn_meshes.insert(cached->second.content_hash);
        }
        std::unordered_set<std::uint64_t> held_meshes = drawn_meshes;
        for (const RuntimeResourceKey& key : inputs.pins) {
            if (key.kind == kMeshKind) held_meshes.insert(key.content_hash);
        }
        const auto note_representation = [&](const MeshCacheEntry& entry) {
            if (!entry.representation_identity.empty() && held_meshes.contains(entry.content_hash)) {
                meshes_in_use.insert(entry.representation_identity);
            }
        };
        for (const auto& [asset, entry] : inputs.meshes->mesh_cache) note_representation(entry);
        for (const auto& [asset, entry] : inputs.meshes->pending_mesh_cache_replacements) note_representation(entry);
        // Assets of one content share its decoded streams: counted once,
        // whether cached or waiting to replace an asset's entry.
        std::unordered_set<std::uint64_t> counted_meshes;
        const auto count_mesh = [&](const MeshCacheEntry& entry) {
            const RuntimeResourceKey key{kMeshKind, entry.content_hash, 0};
            if (!counted_meshes.insert(entry.content_hash).second) return;
            residency.add_resident_bytes(key, mesh_cpu_bytes(entry), 0);
            if (drawn_meshes.contains(entry.content_hash)) residency.add_pin(key, 1);
        };
        for (const auto& [asset, entry] : inputs.meshes->mesh_cache) count_mesh(entry);
        for (const auto& [asset, entry] : inputs.meshes->pending_mesh_cache_replacements) count_mesh(entry);
    }
    // Assets sharing a content share its decoded material: counted once.
    std::unordered_set<std::uint64_t> counted_materials;
    for (const auto& [asset, entry] : materials.cache) {
        if (!counted_materials.insert(entry.content_hash).second) continue;
        residency.add_resident_bytes({kMaterialKind, entry.content_hash, 0}, material_cpu_bytes(entry.material), 0);
    }
    if (inputs.retained != nullptr) {
        for (const auto& [key, buffer] : *inputs.retained) {
            const RuntimeResourceKey mesh{kMeshKind, buffer.content_hash, 0};
            residency.add_resident_bytes(mesh, 0, buffer.gpu_bytes);
            if (!key.artifact_key.empty() && meshes_in_use.contains(key.artifact_key)) residency.add_pin(mesh, 1);
        }
    }
    if (inputs.pool != nullptr) {
        // Texture work counts under its semantic's key, which eviction cannot
        // drop while the work runs: pinned, so it never takes an eviction slot.
        for (const DecodeWorkerPool::WorkBytes& work : inputs.pool->work_resident_bytes()) {
            residency.add_resident_bytes(work.key, work.cpu_bytes, 0);
            residency.add_pin(work.key, 1);
        }
    }
    if (inputs.sounds != nullptr) {
        // Sounds stream: what a cached sound holds is its decoded pages, once
        // per source however many assets share it.
        std::unordered_set<const AudioSampleSource*> counted_sources;
        for (const auto& [asset, entry] : inputs.sounds->cache) {
            if (!entry.source || !counted_sources.insert(entry.source.get()).second) continue;
            residency.add_resident_bytes({kSoundKind, entry.content_hash, 0},
                                         streaming_audio_resident_bytes(*entry.source), 0);
        }
    }
    // Decoded pixels waiting for their upload are pinned by the pin sources.
    for (const auto& [request, upload] : textures.pending_uploads) {
        residency.add_resident_bytes({kTextureKind, upload.content_hash, upload.semantic + 1ull},
                                     upload.artifact.pixels.size(), 0);
    }
    add_world_payloads(state, residency, textures_in_use);
    residency.finish_frame();
    for (const RuntimeResourceKey& key : residency.resident_keys()) state.resource_broker.mark_resident(key);

    std::vector<RuntimeResourceKey> evicted;
    for (const RuntimeResourceKey& key : residency.eviction_candidates(budget)) {
        if (evicted.size() == kMaxEvictionsPerFrame) break;
        if (!evict_locked(state, materials, inputs, key)) continue;
        residency.forget(key);
        state.resource_broker.forget(key);
        evicted.push_back(key);
    }
    return evicted;
}

} // namespace tovel::runtime
