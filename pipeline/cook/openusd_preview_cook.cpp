/*
 * Turns one USD file into an encoded preview mesh. The path is made absolute and checked, wrapped
 * in a temporary asset and composed; the composed meshes are compiled into one geometry with baked
 * colours, and primitive shapes found under the same content prim are appended to it. Bounds and
 * surface topology are rebuilt after the last append and before encoding, since both depend on the
 * finished geometry. Each shape gets a single flat colour, while mesh colours come from the bake.
 */
#include "pipeline/cook/openusd_preview_cook.hpp"

#include "pipeline/cook/composed_mesh_compiler.hpp"
#include "pipeline/cook/composed_usd_model.hpp"
#include "pipeline/cook/material_compiler.hpp"
#include "pipeline/cook/material_texture_inputs.hpp"
#include "pipeline/cook/mesh_surface_topology.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/cook/primitive_shapes.hpp"
#include "pipeline/prim/prim_name.hpp"
#include "pipeline/prim/prim_readers.hpp"
#include "pipeline/prim/project_scope.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "libs/usd/gf/vec.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usdGeom/primitives.hpp"
#include "libs/usd/usdGeom/xformable.hpp"

namespace tovel {
namespace fs = std::filesystem;
using namespace usd;

namespace {

template <class T>
T value_or(const UsdAttribute& attribute, T fallback) {
    T value{};
    return attribute && attribute.Get(&value) ? value : fallback;
}

// The size holds full extents, not half extents; append_primitive_shape_geometry halves them.
struct Shape {
    PrimitiveShapeKind kind;
    std::array<float, 3> size;
};

std::optional<Shape> shape_of(const UsdPrim& prim) {
    if (const UsdGeomCube cube(prim); cube) {
        const auto s = static_cast<float>(value_or(cube.GetSizeAttr(), 2.0));
        return Shape{PrimitiveShapeKind::cube, {s, s, s}};
    }
    if (const UsdGeomSphere sphere(prim); sphere) {
        // Radius to full extent: a radius of 0.5 gives a size of 1, halved back to 0.5 when the
        // vertices are built.
        const auto d = static_cast<float>(2.0 * value_or(sphere.GetRadiusAttr(), 1.0));
        return Shape{PrimitiveShapeKind::sphere, {d, d, d}};
    }
    if (const UsdGeomCylinder cylinder(prim); cylinder) {
        const auto d = static_cast<float>(2.0 * value_or(cylinder.GetRadiusAttr(), 1.0));
        return Shape{PrimitiveShapeKind::cylinder, {d, static_cast<float>(value_or(cylinder.GetHeightAttr(), 2.0)), d}};
    }
    if (const UsdGeomCone cone(prim); cone) {
        const auto d = static_cast<float>(2.0 * value_or(cone.GetRadiusAttr(), 1.0));
        return Shape{PrimitiveShapeKind::cone, {d, static_cast<float>(value_or(cone.GetHeightAttr(), 2.0)), d}};
    }
    return std::nullopt;
}

// The compiled material wins, and "tovel:baseColor" is read only when compilation yields nothing.
// A base-colour texture does not count here, because a shape carries one colour for its whole
// surface.
std::optional<std::array<float, 4>> material_color(const UsdPrim& material, const std::string& scene_path,
                                                   const fs::path& folder) {
    if (!material) return std::nullopt;
    if (auto compiled = compile_usd_shade_material(material, scene_path, folder)) return compiled->base_color;
    if (const auto base = read_usd_float3_attr(material, "tovel:baseColor"))
        return std::array<float, 4>{(*base)[0], (*base)[1], (*base)[2], 1.0f};
    return std::nullopt;
}

std::array<float, 4> shape_color(const UsdPrim& shape, const fs::path& file) {
    const UsdPrim components = shape.GetChild(TfToken("TovelComponents"));
    const UsdPrim binding = components ? components.GetChild(TfToken("MaterialBinding")) : UsdPrim();
    const std::string material_path = read_usd_string_attr(binding, "tovel:material").value_or("");
    // Only an absolute prim path below the root can be looked up in the stage; other text falls
    // through to the display colour, as does a material that yields no colour.
    if (!material_path.empty() && material_path.front() == '/' && material_path != "/") {
        const UsdPrim material = shape.GetStage()->GetPrimAtPath(SdfPath(material_path));
        if (auto color = material_color(material, file.string(), scene_directory(file.string()))) return *color;
        // Materials listed only in the project catalog are not looked up here.
    }
    VtArray<GfVec3f> display;
    // Only the first element is used, so a shape with several display colours shows the first one
    // throughout.
    if (shape.GetAttribute(TfToken("primvars:displayColor")).Get(&display) && !display.empty())
        return {display[0][0], display[0][1], display[0][2], 1.0f};
    return {0.1f, 0.55f, 1.0f, 1.0f};
}

}  // namespace

std::optional<std::vector<std::byte>> cook_openusd_preview_payload_from_file(const fs::path& file) {
    std::error_code error;
    fs::path absolute = fs::absolute(file, error);
    if (error) return std::nullopt;
    absolute = absolute.lexically_normal();
    if (!is_openusd_model_source(absolute.string()) || !fs::is_regular_file(absolute, error)) return std::nullopt;

    // The asset exists only for this call. Its path must be set before its id, which is derived
    // from that path.
    SourceAsset asset;
    asset.path = "/World/TovelAssets/" + asset_prim_name(absolute.stem().string());
    asset.id = make_stable_asset_id(asset.path);
    asset.kind = AssetKind::mesh;
    asset.name = absolute.stem().string();
    asset.source = absolute.string();
    asset.resolved_path = absolute.string();
    asset.dependency_generation_complete = true;
    asset.active = true;

    auto model = compose_openusd_model_for_cook(asset);
    if (!model) return std::nullopt;
    UsdPreviewColorBake bake;
    bake.source_path = absolute.string();
    // Texture files outside this folder are not read; the faces using them keep the plain base
    // colour of their material.
    bake.scope = resolved_or_absolute(absolute).parent_path();
    ComposedMeshOptions options;
    // The options hold plain pointers, so the bake, the asset and the model must stay alive until
    // the compile returns.
    options.preview_bake = &bake;
    options.material_owner = &asset;
    options.extra_transform = &model->root_transform;
    // A failed compile leaves an empty geometry instead of ending the cook, so a file that holds
    // only primitive shapes still gets a preview.
    MeshGeometry geometry = cook_composed_mesh_geometry(model->model_prim, options).value_or(MeshGeometry{});

    if (model->model_prim) {
        UsdGeomXformCache cache;
        for (const UsdPrim& prim : UsdPrimRange(model->model_prim)) {
            const auto shape = shape_of(prim);
            if (!shape) continue;
            // Relative to the content prim, so the up-axis and unit correction
            // above it is applied once, as for the meshes.
            bool resets = false;
            // USD matrices act on row vectors, so the prim's own transform applies first and the
            // root correction second; swapping the factors would misplace shapes whenever the two
            // do not commute.
            const GfMatrix4d world = cache.ComputeRelativeTransform(prim, model->model_prim, &resets) * model->root_transform;
            std::array<double, 16> transform;
            std::copy(world.data(), world.data() + 16, transform.begin());
            append_primitive_shape_geometry(geometry, shape->kind, shape->size, shape_color(prim, absolute), transform);
        }
    }
    // Tested after the shapes are appended, since either source alone is enough for a preview.
    if (geometry.vertices.empty()) return std::nullopt;
    recompute_mesh_geometry_bounds(geometry);
    // Shapes appended after the compile leave its surface topology short of
    // the new triangles; rebuilt so that the payload encodes.
    cook_mesh_surface_topology(geometry, SurfaceTopologyCookOptions{});
    return encode_mesh_geometry_payload(geometry, true);
}

}  // namespace tovel
