#pragma once

// Material alpha and surface modes from their authored texts. Exact and
// case-sensitive: an unknown text (a capitalised one included) is opaque.

#include <cstdint>
#include <string_view>

namespace tovel {

enum class MaterialAlphaMode : std::uint32_t { opaque = 0, mask = 1, blend = 2 };
enum class MaterialSurfaceMode : std::uint32_t { opaque = 0, cutout = 1, decal_cutout = 2, decal_blend = 3, transparent = 4 };

// "mask", "cutout" -> mask; "blend", "transparent" -> blend.
[[nodiscard]] MaterialAlphaMode material_alpha_mode(std::string_view text);
// "mask", "cutout" -> cutout; "decalCutout", "decal_cutout", "decal-cutout" ->
// decal cut-out; "decal", "decalBlend", "decal_blend", "decal-blend" -> decal
// blend; "blend", "transparent" -> transparent.
[[nodiscard]] MaterialSurfaceMode material_surface_mode(std::string_view text);

}  // namespace tovel
