#pragma once

// The preview shading network of a Material prim M: the UsdPreviewSurface
// below M connected to its surface output (M/PreviewSurface when it has
// none) and, per texture slot, a UsdUVTexture node fed by the one shared
// M/PrimvarReader_st. Writes go to the stage's edit target; nothing is saved
// here.

#include "libs/usd/usdShade/shader.hpp"
#include "pipeline/stage_store/authored_fields.hpp"

#include <string>

namespace tovel {

// The UsdPreviewSurface below M that M's surface output shows, else
// M/PreviewSurface, made or reused and connected (a copy of the inputs of
// a UsdPreviewSurface M shows from outside it, which other materials may
// show); invalid (nothing written) when the prim is not a valid Material.
// What it wrote goes to `authored` where given.
[[nodiscard]] usd::UsdShadeShader ensure_preview_surface_shader(const usd::UsdPrim& material,
                                                               AuthoredFields* authored = nullptr);

// Connects the surface input `input` to texture node `node` reading `path`
// (output `output`: "r" is a float, anything else float3), or disconnects
// it for an empty path (from every layer, keeping the nodes); what it wrote
// goes to `authored` where given. False when the prim is not a Material or
// a write is refused.
bool connect_preview_surface_texture(const usd::UsdPrim& material, const usd::TfToken& input,
                                     const usd::SdfValueTypeName& input_type, const usd::TfToken& node,
                                     const usd::TfToken& output, const std::string& path, bool srgb,
                                     AuthoredFields* authored = nullptr);

}  // namespace tovel
