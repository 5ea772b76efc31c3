#pragma once

// How texture and material residency meets the rest of the renderer: the GPU
// bytes each resident texture reports to the residency tracker, eviction of a
// resource the tracker gives up, and forgetting request bookkeeping of assets
// a new snapshot no longer has.
//
// Main thread, state mutex held.

#include "engine/assets/materials.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/render/state/runtime_resource_key.hpp"

#include <functional>
#include <vector>

namespace tovel::runtime {

struct ResidentTextureBytes {
    RuntimeResourceKey key; // {texture, hash, semantic + 1}
    std::uint64_t gpu_bytes = 0;
};
// One record per active entry and per tier.
[[nodiscard]] std::vector<ResidentTextureBytes> resident_texture_bytes();

// {texture, hash, semantic + 1} destroys that content's active entry and all
// its tiers; variant 0 does so for every semantic. {material, hash, 0} drops
// every cached material with that hash. Other keys do nothing.
void evict_runtime_resource_locked(MaterialResidency& materials, const RuntimeResourceKey& key);

// Erases every per-request texture table entry (pending fetches, recipe keys,
// dimensions, alpha modes, failures, native maximums, known hashes, pending
// uploads, upgrade retries) of the assets `drop` names.
void erase_texture_requests_locked(TextureResidency& textures, const std::function<bool(StableAssetId)>& drop);

} // namespace tovel::runtime
