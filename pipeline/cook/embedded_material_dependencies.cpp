/*
 * Collects one material asset per distinct bound id and returns the list sorted by path. With an
 * owner and a valid mesh prim, the slot ids form a target set, and searches widen until each has
 * been produced; the first prim met for an id wins. Otherwise the slots' own paths are looked up
 * on the stage. An id whose material is not found is left out without an error.
 */
#include "pipeline/cook/embedded_material_dependencies.hpp"

#include "pipeline/cook/composed_materials.hpp"
#include "pipeline/cook/composed_usd_model.hpp"

#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usdShade/material_binding_api.hpp"

#include <set>

namespace tovel {
using namespace usd;

std::vector<SourceAsset> embedded_usd_material_dependencies(const UsdStageRefPtr& stage, const UsdPrim& mesh_prim,
                                                            const SourceAsset& mesh_asset, const MeshGeometry& geometry,
                                                            const std::optional<SourceAsset>& owner) {
    if (!stage) return {};
    std::vector<SourceAsset> assets;
    if (owner && mesh_prim) {
        // A set, so slots sharing a material count once and the size comparisons below hold.
        std::set<StableAssetId> bound;
        for (const MeshMaterialSlot& slot : geometry.material_slots)
            if (slot.material_id.is_set()) bound.insert(slot.material_id);
        std::set<StableAssetId> produced;
        auto visit = [&](const UsdPrim& start) {
            // Instance proxies are included because a default traversal would not descend into
            // instanced prims.
            for (const UsdPrim& prim : UsdPrimRange(start, UsdTraverseInstanceProxies(UsdPrimDefaultPredicate))) {
                if (!prim.IsActive() || !UsdShadeMaterial(prim)) continue;
                const std::string path = logical_composed_material_path(prim, *owner);
                const StableAssetId id = make_stable_asset_id(path);
                // The bound test comes first, so `produced` holds bound ids only and a smaller
                // size means some are still missing: with 3 bound and 2 produced, the next search
                // runs.
                if (!bound.count(id) || !produced.insert(id).second) continue;
                assets.push_back(composed_material_asset(prim, id, path, *owner));
            }
        };
        visit(mesh_prim);
        if (produced.size() < bound.size()) visit(stage->GetPseudoRoot());
        if (produced.size() < bound.size()) {
            // The owner's model alone, for materials the referencing stage does not show.
            if (auto model = compose_openusd_model_for_cook(*owner)) visit(model->stage->GetPseudoRoot());
        }
    } else {
        std::set<StableAssetId> met;
        for (const MeshMaterialSlot& slot : geometry.material_slots) {
            if (slot.material_path.empty() || !slot.material_id.is_set() || !met.insert(slot.material_id).second) continue;
            const UsdPrim prim = stage->GetPrimAtPath(SdfPath(slot.material_path));
            if (!UsdShadeMaterial(prim)) continue;
            assets.push_back(composed_material_asset(prim, slot.material_id, slot.material_path, mesh_asset));
        }
    }
    sort_by_path(assets);
    return assets;
}

}  // namespace tovel
