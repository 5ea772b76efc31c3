/*
 * Flattens the meshes below a USD prim into one triangle geometry in the space of that prim, with
 * materials, colours, texture coordinates and skinning. Skeletons and animation timing are
 * gathered first, then each mesh is read, cut into triangles and appended corner by corner, with
 * no vertices shared between triangles. Face materials are mapped to slots, and each slot collects
 * its vertex indices until the submeshes are built from them at the end. The compilation object
 * holds the growing geometry, bounds and caches for a single run.
 */
#include "pipeline/cook/composed_mesh_compiler.hpp"

#include "pipeline/cook/face_material_slots.hpp"
#include "pipeline/cook/mesh_cook_budget.hpp"
#include "pipeline/cook/mesh_geometry_builder.hpp"
#include "pipeline/cook/usd_skinning.hpp"

#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usdGeom/mesh.hpp"
#include "libs/usd/usdGeom/primvars.hpp"
#include "libs/usd/usdGeom/xformable.hpp"

namespace tovel {
using namespace usd;

namespace {

// ComputeFlattened resolves an indexed primvar to one value per element, so callers need not
// handle index arrays. A missing primvar, another value type and an empty array give none alike,
// which lets a caller try its next source.
template <class T>
std::optional<VtArray<T>> flattened(const UsdGeomPrimvar& primvar) {
    VtValue value;
    if (!primvar || !primvar.ComputeFlattened(&value) || !value.IsHolding<VtArray<T>>()) return std::nullopt;
    auto values = value.UncheckedGet<VtArray<T>>();
    if (values.empty()) return std::nullopt;
    return values;
}

// The "normals" primvar takes precedence over the mesh's normals attribute. The attribute is read
// only when the primvar gives no usable GfVec3f values.
std::optional<MeshNormalSource> normal_source(const UsdGeomMesh& mesh) {
    const UsdGeomPrimvarsAPI primvars(mesh.GetPrim());
    const UsdGeomPrimvar primvar = primvars.GetPrimvar(TfToken("normals"));
    MeshNormalSource source;
    if (auto values = flattened<GfVec3f>(primvar)) {
        for (const auto& v : *values) source.values.push_back({v[0], v[1], v[2]});
        source.interpolation = primvar.GetInterpolation().GetString();
        return source;
    }
    VtArray<GfVec3f> values;
    const UsdAttribute attribute = mesh.GetNormalsAttr();
    if (!attribute || !attribute.Get(&values) || values.empty()) return std::nullopt;
    for (const auto& v : values) source.values.push_back({v[0], v[1], v[2]});
    // The interpolation stays "vertex" when the attribute carries no such metadata.
    TfToken interpolation("vertex");
    (void)attribute.GetMetadata(TfToken("interpolation"), &interpolation);
    source.interpolation = interpolation.GetString();
    return source;
}

std::optional<MeshTexcoordSource> texcoord_source(const UsdGeomMesh& mesh) {
    const UsdGeomPrimvar primvar = UsdGeomPrimvarsAPI(mesh.GetPrim()).GetPrimvar(TfToken("st"));
    auto values = flattened<GfVec2f>(primvar);
    if (!values) return std::nullopt;
    MeshTexcoordSource source;
    for (const auto& v : *values) source.values.push_back({v[0], v[1]});
    source.interpolation = primvar.GetInterpolation().GetString();
    return source;
}

// Unlike texture coordinates, colours may be inherited from an ancestor prim. "displayColor" is
// tried first, and "color" only when that yields nothing usable.
std::optional<MeshPrimvarSource<CookVec3>> color_source(const UsdGeomMesh& mesh) {
    const UsdGeomPrimvarsAPI primvars(mesh.GetPrim());
    for (const char* name : {"displayColor", "color"}) {
        const UsdGeomPrimvar primvar = primvars.FindPrimvarWithInheritance(TfToken(name));
        if (auto values = flattened<GfVec3f>(primvar)) {
            MeshPrimvarSource<CookVec3> source;
            for (const auto& v : *values) source.values.push_back({v[0], v[1], v[2]});
            source.interpolation = primvar.GetInterpolation().GetString();
            return source;
        }
    }
    return std::nullopt;
}

// Opacity is looked up apart from colour and has its own interpolation, so the two may come from
// different prims and have different lengths.
std::optional<MeshPrimvarSource<float>> opacity_source(const UsdGeomMesh& mesh) {
    const UsdGeomPrimvar primvar = UsdGeomPrimvarsAPI(mesh.GetPrim()).FindPrimvarWithInheritance(TfToken("displayOpacity"));
    auto values = flattened<float>(primvar);
    if (!values) return std::nullopt;
    MeshPrimvarSource<float> source;
    source.values.assign(values->begin(), values->end());
    source.interpolation = primvar.GetInterpolation().GetString();
    return source;
}

// Both sides hold 16 doubles in the same row order, so a plain copy keeps the translation in
// elements 12 to 14.
CookMatrix cook_matrix(const GfMatrix4d& m) {
    CookMatrix out;
    std::copy(m.data(), m.data() + 16, out.begin());
    return out;
}

// Compiles one root prim and is meant for one run, since run() moves the geometry out. It keeps a
// reference to the options, which must outlive it.
class MeshCompilation {
public:
    MeshCompilation(const UsdPrim& root, const ComposedMeshOptions& options)
        : root_(root), options_(options),
          slots_(geometry_, root.GetStage(),
                 options.material_owner ? std::optional<SourceAsset>(*options.material_owner) : std::nullopt,
                 options.stage_material_paths) {}

