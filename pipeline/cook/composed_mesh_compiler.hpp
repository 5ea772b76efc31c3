#pragma once

// One MeshGeometry from the composed subtree of a USD prim: every mesh prim
// below it flattened into root-relative triangles (fan-triangulated faces)
// with per-corner normals, texture coordinates and colours, faces grouped
// into material slots and submeshes. Reads the stage only.

#include "pipeline/cook/preview_color_bake.hpp"
#include "pipeline/scene/source_scene.hpp"

#include "engine/core/mesh/mesh_geometry.hpp"
#include "libs/usd/gf/matrix.hpp"
#include "libs/usd/usd/stage.hpp"

#include <cstdint>
#include <optional>
#include <unordered_set>

namespace tovel {

struct ComposedMeshOptions {
    const std::unordered_set<std::uint64_t>* face_filter = nullptr;  // per-mesh face indices to keep
    UsdPreviewColorBake* preview_bake = nullptr;                      // multiplies the corner colours
    const SourceAsset* material_owner = nullptr;                      // logical material references
    const usd::GfMatrix4d* extra_transform = nullptr;                 // applied after mesh-to-root
    bool stage_material_paths = false;                                // slots reference stage paths
};

// None when the subtree yields no triangle. Throws "composed USD mesh is too
// large to cook" past the cook budget.
[[nodiscard]] std::optional<MeshGeometry> cook_composed_mesh_geometry(const usd::UsdPrim& root,
                                                                      const ComposedMeshOptions& options);

}  // namespace tovel
