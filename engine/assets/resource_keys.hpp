#pragma once

// The residency key of an asset: what the frame counts and pins for it.
// Main thread, state mutex held.

#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/render/state/runtime_resource_key.hpp"

namespace tovel::runtime {

// {kind, content hash, variant} of the world's record (a mesh only the drop
// preview knows counts too when `kind` is 0 or mesh); a texture without a
// hash takes the first known hash of any of its requests. The all-zero key
// when the asset is not found or is of another kind than asked (0 = any).
[[nodiscard]] RuntimeResourceKey resource_key_for_asset_locked(const RuntimeAppState& state,
                                                               const MeshResidency& meshes,
                                                               const TextureResidency& textures, StableAssetId asset,
                                                               AssetKind kind, std::uint64_t variant);

} // namespace tovel::runtime