    std::optional<MeshGeometry> run() {
        gather_skeletons();
        for (const UsdPrim& prim : UsdPrimRange(root_, UsdTraverseInstanceProxies(UsdPrimDefaultPredicate))) {
            if (!prim.IsActive()) continue;
            const UsdGeomMesh mesh(prim);
            if (mesh) compile_mesh(mesh);
        }
        // The slot lists are complete only after the last mesh, so the submeshes cannot be built
        // earlier.
        finalize_material_submeshes(geometry_, slots_.slot_indices());
        keep_valid_skin_data(geometry_);
        return preserve_authored_mesh_geometry(std::move(geometry_), bounds_);
    }

private:
    // Skeletons, clips and timing are settled before any mesh is read; the
    // search runs over the nearest skeleton root at or above the cook's root.
    void gather_skeletons() {
        const UsdPrim scope = skinning_scope(root_);
        std::vector<double> joint_time_samples;
        // Both binding searches add to the same joint sample times, which the default timing then
        // uses. Timing comes last so that it sees the clips appended before it.
        append_skeleton_root_bindings(scope, skel_, joint_time_samples);
        append_direct_usdskel_bindings(scope, skel_, joint_time_samples);
        if (scope.GetStage()) append_compatible_animation_clips(scope, skel_);
        apply_default_skin_timing(skel_, joint_time_samples, scope.GetStage(), geometry_);
    }

