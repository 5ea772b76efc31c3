#pragma once

// The per-asset producers: the runtime payload of one asset, from the cook
// cache when a valid cooked file is there, else cooked afresh and published.
// Nothing is thrown for a missing or uncookable asset: the empty optional
// says there is no payload. A source outside `scope` is not read at all
// (cache included): it has no payload.

#include "pipeline/scene/source_scene.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace tovel {

// A "VTXF" payload. Linear colour exactly when `store_uri` is
// "vorn-texture:linear". A cached file that does not decode is cooked again.
[[nodiscard]] std::optional<std::vector<std::byte>> cooked_texture_payload_for_asset(const SourceAsset& asset,
                                                                                       const std::filesystem::path& scope);
// A "VFNT" payload of the asset's font file (a plain path: no resolver).
[[nodiscard]] std::optional<std::vector<std::byte>> cooked_font_payload_for_asset(const SourceAsset& asset,
                                                                                    const std::filesystem::path& scope);

}  // namespace tovel
