/*
 * Puts a USD model file behind a payload in a small in-memory stage, and names the files on disk
 * that a prim or a stage was composed from. The source is first opened without its payloads, just
 * to read its up axis and unit; these become transform ops on the prim above the payload, and the
 * content is then loaded through the second stage. Both dependency lists send their layers through
 * one filter, which drops anonymous layers such as the in-memory root.
 */
#include "pipeline/cook/composed_usd_model.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/cook/usd_skinning.hpp"

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usdGeom/mesh.hpp"
#include "libs/usd/usdGeom/xformable.hpp"

#include <algorithm>
#include <cmath>

namespace tovel {
namespace fs = std::filesystem;
using namespace usd;

namespace {

// The file behind a layer: its real path (or identifier), the outer file of
// a package, absolute and normal; none for anonymous layers and for
// anything that is not an existing regular file.
std::optional<fs::path> layer_file(const SdfLayerHandle& layer) {
    // The handle is weak; holding a strong reference keeps the layer alive while its paths are
    // read, and an expired handle ends up null here.
    SdfLayerRefPtr held = layer;
    if (!held) return std::nullopt;
    std::string text = held->GetRealPath().empty() ? held->GetIdentifier() : held->GetRealPath();
    if (text.empty() || text.starts_with("anon:")) return std::nullopt;
    // A layer inside a package is named like "a.usdz[b.usd]", which is no file on disk; cutting it
    // to "a.usdz" lets the regular-file check below pass.
    text = outer_package_file(text);
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(text), error);
    if (error) return std::nullopt;
    absolute = absolute.lexically_normal();
    if (!fs::is_regular_file(absolute, error)) return std::nullopt;
    return absolute;
}

}  // namespace

std::optional<ComposedUsdModel> compose_openusd_model_for_cook(const SourceAsset& asset) {
    const std::string& source = asset.resolved_path;
    if (!is_openusd_model_source(source)) return std::nullopt;
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (error || status.type() == fs::file_type::not_found || status.type() == fs::file_type::none) return std::nullopt;

    UsdStageRefPtr source_stage = UsdStage::Open(source, UsdStage::LoadNone);
    if (!source_stage) return std::nullopt;
    UsdStageRefPtr stage = UsdStage::CreateInMemory();
    if (!stage) return std::nullopt;
    const SdfPath root_path("/Asset");
    const SdfPath space_path("/Asset/__VornSourceSpace");
    const SdfPath content_path("/Asset/__VornSourceSpace/__VornContent");
    UsdPrim root = stage->DefinePrim(root_path, TfToken("Xform"));
    UsdPrim space = stage->DefinePrim(space_path, TfToken("Xform"));
    // An over carries no type of its own, so the type of the payload's prim shows through. A type
    // defined here would be the stronger opinion and hide it.
    UsdPrim content = stage->OverridePrim(content_path);
    if (!root || !space || !content) return std::nullopt;

    // A file that states no unit is taken to be in metres. The check for an authored value matters
    // because USD's own fallback is 0.01, which would shrink such files a hundredfold.
    double meters_per_unit = 1.0;
    if (UsdGeomStageHasAuthoredMetersPerUnit(source_stage)) {
        meters_per_unit = UsdGeomGetStageMetersPerUnit(source_stage);
        // A unit of 0, a negative one or NaN becomes the smallest accepted.
        if (!(meters_per_unit >= 1e-6)) meters_per_unit = 1e-6;
    }
    const UsdGeomXformable xformable(space);
    const TfToken up_axis = UsdGeomGetStageUpAxis(source_stage);
    if (up_axis != TfToken("Y")) {
        // Rotations that bring the source's up vector to +Y: -90 degrees about X takes (0, 0, 1)
        // to (0, 1, 0), and 90 degrees about Z takes (1, 0, 0) to (0, 1, 0).
        const GfVec3d rotation = up_axis == TfToken("Z")   ? GfVec3d(-90.0, 0.0, 0.0)
                                 : up_axis == TfToken("X") ? GfVec3d(0.0, 0.0, 90.0)
                                                           : GfVec3d(0.0, 0.0, 0.0);
        UsdGeomXformOp op = xformable.AddXformOp(UsdGeomXformOp::TypeRotateXYZ, UsdGeomXformOp::PrecisionDouble);
        if (!op || !op.GetAttr().Set(rotation)) return std::nullopt;
    }
    // The scale is uniform, so its order relative to the rotation does not change the result. With
    // 0.01 metres per unit, a height of 250 units becomes 2.5.
    if (std::abs(meters_per_unit - 1.0) > 1e-6) {
        UsdGeomXformOp op = xformable.AddXformOp(UsdGeomXformOp::TypeScale, UsdGeomXformOp::PrecisionDouble);
        if (!op || !op.GetAttr().Set(GfVec3d(meters_per_unit, meters_per_unit, meters_per_unit))) return std::nullopt;
    }
    if (!content.GetPayloads().AddPayload(source)) return std::nullopt;
    stage->Load(root_path);

    ComposedUsdModel model;
    bool resets = false;
    // Read back from the ops just authored, so the matrix handed out agrees with the stage. No op
    // here resets the transform stack, so that flag needs no handling.
    if (!xformable.GetLocalTransformation(&model.root_transform, &resets)) return std::nullopt;
    // A UsdPrim does not keep its stage alive; the model must carry this reference for as long as
    // model_prim is used.
    model.stage = stage;
    model.model_prim = stage->GetPrimAtPath(content_path);
    if (!model.model_prim) return std::nullopt;
    return model;
}