    // Appends the triangles of one mesh. A mesh without points or without face arrays adds
    // nothing, and the traversal continues with the next one.
    void compile_mesh(const UsdGeomMesh& mesh) {
        bool double_sided = false;
        if (!mesh.GetDoubleSidedAttr().Get(&double_sided)) double_sided = false;
        VtArray<GfVec3f> points;
        VtArray<int> counts, indices;
        if (!mesh.GetPointsAttr().Get(&points) || points.empty()) return;
        if (!mesh.GetFaceVertexCountsAttr().Get(&counts) || !mesh.GetFaceVertexIndicesAttr().Get(&indices)) return;
        const auto normals = normal_source(mesh);
        const auto texcoords = texcoord_source(mesh);
        const auto colors = color_source(mesh);
        const auto opacities = opacity_source(mesh);

        bool resets = false;
        GfMatrix4d transform = xform_cache_.ComputeRelativeTransform(mesh.GetPrim(), root_, &resets);
        // USD multiplies row vectors from the left, so the extra transform on the right acts after
        // the mesh-to-root transform.
        if (options_.extra_transform) transform = transform * *options_.extra_transform;
        const CookMatrix matrix = cook_matrix(transform);
        std::vector<VertexSkinInfluence> influences;
        if (auto skin = skin_binding_for_mesh(mesh.GetPrim(), skel_, xform_cache_, root_, options_.extra_transform)) {
            // The point count is passed in because influences are looked up by point index later.
            // Without a skin binding the list stays empty, and the corners keep their default
            // influence.
            influences = append_skinning_palette_for_mesh(geometry_, skin->binding, transform, skin->skeleton_to_root,
                                                          skel_, points.size());
        }

        std::uint64_t corner = 0;
        for (std::uint64_t face = 0; face < counts.size(); ++face) {
            const int n = counts[face];
            const std::uint64_t start = corner;
            // The position advances past skipped faces too; otherwise later faces would read wrong
            // indices and face-varying values. With counts 4, 2, 3 the faces start at 0, 4 and 6:
            // the second is dropped, and the third still reads indices 6 to 8.
            corner += n > 0 ? static_cast<std::uint64_t>(n) : 0;
            // Drops faces with fewer than three corners and faces whose corners run past the end
            // of the index array.
            if (n < 3 || start + static_cast<std::uint64_t>(n) > indices.size()) continue;
            // The filter holds face numbers within a mesh, so with several meshes below the root
            // the same numbers apply to each.
            if (options_.face_filter && !options_.face_filter->count(face)) continue;
            const std::string& material = preview_material_path_for_face(face_materials_, mesh, face);
            const std::uint32_t slot = slots_.slot_for_face(material);
            const auto uv_transform = slots_.uv_transform_for_face(material);
            // Cuts the face into a fan around its first corner: five corners give (0,1,2), (0,2,3)
            // and (0,3,4), n - 2 triangles in the authored winding.
            for (int k = 1; k + 1 < n; ++k) {
                const std::array<std::uint64_t, 3> c{start, start + static_cast<std::uint64_t>(k),
                                                     start + static_cast<std::uint64_t>(k) + 1};
                std::array<std::int32_t, 3> p{};
                bool usable = true;
                for (std::size_t i = 0; i < 3; ++i) {
                    p[i] = indices[c[i]];
                    // An index outside the point array drops only the triangles that use it; the
                    // rest of the fan is still appended.
                    if (p[i] < 0 || static_cast<std::size_t>(p[i]) >= points.size()) usable = false;
                }
                if (!usable) continue;
                append_corners(mesh, matrix, c, p, face, slot, uv_transform, double_sided, normals, texcoords, colors,
                               opacities, points, influences);
            }
        }
    }

