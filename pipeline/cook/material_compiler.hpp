#pragma once

// One UsdShade material prim compiled into the runtime material record: the
// surface shader's inputs (preview surface, MaterialX standard surface,
// OpenPBR, unlit), the textures connected to them, and the engine attributes
// on the material prim that override or extend them. Reads only; textures
// are named (resolved path and asset id), never cooked here.

#include "engine/core/scene/material_payload.hpp"

#include "libs/usd/usdShade/shader.hpp"

#include <array>
#include <filesystem>
#include <span>
#include <optional>
#include <string>

namespace tovel {

// None when the prim is no Material, neither surface output (universal, then
// "mtlx") leads to a shader, or the shader is of no known kind.
[[nodiscard]] std::optional<Material> compile_usd_shade_material(const usd::UsdPrim& material_prim,
                                                                 const std::string& scene_path,
                                                                 const std::optional<std::filesystem::path>& base_folder);

// The first of the named inputs that exists; only that one is ever read.
// The shader behind the material's surface output: the universal one, else
// the MaterialX one; none when neither is connected to a shader.
[[nodiscard]] std::optional<usd::UsdShadeShader> material_surface_shader(const usd::UsdShadeMaterial& material);

using ShaderInputNames = std::span<const char* const>;
[[nodiscard]] usd::UsdShadeInput first_shader_input(const usd::UsdShadeShader& shader, ShaderInputNames names);
[[nodiscard]] std::array<float, 3> shader_color(const usd::UsdShadeShader& shader, ShaderInputNames names,
                                                std::array<float, 3> fallback);
[[nodiscard]] float shader_float(const usd::UsdShadeShader& shader, ShaderInputNames names, float fallback);

}  // namespace tovel
