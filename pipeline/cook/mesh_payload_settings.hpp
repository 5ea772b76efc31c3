#pragma once

// Applies a mesh asset's own settings to a cooked mesh payload each time it
// is handed out: the material bound to each slot and double-sidedness. The
// payload in the cook cache stays as cooked; this runs on the way out.

#include "pipeline/scene/source_scene.hpp"

#include <cstddef>
#include <vector>

namespace tovel {

// Returns `payload` untouched (not even decoded) when the asset binds no slot
// and is single-sided. Otherwise decodes it, binds slot i to the asset's
// material path i (id 0 and empty path for an empty entry), adds mirrored back
// faces when double-sided, rebuilds the surface topology and re-encodes.
// Throws the decoder's error for a payload that does not decode and "double-
// sided mesh is too large to cook" when the doubled mesh leaves the budget.
// True when the asset binds a slot or is double-sided: only then does
// handing out its payload change it.
[[nodiscard]] inline bool asset_has_mesh_settings(const SourceAsset& asset) {
    return !asset.material_slots.empty() || asset.double_sided;
}

[[nodiscard]] std::vector<std::byte> mesh_payload_with_asset_settings(std::vector<std::byte> payload,
                                                                      const SourceAsset& asset);

}  // namespace tovel
