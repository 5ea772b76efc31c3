/*
 * Finds which USD model file owns the materials of a composed prim and turns the model's Material
 * prims into material assets with stable ids. An owner's id comes from its asset path; a
 * material's id comes from a path under the owner that also encodes where the material is
 * authored. Composing the assets walks the model, derives path and id for each Material prim,
 * drops repeated ids, compiles the rest and sorts them by path. Lookups that find no suitable file
 * return none, while a material that cannot be compiled still yields an asset with default values.
 */
#include "pipeline/cook/composed_materials.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/material_compiler.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/prim/prim_name.hpp"
#include "pipeline/prim/prim_readers.hpp"

#include "engine/core/scene/material_payload.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usdGeom/mesh.hpp"
#include "libs/usd/usdShade/material_binding_api.hpp"

#include <algorithm>
#include <set>

namespace tovel {
namespace fs = std::filesystem;
using namespace usd;

std::optional<SourceAsset> model_owner_asset(const fs::path& file, const std::string& asset_path, bool active) {
    std::error_code error;
    fs::path absolute = fs::absolute(file, error);
    if (error) return std::nullopt;
    absolute = absolute.lexically_normal();
    // The check runs on the absolute, normalized path. A missing file makes is_regular_file return
    // false through the error code instead of throwing, so it ends in none like a file of another
    // type.
    if (!fs::is_regular_file(absolute, error) || !is_openusd_model_source(absolute.string())) return std::nullopt;
    SourceAsset owner;
    owner.kind = AssetKind::mesh;
    owner.name = asset_prim_name(absolute.stem().string());
    owner.path = asset_path.empty() ? "/World/TovelAssets/" + owner.name : asset_path;
    // The id depends on the asset path alone, not on the folder of the file, so moving a model
    // without renaming it keeps the default path and the id.
    owner.id = make_stable_asset_id(owner.path);
    owner.source = absolute.string();
    owner.resolved_path = absolute.string();
    owner.dependency_generation_complete = true;
    owner.active = active;
    return owner;
}

namespace {

// The file a layer is read from, or none for an anonymous or nameless layer;
// a package member stands for its package.
std::optional<std::string> usable_layer_file(const SdfLayerHandle& layer) {
    if (!layer) return std::nullopt;
    const std::string text = layer->GetRealPath().empty() ? layer->GetIdentifier() : layer->GetRealPath();
    if (text.empty() || text.starts_with("anon:")) return std::nullopt;
    // For a member such as "a.usdz[b.usda]" the outer file "a.usdz" is returned, since only that
    // exists on disk.
    return is_package_relative_path(text) ? outer_package_file(text) : text;
}

}  // namespace

// Two searches in order: the layers of the whole stage by requested name, then the files that
// author the meshes below the prim. The second also serves as fallback when the requested name
// matches no usable layer.
std::optional<SourceAsset> composed_reusable_material_owner(const UsdPrim& prim, const SourceAsset& cooked,
                                                            const std::string& requested_path) {
    if (!prim || (!is_inside_usd_composition(prim) && !is_usd_composition_root(prim))) return std::nullopt;
    if (!requested_path.empty()) {
        if (const UsdStageRefPtr stage = prim.GetStage()) {
            const std::string wanted = SdfPath(requested_path).GetName();
            for (const SdfLayerHandle& layer : stage->GetUsedLayers(true)) {
                const auto file = usable_layer_file(layer);
                // The comparison uses the sanitized stem, as the default owner path does: a
                // request for "/World/TovelAssets/Chair" looks for a layer file whose stem
                // sanitizes to "Chair". A match that is not a usable model file lets the search go
                // on.
                if (!file || asset_prim_name(fs::path(*file).stem().string()) != wanted) continue;
                if (auto owner = model_owner_asset(*file, requested_path, cooked.active)) return owner;
            }
        }
    }
    std::optional<SourceAsset> first;
    for (const UsdPrim& each : UsdPrimRange(prim, UsdTraverseInstanceProxies(UsdPrimDefaultPredicate))) {
        if (!UsdGeomMesh(each)) continue;
        // The prim stack runs from strongest to weakest opinion, so the first usable file found is
        // that of the strongest one.
        for (const SdfPrimSpec& spec : each.GetPrimStack()) {
            if (spec.IsDormant()) continue;
            const auto file = usable_layer_file(spec.GetLayer());
            if (!file) continue;
            auto owner = model_owner_asset(
                *file, "/World/TovelAssets/" + asset_prim_name(fs::path(*file).stem().string()), cooked.active);
            if (!owner) continue;
            // An owner whose path equals the request wins at once, even after another was noted.
            // Otherwise the first owner found is kept and later ones do not replace it.
            if (!requested_path.empty() && owner->path == requested_path) return owner;
            if (!first) first = std::move(owner);
        }
    }
    return first;
}

// The name alone could repeat within a model, so a number derived from the authoring place is
// added. For owner file /m/chair/chair.usd and a material authored at /Looks/Wood in
// /m/chair/looks/wood.usda, the key is "looks/wood.usda|/Looks/Wood". The path on the composed
// stage is used only when no spec has a usable layer. Changing how the key is built changes the
// ids of these materials.
std::string logical_composed_material_path(const UsdPrim& material, const SourceAsset& owner) {
    const std::string name = asset_prim_name(material.GetName().GetString());
    std::string key = material.GetPath().GetString();
    for (const SdfPrimSpec& spec : material.GetPrimStack()) {
        if (spec.IsDormant()) continue;
        SdfLayerRefPtr layer = spec.GetLayer();
        if (!layer) continue;
        const std::string text = layer->GetRealPath().empty() ? layer->GetIdentifier() : layer->GetRealPath();
        std::string part;
        if (is_package_relative_path(text)) {
            const std::string outer = outer_package_file(text);
            // Cuts out the member name between the brackets: "a.usdz[b.usda]" has 14 characters
            // and an outer part of 6, so 6 characters from position 7 give "b.usda".
            part = text.substr(outer.size() + 1, text.size() - outer.size() - 2);
        } else if (!text.empty() && !owner.resolved_path.empty()) {
            const fs::path relative =
                fs::path(text).lexically_relative(fs::path(owner.resolved_path).parent_path()).lexically_normal();
            const std::string relative_text = relative.string();
            // A path relative to the owner's folder stays the same when the whole folder moves. A
            // layer outside that folder, such as ../lib/wood.usda, counts by its file name only.
            part = !relative.empty() && !relative_text.starts_with("..") ? relative_text : fs::path(text).filename().string();
        } else {
            part = text;
        }
        key = part + "|" + spec.GetPath().GetString();
        // Only the strongest usable spec defines the key; weaker opinions do not change the id.
        break;
    }
    return owner.path + "/__VornMaterials/" + name + "_" + std::to_string(make_stable_asset_id(key).value);
}

SourceAsset composed_material_asset(const UsdPrim& material_prim, StableAssetId id, const std::string& path,
                                    const SourceAsset& reference) {
    const std::optional<fs::path> base = reference.resolved_path.empty()
                                             ? std::nullopt
                                             : std::optional<fs::path>(fs::path(reference.resolved_path).parent_path());
    // A failed compile falls back to default values, so the asset still carries a payload.
    Material material = compile_usd_shade_material(material_prim, reference.resolved_path, base).value_or(Material{});
    // The record takes the full path as its name, while the asset below takes the prim's own name.
    // This must happen before the record is encoded into the payload.
    material.name = path;
    SourceAsset asset;
    asset.id = id;
    asset.kind = AssetKind::material;
    asset.name = material_prim.GetName().GetString();
    asset.path = path;
    asset.source = reference.source;
    asset.resolved_path = reference.resolved_path;
    asset.payload = encode_material_payload(material);
    asset.dependency_generation_complete = true;
    asset.active = true;
    return asset;
}

void sort_by_path(std::vector<SourceAsset>& assets) {
    std::sort(assets.begin(), assets.end(), [](const SourceAsset& a, const SourceAsset& b) { return a.path < b.path; });
}

std::vector<SourceAsset> composed_usd_material_assets(const ComposedUsdModel& model, const SourceAsset& owner) {
    if (!model.model_prim) return {};
    std::vector<SourceAsset> assets;
    std::set<StableAssetId> seen;
    for (const UsdPrim& prim : UsdPrimRange(model.model_prim, UsdTraverseInstanceProxies(UsdPrimDefaultPredicate))) {
        if (!prim.IsActive() || !UsdShadeMaterial(prim)) continue;
        const std::string path = logical_composed_material_path(prim, owner);
        const StableAssetId id = make_stable_asset_id(path);
        // Instances of one prototype can reach the same authored material through several prims,
        // which then share path and id. The first in traversal order is kept.
        if (!seen.insert(id).second) continue;
        assets.push_back(composed_material_asset(prim, id, path, owner));
    }
    // Sorting makes the result independent of traversal order; the ids are distinct here, so no
    // two paths are equal.
    sort_by_path(assets);
    return assets;
}

}  // namespace tovel