std::vector<fs::path> usd_prim_layer_dependencies(const UsdPrim& prim) {
    if (!prim) return {};
    std::vector<fs::path> files;
    // A prim's stack holds the specs with opinions on it, including those reached through
    // references, payloads and sublayers, so one prim can add several files.
    const auto add_stack = [&](const UsdPrim& visited) {
        for (const SdfPrimSpec& spec : visited.GetPrimStack()) {
            if (spec.IsDormant()) continue;
            if (auto file = layer_file(spec.GetLayer())) files.push_back(std::move(*file));
        }
    };
    // The skinning reads the whole skeleton root around the mesh.
    const UsdPrim scope = skinning_scope(prim);
    // Without instance proxies the walk would stop at instances and miss the layers that only
    // their prototypes' children come from.
    for (const UsdPrim& visited : UsdPrimRange(scope, UsdTraverseInstanceProxies(UsdPrimDefaultPredicate))) {
        add_stack(visited);
    }
    // Value clips answer for animated values from layers no prim's stack
    // lists.
    if (const UsdStageRefPtr stage = prim.GetStage()) {
        // The list with clip layers minus the list without them leaves just the clips. They are
        // taken from the whole stage, not narrowed down to this prim.
        const SdfLayerHandleVector composed = stage->GetUsedLayers(false);
        for (const SdfLayerHandle& layer : stage->GetUsedLayers(true)) {
            if (std::find(composed.begin(), composed.end(), layer) != composed.end()) continue;
            if (auto file = layer_file(layer)) files.push_back(std::move(*file));
        }
    }
    // Neighbouring prims mostly repeat the same layers, and unique drops only adjacent duplicates,
    // so the sort has to come first.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

// Keeps the stage's order and does not merge equal paths: two layers from one package both map to
// the package file, which is then listed twice.
std::vector<fs::path> composed_usd_layer_dependencies(const ComposedUsdModel& model) {
    if (!model.stage) return {};
    std::vector<fs::path> files;
    for (const SdfLayerHandle& layer : model.stage->GetUsedLayers(true)) {
        if (auto file = layer_file(layer)) files.push_back(std::move(*file));
    }
    return files;
}

}  // namespace tovel
