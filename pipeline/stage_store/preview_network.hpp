#pragma once

// The preview shading network of a Material prim M: the UsdPreviewSurface
// connected to M's surface output (M/PreviewSurface when it has none) and,
// per texture slot, a UsdUVTexture node fed by the one shared
// M/PrimvarReader_st. Writes go to the stage's edit target; nothing is saved
// here.

#include "libs/usd/usdShade/shader.hpp"

#include <string>

namespace tovel {

// The UsdPreviewSurface M's surface output shows, else M/PreviewSurface,
// made or reused and connected; invalid (nothing written) when the prim is
// not a valid Material.
[[nodiscard]] usd::UsdShadeShader ensure_preview_surface_shader(const usd::UsdPrim& material);

// Connects the surface input `input` to texture node `node` reading `path`
// (output `output`: "r" is a float, anything else float3), or disconnects
// it for an empty path, keeping the nodes. False when the prim is not a
// Material or a write is refused.
bool connect_preview_surface_texture(const usd::UsdPrim& material, const usd::TfToken& input,
                                     const usd::SdfValueTypeName& input_type, const usd::TfToken& node,
                                     const usd::TfToken& output, const std::string& path, bool srgb);

}  // namespace tovel
