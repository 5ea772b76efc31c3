#include "libs/usd/usdShade/material_binding_api.hpp"

namespace tovel::usd {

const TfToken& UsdShadeMaterialBindingAPI::AllPurpose() {
    static const TfToken all;
    return all;
}

namespace {
TfToken binding_name(const TfToken& purpose) {
    return TfToken(purpose.IsEmpty() ? "material:binding" : "material:binding:" + purpose.GetString());
}
}  // namespace

UsdRelationship UsdShadeMaterialBindingAPI::GetDirectBindingRel(const TfToken& purpose) const {
    return prim_.GetRelationship(binding_name(purpose));
}

bool UsdShadeMaterialBindingAPI::Bind(const UsdShadeMaterial& material, const TfToken& strength,
                                      const TfToken& purpose) const {
    if (!prim_.HasAPI(TfToken("MaterialBindingAPI")) && !prim_.ApplyAPI(TfToken("MaterialBindingAPI"))) return false;
    UsdRelationship rel = prim_.CreateRelationship(binding_name(purpose), false);
    if (!rel || !rel.SetTargets({material.GetPath()})) return false;
    if (strength != "weakerThanDescendants") rel.SetMetadata(TfToken("bindMaterialAs"), strength);
    return true;
}

bool UsdShadeMaterialBindingAPI::UnbindDirectBinding(const TfToken& purpose) const {
    UsdRelationship rel = prim_.CreateRelationship(binding_name(purpose), false);
    return rel && rel.SetTargets({});
}

bool UsdShadeMaterialBindingAPI::UnbindAllBindings() const {
    bool ok = true;
    for (const auto& rel : prim_.GetAuthoredRelationships())
        if (rel.GetPath().GetName().rfind("material:binding", 0) == 0) ok = rel.ClearTargets(true) && ok;
    return ok;
}

UsdShadeMaterial UsdShadeMaterialBindingAPI::ComputeBoundMaterial(const TfToken& materialPurpose,
                                                                  UsdRelationship* bindingRel,
                                                                  bool supportLegacyBindings) const {
    UsdShadeMaterial found;
    UsdRelationship found_rel;
    bool have = false;
    auto stage = prim_.GetStage();
    for (UsdPrim p = prim_; p && !p.IsPseudoRoot(); p = p.GetParent()) {
        if (!supportLegacyBindings && !p.HasAPI(TfToken("MaterialBindingAPI"))) continue;
        std::vector<TfToken> purposes;
        if (!materialPurpose.IsEmpty()) purposes.push_back(materialPurpose);
        purposes.push_back(AllPurpose());
        for (const auto& purpose : purposes) {
            UsdRelationship rel = p.GetRelationship(binding_name(purpose));
            if (!rel) continue;
            SdfPathVector targets;
            rel.GetTargets(&targets);
            if (targets.empty()) continue;
            // A binding to something that is not a material on this stage
            // (say, under a deactivated prim) still wins; it binds nothing.
            TfToken strength;
            rel.GetMetadata(TfToken("bindMaterialAs"), &strength);
            if (!have || strength == "strongerThanDescendants") {
                found = UsdShadeMaterial(stage->GetPrimAtPath(targets.front()));
                found_rel = rel;
                have = true;
            }
            break;
        }
    }
    if (bindingRel) *bindingRel = found_rel;
    return found;
}

}  // namespace tovel::usd
