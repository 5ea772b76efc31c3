/*
 * Finds the colour of a mesh corner by going from face to material path, from path to a compiled
 * material with its optional image, and from there to a texel. Both steps are cached in the bake
 * under prim paths alone, so one bake must serve a single stage: a second file with equal paths
 * would get the first one's materials.
 */
#include "pipeline/cook/preview_color_bake.hpp"

#include "pipeline/cook/material_compiler.hpp"
#include "pipeline/cook/material_texture_inputs.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/cook/preview_texel.hpp"
#include "pipeline/cook/texture_cook.hpp"

#include "libs/usd/usdShade/material_binding_api.hpp"

namespace tovel {
using namespace usd;

namespace {

std::string bound_material_path(const UsdPrim& prim) {
    const UsdShadeMaterial material = UsdShadeMaterialBindingAPI(prim).ComputeBoundMaterial();
    return material ? material.GetPrim().GetPath().GetString() : std::string();
}

// Starts with the mesh's own binding on each face and lets subsets overwrite it, a later subset
// winning over an earlier one. With 4 faces bound to /A and a subset {2, 7} bound to /B the result
// is /A, /A, /B, /A; index 7 is out of range and ignored.
std::vector<std::string> face_material_paths(const UsdGeomMesh& mesh) {
    VtArray<int> counts;
    (void)mesh.GetFaceVertexCountsAttr().Get(&counts);
    const std::size_t n = counts.size();
    std::vector<std::string> paths(n, bound_material_path(mesh.GetPrim()));
    for (const UsdGeomSubset& subset : UsdGeomSubset::GetGeomSubsets(mesh, TfToken("face"))) {
        const std::string path = bound_material_path(subset.GetPrim());
        VtArray<int> indices;
        if (path.empty() || !subset.GetIndicesAttr().Get(&indices)) continue;
        for (int index : indices)
            if (index >= 0 && static_cast<std::size_t>(index) < n) paths[static_cast<std::size_t>(index)] = path;
    }
    return paths;
}

}  // namespace

// The reference points into the bake's cache or to a static empty string. Adding other meshes does
// not invalidate it, as an unordered_map keeps its elements in place when it grows.
const std::string& preview_material_path_for_face(UsdPreviewColorBake& io_bake, const UsdGeomMesh& mesh,
                                                  std::uint64_t face) {
    static const std::string empty;
    const std::string key = mesh.GetPrim().GetPath().GetString();
    auto found = io_bake.face_materials.find(key);
    if (found == io_bake.face_materials.end()) found = io_bake.face_materials.emplace(key, face_material_paths(mesh)).first;
    return face < found->second.size() ? found->second[static_cast<std::size_t>(face)] : empty;
}

std::array<float, 4> preview_color_for_corner(UsdPreviewColorBake& io_bake, const UsdGeomMesh& mesh, std::uint64_t face,
                                              const std::optional<std::array<float, 2>>& uv) {
    const std::string path = preview_material_path_for_face(io_bake, mesh, face);
    // White is neutral for an unbound face; it is also the result for a face beyond the cached
    // list.
    if (path.empty()) return {1.0f, 1.0f, 1.0f, 1.0f};
    auto found = io_bake.material_samples.find(path);
    if (found == io_bake.material_samples.end()) {
        PreviewMaterialSample sample;
        const UsdPrim prim = mesh.GetPrim().GetStage()->GetPrimAtPath(SdfPath(path));
        if (auto compiled = compile_usd_shade_material(prim, io_bake.source_path, scene_directory(io_bake.source_path))) {
            sample.material = std::move(*compiled);
            if (!sample.material.base_color_texture.empty()) {
                // Images go only through the checked texture cook.
                if (auto bytes = read_scoped_resolved_asset(sample.material.base_color_texture, io_bake.scope))
                    sample.base_color_image = cook_texture_image(*bytes, TextureColorSpace::srgb);
            }
        } else {
            sample.material.base_color = {1.0f, 1.0f, 1.0f, 1.0f};
        }
        found = io_bake.material_samples.emplace(path, std::move(sample)).first;
    }
    const PreviewMaterialSample& sample = found->second;
    return preview_texel_color(sample.material.base_color,
                               sample.base_color_image ? &*sample.base_color_image : nullptr, uv);
}

}  // namespace tovel
