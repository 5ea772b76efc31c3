#pragma once

// Finding and naming the textures of a UsdShade network: the texture file a
// connection leads to, the texture shader itself, the chain of 2D transform
// nodes in front of a texture's coordinates, the text that names a texture
// in cooked data, and the folder of the layer that authored an attribute.
// All of them only read; every failure is an empty result.

#include "pipeline/cook/uv_transform.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"  // scene_directory
#include "libs/usd/gf/vec.hpp"
#include "libs/usd/usdShade/shader.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace tovel {

// The prim a shade input or output is connected to, and the name of the
// output it reads (without "outputs:").
struct ShadeSource {
    usd::UsdPrim prim;
    usd::TfToken output_name;
};
[[nodiscard]] std::optional<ShadeSource> connected_shade_source(const usd::UsdAttribute& attribute);

// The asset path of the texture behind a connection: a texture node's
// "file" or "filename" input, through pass-through inputs, any other
// connected input and node-graph outputs, at most 9 levels deep.
[[nodiscard]] std::optional<usd::SdfAssetPath> texture_asset_path_from_source(const usd::UsdPrim& source,
                                                                              const usd::TfToken& output_name,
                                                                              int depth);
// The texture shader behind a connection (ids "usduvtexture", "image" or
// "..._image"), through any connected input, at most 17 levels deep.
[[nodiscard]] std::optional<usd::UsdShadeShader> texture_shader_from_source(const usd::UsdPrim& source, int depth);
// What a texture shader multiplies each channel it gives (r, g, b, a) by:
// its "scale" input, (1, 1, 1, 1) where it has none.
[[nodiscard]] usd::GfVec4f texture_scale(const usd::UsdShadeShader& texture);
// A chain of "usdtransform2d" nodes folded into one transform.
[[nodiscard]] std::optional<UvTransform> uv_transform_from_source(const usd::UsdPrim& source, int depth);

// The resolved path when the stage resolved one; store URIs and absolute
// paths as they are; a relative path joined to the first existing of the
// authored folder, the base folder and the scene's folder (the first of them
// when none exists). Empty for an empty asset path.
[[nodiscard]] std::string resolve_asset_uri(const std::string& scene_path, const usd::SdfAssetPath& asset,
                                            const std::optional<std::filesystem::path>& authored_folder,
                                            const std::optional<std::filesystem::path>& base_folder);

// The folder of the strongest non-anonymous layer holding an opinion on the
// attribute.
[[nodiscard]] std::optional<std::filesystem::path> authored_layer_directory(const usd::UsdAttribute& attribute);


}  // namespace tovel
