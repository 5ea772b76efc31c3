/*
 * Gathers the frame's pins into one vector: each helper appends the keys of its own tables, and
 * frame_resource_pins_locked runs the helpers in turn. Helpers mostly push without testing the
 * hash and leave it to the entry point to erase keys that are not complete(). Nothing is kept
 * between calls except the drop preview's hash, which the pin and unpin functions set in the mesh
 * tables and the next collection reads.
 */
#include "engine/assets/resource_pins.hpp"

#include "engine/assets/resource_keys.hpp"

namespace tovel::runtime {
namespace {

constexpr auto kTexture = static_cast<std::uint32_t>(AssetKind::texture);
constexpr auto kMesh = static_cast<std::uint32_t>(AssetKind::mesh);
constexpr auto kSound = static_cast<std::uint32_t>(AssetKind::sound);

void add_mesh_pins(const RuntimeAppState& state, const MeshResidency& meshes, std::vector<RuntimeResourceKey>& pins) {
    for (const auto& [asset, hash] : meshes.mesh_representation_fetches) pins.push_back({kMesh, hash, 0});
    for (const auto& [asset, hash] : meshes.requested_mesh_assets) pins.push_back({kMesh, hash, 0});
    for (const auto& [asset, entry] : meshes.mesh_cache) {
        // The old geometry stays on screen while the asset's new content loads.
        const CookedAssetBlob* record = state.world.asset(asset);
        // With hash 7 in the cache and 9 in the record, 7 is pinned here. When both agree, or the
        // record is gone or has no hash yet, this loop adds nothing.
        if (record != nullptr && record->content_hash != 0 && record->content_hash != entry.content_hash) {
            pins.push_back({kMesh, entry.content_hash, 0});
        }
    }
    for (const auto& [asset, replacement] : meshes.pending_mesh_cache_replacements) {
        pins.push_back({kMesh, replacement.content_hash, 0});
        // Both sides of a waiting replacement are pinned, so neither the content on its way in nor
        // the one it replaces can be dropped before the swap.
        if (const auto live = meshes.mesh_cache.find(asset); live != meshes.mesh_cache.end()) {
            pins.push_back({kMesh, live->second.content_hash, 0});
        }
    }
    for (const PendingRetainedMeshUpload& upload : meshes.pending_retained_mesh_uploads) {
        pins.push_back({kMesh, upload.content_hash, 0});
    }
    // Pushed even when nothing is pinned and the hash is 0; removing such a key is left to the
    // complete() filter at the end.
    pins.push_back({kMesh, meshes.drop_preview_pinned_mesh_hash, 0});
    // The preview item the frame draws after the state's list: whatever
    // content of its mesh the cache shows for it now.
    if (const auto& preview = state.interaction.drop.preview; preview && preview->item.is_mesh) {
        pins.push_back({kMesh, preview->item.mesh_content_hash, 0});
    }
}

void add_texture_pins(const TextureResidency& textures, std::vector<RuntimeResourceKey>& pins) {
    // The variant is the semantic plus one because variant 0 stands for every semantic: semantic 0
    // becomes 1, semantic 2 becomes 3. The ull suffix makes the sum 64 bits wide.
    for (const auto& [request, hash] : textures.pending_fetches) pins.push_back({kTexture, hash, request.semantic + 1ull});
    for (const auto& [request, upload] : textures.pending_uploads) {
        pins.push_back({kTexture, upload.content_hash, upload.semantic + 1ull});
    }
}

void add_script_retain_pins(const RuntimeAppState& state, const ResourcePinSources& sources,
                            std::vector<RuntimeResourceKey>& pins) {
    // Empty tables stand in for missing ones, so assets with a world record still resolve; what
    // gets lost is preview-only meshes and the known hashes of textures without one.
    static const MeshResidency no_meshes;
    static const TextureResidency no_textures;
    const MeshResidency& meshes = sources.meshes != nullptr ? *sources.meshes : no_meshes;
    const TextureResidency& textures = sources.textures != nullptr ? *sources.textures : no_textures;
    for (const StableAssetId asset : state.script_asset_retains) {
        // Any kind is accepted, as the retain list holds bare asset ids. Variant 0 makes a
        // retained texture cover all its semantics.
        const RuntimeResourceKey key = resource_key_for_asset_locked(state, meshes, textures, asset, AssetKind::unknown, 0);
        pins.push_back(key);
        if (key.kind != static_cast<std::uint32_t>(AssetKind::material) || sources.materials == nullptr) continue;
        if (const auto material = material_for_asset_locked(state, *sources.materials, asset)) {
            // A material's key says nothing of its textures, so the key of each texture slot is
            // pinned as well. The counts are dropped, since being pinned does not depend on how
            // often.
            RuntimeResourceReferenceCounts slots;
            add_material_texture_references_locked(state, textures, *material, slots);
            for (const auto& [slot_key, count] : slots) pins.push_back(slot_key);
        }
    }
}

void add_sound_pins(const RuntimeAppState& state, const ResourcePinSources& sources,
                    std::vector<RuntimeResourceKey>& pins) {
    if (sources.sounds != nullptr) {
        for (const auto& [asset, hash] : sources.sounds->pending) pins.push_back({kSound, hash, 0});
    }
    const auto add_asset = [&](StableAssetId asset) {
        // Pins whatever content the record has now; an asset that is missing or not a sound adds
        // nothing.
        if (const CookedAssetBlob* record = state.world.asset(asset); record != nullptr && record->kind == AssetKind::sound) {
            pins.push_back({kSound, record->content_hash, 0});
        }
    };
    for (const OneShotSound& sound : state.one_shot_sounds) add_asset(sound.asset_id);
    for (const auto& [key, channel] : state.script_sound_channels) add_asset(channel.asset_id);
    if (sources.audio == nullptr) return;
    const auto add_voice = [&](const OutputAudioVoicePtr& voice) {
        if (!voice) return;
        // A voice that knows its content pins exactly that, even after the record has moved on to
        // a newer hash. Only a voice without a hash falls back to the record's current one.
        if (voice->content_hash != 0) {
            pins.push_back({kSound, voice->content_hash, 0});
        } else {
            add_asset(StableAssetId{voice->asset});
        }
    };
    for (const auto& [entity, voice] : sources.audio->voices_by_entity) add_voice(voice);
    for (const OutputAudioVoicePtr& voice : sources.audio->one_shot_voices) add_voice(voice);
    for (const auto& [key, voice] : sources.audio->loop_voices) add_voice(voice);
    for (const OutputAudioVoicePtr& voice : sources.audio->retiring_voices) add_voice(voice);
}

} // namespace

std::vector<RuntimeResourceKey> frame_resource_pins_locked(const RuntimeAppState& state,
                                                           const ResourcePinSources& sources) {
    std::vector<RuntimeResourceKey> pins;
    if (sources.meshes != nullptr) add_mesh_pins(state, *sources.meshes, pins);
    if (sources.textures != nullptr) add_texture_pins(*sources.textures, pins);
    add_sound_pins(state, sources, pins);
    add_script_retain_pins(state, sources, pins);
    if (sources.pool != nullptr) {
        // Held in a local so that begin and end below belong to the same vector.
        const std::vector<RuntimeResourceKey> work = sources.pool->work_resource_keys();
        pins.insert(pins.end(), work.begin(), work.end());
    }
    // Runs after the last source has added its keys, so a helper added later must be called above
    // this line. Duplicates stay.
    std::erase_if(pins, [](const RuntimeResourceKey& key) { return !key.complete(); });
    return pins;
}

void pin_drop_preview_mesh_locked(MeshResidency& meshes, std::uint64_t content_hash) {
    meshes.drop_preview_pinned_mesh_hash = content_hash;
}

void unpin_drop_preview_mesh_locked(MeshResidency& meshes) { meshes.drop_preview_pinned_mesh_hash = 0; }

} // namespace tovel::runtime
