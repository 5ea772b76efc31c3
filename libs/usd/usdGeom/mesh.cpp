#include "libs/usd/usdGeom/mesh.hpp"

#include "libs/usd/sdf/schema.hpp"

namespace tovel::usd {

std::vector<UsdGeomSubset> UsdGeomSubset::GetAllGeomSubsets(const UsdGeomImageable& geom) {
    std::vector<UsdGeomSubset> out;
    for (const auto& child : geom.GetPrim().GetChildren())
        if (UsdGeomSubset subset{child}) out.push_back(subset);
    return out;
}

std::vector<UsdGeomSubset> UsdGeomSubset::GetGeomSubsets(const UsdGeomImageable& geom, const TfToken& elementType,
                                                         const TfToken& familyName) {
    std::vector<UsdGeomSubset> out;
    for (const auto& subset : GetAllGeomSubsets(geom)) {
        TfToken element, family;
        subset.GetElementTypeAttr().Get(&element);
        subset.GetFamilyNameAttr().Get(&family);
        if ((elementType.IsEmpty() || element == elementType) && (familyName.IsEmpty() || family == familyName))
            out.push_back(subset);
    }
    return out;
}

bool UsdGeomStageHasAuthoredMetersPerUnit(const UsdStageRefPtr& stage) {
    return stage->HasAuthoredMetadata(SdfFieldKeys().MetersPerUnit);
}

TfToken UsdGeomGetStageUpAxis(const UsdStageRefPtr& stage) {
    VtValue v;
    if (stage->GetMetadata(SdfFieldKeys().UpAxis, &v) && v.IsHolding<TfToken>()) return v.UncheckedGet<TfToken>();
    return TfToken("Y");
}

double UsdGeomGetStageMetersPerUnit(const UsdStageRefPtr& stage) {
    VtValue v;
    if (stage->GetMetadata(SdfFieldKeys().MetersPerUnit, &v) && v.IsHolding<double>()) return v.UncheckedGet<double>();
    return 0.01;
}

bool UsdGeomSetStageUpAxis(const UsdStageRefPtr& stage, const TfToken& axis) {
    if (axis != "Y" && axis != "Z") return false;
    return stage->SetMetadata(SdfFieldKeys().UpAxis, axis);
}

bool UsdGeomSetStageMetersPerUnit(const UsdStageRefPtr& stage, double metersPerUnit) {
    return stage->SetMetadata(SdfFieldKeys().MetersPerUnit, metersPerUnit);
}

}  // namespace tovel::usd
