/*
 * Walks the texture caches and request tables to report GPU bytes, to destroy the entries of an
 * evicted content, and to forget the requests of dropped assets. Reporting and eviction share one
 * key form, so a key returned by resident_texture_bytes can be passed back to
 * evict_runtime_resource_locked. Eviction works by content hash and touches the GPU caches, while
 * request erasure works by asset and leaves those caches alone.
 */
#include "engine/assets/texture_lifetimes.hpp"

#include "engine/assets/texture_tiers.hpp"

namespace tovel::runtime {
namespace {

// Works for the tables whose key has an `asset` member, which the request key provides.
template <class Map>
void erase_assets(Map& map, const std::function<bool(StableAssetId)>& drop) {
    std::erase_if(map, [&](const auto& item) { return drop(item.first.asset); });
}

} // namespace

std::vector<ResidentTextureBytes> resident_texture_bytes() {
    constexpr auto kTexture = static_cast<std::uint32_t>(AssetKind::texture);
    std::vector<ResidentTextureBytes> out;
    for (const auto& [key, entry] : texture_gpu_cache()) {
        // The shift by one keeps variant 0 free to mean every semantic on eviction: semantic 0 is
        // reported as variant 1.
        out.push_back({{kTexture, key.first, key.second + 1ull}, entry.gpu_bytes});
    }
    // Tiers repeat the key of their content, so an active entry with two tiers gives three records
    // under one key.
    for (const auto& [key, tiers] : texture_gpu_fallback_tiers()) {
        for (const TextureGpuEntry& entry : tiers) out.push_back({{kTexture, key.first, key.second + 1ull}, entry.gpu_bytes});
    }
    return out;
}

void evict_runtime_resource_locked(MaterialResidency& materials, const RuntimeResourceKey& key) {
    if (!key.complete()) return;
    if (key.kind == static_cast<std::uint32_t>(AssetKind::material)) {
        std::erase_if(materials.cache, [&](const auto& item) { return item.second.content_hash == key.content_hash; });
        return;
    }
    if (key.kind != static_cast<std::uint32_t>(AssetKind::texture)) return;
    const auto matches = [&](const TextureGpuKey& cache_key) {
        return cache_key.first == key.content_hash && (key.variant == 0 || cache_key.second + 1ull == key.variant);
    };
    for (auto it = texture_gpu_cache().begin(); it != texture_gpu_cache().end();) {
        if (!matches(it->first)) {
            ++it;
            continue;
        }
        // The GPU objects are released while the map still holds their entry; erase then returns
        // the next iterator, which keeps the loop valid.
        destroy_texture_gpu_entry(it->second);
        it = texture_gpu_cache().erase(it);
    }
    for (auto it = texture_gpu_fallback_tiers().begin(); it != texture_gpu_fallback_tiers().end();) {
        if (!matches(it->first)) {
            ++it;
            continue;
        }
        for (TextureGpuEntry& entry : it->second) destroy_texture_gpu_entry(entry);
        it = texture_gpu_fallback_tiers().erase(it);
    }
}

void erase_texture_requests_locked(TextureResidency& textures, const std::function<bool(StableAssetId)>& drop) {
    erase_assets(textures.pending_fetches, drop);
    erase_assets(textures.inflight_recipe_keys, drop);
    erase_assets(textures.inflight_dimensions, drop);
    erase_assets(textures.alpha_modes, drop);
    erase_assets(textures.failures, drop);
    erase_assets(textures.native_maximums, drop);
    // Dropped uploads never finish: their decode identities go with them.
    for (const auto& [key, upload] : textures.pending_uploads) {
        if (drop(key.asset)) {
            textures.workers().remove_texture_identity({upload.content_hash, upload.semantic, upload.recipe_key});
        }
    }
    erase_assets(textures.pending_uploads, drop);
    erase_assets(textures.upgrade_retry_ms, drop);
    // Comparing sizes shows whether a hash was really erased, so the changed flag is not raised
    // for nothing.
    const std::size_t known = textures.known_content_hashes.size();
    erase_assets(textures.known_content_hashes, drop);
    if (textures.known_content_hashes.size() != known) textures.known_hashes_changed = true;
}

} // namespace tovel::runtime
