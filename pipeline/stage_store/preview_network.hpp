#pragma once

// The preview shading network of a Material prim M: the UsdPreviewSurface
// below M connected to its surface output (M/PreviewSurface when it has
// none) and, per texture slot, a UsdUVTexture node fed by the one shared
// M/PrimvarReader_st. Writes go to the stage's edit target; nothing is saved
// here.

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/usdShade/shader.hpp"
#include "pipeline/stage_store/authored_fields.hpp"

#include <optional>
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

// The UsdUVTexture whose rgb the surface's diffuseColor reads, as the stage
// composes it: what a tint of a textured diffuse is the scale of.
[[nodiscard]] std::optional<usd::UsdShadeShader> diffuse_texture(const usd::UsdShadeShader& surface);

// That texture, made M's own to tint: a node outside M may be other
// materials' too, so M takes a copy of it, M/BaseColorTexture, connected
// in its place (what it wrote goes to `authored`). `out_texture` is none
// when the diffuse reads no such texture; false when a write is refused.
bool own_diffuse_texture(const usd::UsdPrim& material, const usd::UsdShadeShader& surface,
                         std::optional<usd::UsdShadeShader>& out_texture, AuthoredFields& authored);

// The colour the surface multiplies its diffuse by, its tint: the scale of
// the diffuse_texture, where that scale is set; diffuseColor's own value
// where nothing is connected and it is set; none otherwise (a texture drawn
// as it is, a colour left unset).
[[nodiscard]] std::optional<usd::GfVec3f> preview_surface_tint(const usd::UsdShadeShader& surface);

// Makes `tint` that colour: diffuseColor's value (what the surface shows
// once no texture is connected) and, where `texture` is given, the rgb of
// its scale, the scale's alpha kept (1 where unset). What it wrote goes to
// `authored`; false when a write is refused.
bool set_preview_surface_tint(const usd::UsdShadeShader& surface, const std::optional<usd::UsdShadeShader>& texture,
                              const usd::GfVec3f& tint, AuthoredFields& authored);

}  // namespace tovel