    // Three kinds of index travel together: p selects per-point values, c per-corner values, and
    // face per-face values. The interpolation of each source decides which one applies.
    void append_corners(const UsdGeomMesh& mesh, const CookMatrix& matrix, const std::array<std::uint64_t, 3>& c,
                        const std::array<std::int32_t, 3>& p, std::uint64_t face, std::uint32_t slot,
                        const std::optional<UvTransform>& uv_transform, bool double_sided,
                        const std::optional<MeshNormalSource>& normals, const std::optional<MeshTexcoordSource>& texcoords,
                        const std::optional<MeshPrimvarSource<CookVec3>>& colors,
                        const std::optional<MeshPrimvarSource<float>>& opacities, const VtArray<GfVec3f>& points,
                        const std::vector<VertexSkinInfluence>& influences) {
        TriangleCorners corners;
        std::array<std::array<float, 4>, 3> corner_colors{};
        for (std::size_t i = 0; i < 3; ++i) {
            const GfVec3f& point = points[static_cast<std::size_t>(p[i])];
            corners.points[i] = {point[0], point[1], point[2]};
            if (texcoords) {
                auto element = mesh_corner_element_index(texcoords->interpolation, p[i], c[i], face);
                // A source with too few values leaves the corner's default texture coordinate
                // instead of reading past the end.
                if (element && *element < texcoords->values.size()) {
                    CookVec2 uv = texcoords->values[static_cast<std::size_t>(*element)];
                    // The material's texture transform is applied to the stored coordinates, so
                    // they are already in their final form before the preview colour is sampled.
                    if (uv_transform) uv = apply_uv_transform(*uv_transform, uv);
                    corners.texcoords[i] = uv;
                }
            }
            corner_colors[i] = display_color_for_mesh_corner(colors, opacities, p[i], c[i], face);
            if (normals) corners.normals[i] = normal_for_mesh_corner(normals, p[i], c[i], face);
            if (static_cast<std::size_t>(p[i]) < influences.size()) corners.influences[i] = influences[static_cast<std::size_t>(p[i])];
        }
        // This call takes one colour for the whole triangle; the loop below then writes the colour
        // of each corner over it.
        append_triangle(geometry_, bounds_, matrix, corners, corner_colors[0]);
        // Relies on append_triangle having added exactly three vertices at the end. The colours,
        // slot indices and back face all start from this position.
        const std::size_t first = geometry_.vertices.size() - 3;
        for (std::size_t i = 0; i < 3; ++i) {
            auto& color = geometry_.vertices[first + i].color;
            color = corner_colors[i];
            if (options_.preview_bake) {
                const auto baked = preview_color_for_corner(*options_.preview_bake, mesh, face, corners.texcoords[i]);
                // The baked preview colour is multiplied in, so an authored value of 0.5 and a
                // baked 0.5 give 0.25; alpha is treated the same way.
                for (std::size_t k = 0; k < 4; ++k) color[k] *= baked[k];
            }
        }
        auto& slot_list = slots_.slot_indices()[slot];
        for (std::size_t i = 0; i < 3; ++i) slot_list.push_back(static_cast<std::uint32_t>(first + i));
        if (!double_sided) return;
        // The budget is checked for the three extra vertices and indices before any is added, so
        // the back face cannot push the mesh over the limit unnoticed.
        require_mesh_cook_budget(geometry_.vertices.size() + 3, geometry_.indices.size() + 3, kComposedMeshTooLarge);
        for (std::size_t i = 0; i < 3; ++i) {
            // Copying the corners in reverse turns the winding round: after front vertices 0, 1, 2
            // the new vertices 3, 4, 5 are copies of 2, 1, 0.
            MeshVertex back = geometry_.vertices[first + 2 - i];
            for (float& v : back.normal) v = -v;
            // Negating the normal would also flip a bitangent computed as w * cross(normal,
            // tangent). Changing the sign of w as well keeps its direction, so normal maps stay
            // aligned on the back.
            back.tangent[3] = -back.tangent[3];
            // Taken before the push, so the size equals the position the new vertex will get.
            const auto index = static_cast<std::uint32_t>(geometry_.vertices.size());
            geometry_.vertices.push_back(back);
            geometry_.indices.push_back(index);
            slot_list.push_back(index);
        }
    }

    UsdPrim root_;
    const ComposedMeshOptions& options_;
    // Declared before slots_, because members are constructed in declaration order and the slot
    // table is given this geometry in the constructor.
    MeshGeometry geometry_;
    CookBounds bounds_;
    UsdGeomXformCache xform_cache_;
    // Used here to look up the material path of a face. It is separate from the optional preview
    // bake in the options, which supplies the colours.
    UsdPreviewColorBake face_materials_;
    FaceMaterialSlots slots_;
    SkelCookContext skel_;
};

}  // namespace

// An invalid root gives none before any stage access. The compilation is a temporary, so the
// options need to stay valid only for the length of this call.
std::optional<MeshGeometry> cook_composed_mesh_geometry(const UsdPrim& root, const ComposedMeshOptions& options) {
    if (!root) return std::nullopt;
    return MeshCompilation(root, options).run();
}

}  // namespace tovel
