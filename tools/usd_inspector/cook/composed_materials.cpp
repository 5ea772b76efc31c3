/*
 * Finds the materials inside a composed USD model and turns each distinct one into a cook asset of
 * its own. model_owner_asset describes the model file. composed_usd_material_assets then walks the
 * model's prims, gets a path for each material from logical_composed_material_path, and has
 * composed_material_asset compile and encode it. The asset id is made from that path, so whatever
 * changes the path changes the asset's identity.
 */
#include "tools/usd_inspector/cook/composed_materials.hpp"

#include "tools/usd_inspector/cook/cook_cache.hpp"
#include "tools/usd_inspector/cook/material_compiler.hpp"
#include "tools/usd_inspector/cook/model_source.hpp"

#include "engine/core/scene/material_payload.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usdShade/material_binding_api.hpp"

#include <algorithm>
#include <set>

namespace tovel {
namespace fs = std::filesystem;
using namespace usd;

// A path that is not a regular file with a USD extension gives no owner. With an empty asset_path,
// /p/crate.usda becomes /World/TovelAssets/crate.
std::optional<SourceAsset> model_owner_asset(const fs::path& file, const std::string& asset_path, bool active) {
    std::error_code error;
    fs::path absolute = fs::absolute(file, error);
    if (error) return std::nullopt;
    absolute = absolute.lexically_normal();
    if (!fs::is_regular_file(absolute, error) || !is_openusd_model_source(absolute.string())) return std::nullopt;
    SourceAsset owner;
    owner.kind = AssetKind::mesh;
    owner.name = sanitize_prim_name(absolute.stem().string());
    owner.path = asset_path.empty() ? "/World/TovelAssets/" + owner.name : asset_path;
    owner.id = make_stable_asset_id(owner.path);
    owner.source = absolute.string();
    owner.resolved_path = absolute.string();
    owner.dependency_generation_complete = true;
    owner.active = active;
    return owner;
}

// The first spec that is not dormant and has a layer decides the key; the prim stack runs from
// strongest to weakest. Uses of one referenced material with nothing stronger over it share that
// spec, and so get one path. Without such a spec the key is the composed prim path.
std::string logical_composed_material_path(const UsdPrim& material, const SourceAsset& owner) {
    const std::string name = sanitize_prim_name(material.GetName().GetString());
    std::string key = material.GetPath().GetString();
    for (const SdfPrimSpec& spec : material.GetPrimStack()) {
        if (spec.IsDormant()) continue;
        SdfLayerRefPtr layer = spec.GetLayer();
        if (!layer) continue;
        const std::string text = layer->GetRealPath().empty() ? layer->GetIdentifier() : layer->GetRealPath();
        std::string part;
        if (is_package_relative_path(text)) {
            const std::string outer = outer_package_file(text);
            // Takes the text between the brackets: for /a/kit.usdz[mats/wood.usda] and an outer
            // file of 11 characters, 27 - 11 - 2 = 14 characters from position 12, mats/wood.usda.
            part = text.substr(outer.size() + 1, text.size() - outer.size() - 2);
        } else if (!text.empty() && !owner.resolved_path.empty()) {
            const fs::path relative =
                fs::path(text).lexically_relative(fs::path(owner.resolved_path).parent_path()).lexically_normal();
            const std::string relative_text = relative.string();
            // Keeps the project's own location out of the key. For an owner /p/m/crate.usda, the
            // layer /p/m/sub/wood.usda gives sub/wood.usda, while /p/lib/wood.usda lies outside
            // and gives just wood.usda.
            part = !relative.empty() && !relative_text.starts_with("..") ? relative_text : fs::path(text).filename().string();
        } else {
            part = text;
        }
        key = part + "|" + spec.GetPath().GetString();
        break;
    }
    return owner.path + "/__VornMaterials/" + name + "_" + std::to_string(make_stable_asset_id(key).value);
}

SourceAsset composed_material_asset(const UsdPrim& material_prim, StableAssetId id, const std::string& path,
                                    const SourceAsset& reference) {
    const std::optional<fs::path> base = reference.resolved_path.empty()
                                             ? std::nullopt
                                             : std::optional<fs::path>(fs::path(reference.resolved_path).parent_path());
    // A material that does not compile still gets an asset, with a default Material as its
    // payload.
    Material material = compile_usd_shade_material(material_prim, reference.resolved_path, base).value_or(Material{});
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
    // Without instance proxies the walk would stop at instances and miss the materials inside
    // them.
    for (const UsdPrim& prim : UsdPrimRange(model.model_prim, UsdTraverseInstanceProxies(UsdPrimDefaultPredicate))) {
        if (!prim.IsActive() || !UsdShadeMaterial(prim)) continue;
        const std::string path = logical_composed_material_path(prim, owner);
        const StableAssetId id = make_stable_asset_id(path);
        if (!seen.insert(id).second) continue;
        assets.push_back(composed_material_asset(prim, id, path, owner));
    }
    // Paths are unique by now, so the result does not depend on the order of the walk.
    sort_by_path(assets);
    return assets;
}

}  // namespace tovel
