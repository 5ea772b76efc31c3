#pragma once

// The bytes of a runtime capsule: magic "VRNTCAP1", a u32 version, the
// identity strings, the world-wide values, the assets as an embedded cooked
// snapshot, the entity states, the scripts' native state and the physics
// bodies. Writes version 3; reads 1 to 3 (fields a version lacks keep their
// defaults). Maps are written in ascending key order, so equal states encode
// to equal bytes.
//
// Decoding throws std::runtime_error and returns nothing partial:
// "cooked binary read exceeded buffer" (also for any count the remaining bytes
// cannot back), "not a Vorn runtime capsule", "unsupported Vorn runtime capsule
// version", "runtime capsule contains an unknown Lua value kind",
// "runtime capsule has trailing data", or the snapshot decoder's own text for a
// bad embedded snapshot. No count read from the input drives an allocation
// beyond what the remaining bytes could hold.

#include "engine/state/runtime_capsule.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace tovel {

[[nodiscard]] std::vector<std::byte> encode_runtime_capsule(const RuntimeCapsule& capsule);
// The bytes of `capsule` with `assets` in place of its state's assets, so a
// caller that stores a capsule differently (without payloads, say) need not
// copy the whole capsule to change them.
[[nodiscard]] std::vector<std::byte> encode_runtime_capsule(const RuntimeCapsule& capsule,
                                                            std::vector<CookedAssetBlob> assets);
[[nodiscard]] RuntimeCapsule decode_runtime_capsule(std::span<const std::byte> bytes);

}  // namespace tovel
