#pragma once

// zlib compression of a cooked asset's payload, as stored in
// CookedAssetBlob::compressed_payload.

#include "engine/core/scene/cooked_scene.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovel {

// The largest payload a cooked asset may inflate to. A blob that declares more
// is refused before anything is allocated.
inline constexpr std::uint64_t kMaxCookedAssetPayloadBytes = std::uint64_t{2} << 30;

// A zlib stream (level 1, fastest) of `payload`; empty for an empty payload.
// Throws "zlib failed to compress cooked asset payload".
[[nodiscard]] std::vector<std::byte> compress_cooked_asset_payload(std::span<const std::byte> payload);

// Inflates `blob.compressed_payload` to exactly `blob.uncompressed_size` bytes
// (empty when that size is 0, whatever the payload holds). Throws "zlib failed
// to decompress cooked asset payload" when zlib fails, when the stream inflates
// to any other length, or when the declared size is above the cap or more than
// the compressed bytes could possibly inflate to.
[[nodiscard]] std::vector<std::byte> decompress_cooked_asset_payload(const CookedAssetBlob& blob);

}  // namespace tovel
