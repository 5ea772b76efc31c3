#pragma once

// The preview colour bake: the material bound to each face of a composed USD
// mesh (the mesh's own binding, overridden by its face subsets) and each
// triangle corner's preview colour, the bound material's base colour times
// the texel of its base-colour texture. Caches are filled on first use and
// live as long as the bake; a bake belongs to one thread.

#include "engine/core/scene/material_payload.hpp"
#include "engine/core/texture/texture_image_payload.hpp"

#include "libs/usd/usdGeom/mesh.hpp"

#include <array>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovel {

struct PreviewMaterialSample {
    Material material;
    std::optional<TextureImage> base_color_image;
};

struct UsdPreviewColorBake {
    std::string source_path;  // materials are compiled relative to this file
    std::filesystem::path scope;  // texture files are read only inside it
    std::unordered_map<std::string, std::vector<std::string>> face_materials;
    std::unordered_map<std::string, PreviewMaterialSample> material_samples;
};

// The path of the material bound to face `face` of the mesh; empty when none.
[[nodiscard]] const std::string& preview_material_path_for_face(UsdPreviewColorBake& io_bake,
                                                                const usd::UsdGeomMesh& mesh, std::uint64_t face);
[[nodiscard]] std::array<float, 4> preview_color_for_corner(UsdPreviewColorBake& io_bake, const usd::UsdGeomMesh& mesh,
                                                            std::uint64_t face,
                                                            const std::optional<std::array<float, 2>>& uv);

}  // namespace tovel
