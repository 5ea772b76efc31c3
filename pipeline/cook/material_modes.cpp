/*
 * Two stateless lookups from authored text to enum value, each testing groups of spellings in turn
 * and leaving what no group claims to the final return.
 */
#include "pipeline/cook/material_modes.hpp"

namespace tovel {

MaterialAlphaMode material_alpha_mode(std::string_view text) {
    if (text == "mask" || text == "cutout") return MaterialAlphaMode::mask;
    if (text == "blend" || text == "transparent") return MaterialAlphaMode::blend;
    return MaterialAlphaMode::opaque;
}

// The numbers differ from the alpha modes: "blend" is 2 there and 4 here, so one enum must not be
// cast to the other.
MaterialSurfaceMode material_surface_mode(std::string_view text) {
    if (text == "mask" || text == "cutout") return MaterialSurfaceMode::cutout;
    if (text == "decalCutout" || text == "decal_cutout" || text == "decal-cutout") return MaterialSurfaceMode::decal_cutout;
    if (text == "decal" || text == "decalBlend" || text == "decal_blend" || text == "decal-blend")
        return MaterialSurfaceMode::decal_blend;
    if (text == "blend" || text == "transparent") return MaterialSurfaceMode::transparent;
    return MaterialSurfaceMode::opaque;
}

}  // namespace tovel
