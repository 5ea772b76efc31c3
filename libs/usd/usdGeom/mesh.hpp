#pragma once

// UsdGeomMesh, UsdGeomSubset and the stage metrics: thin accessors of the
// schema attributes the callers read.

#include <vector>

#include "libs/usd/usdGeom/xformable.hpp"

namespace tovel::usd {

class UsdGeomGprim : public UsdGeomXformable {
public:
    UsdGeomGprim() = default;
    explicit UsdGeomGprim(const UsdPrim& prim) {
        if (prim_is_a(prim, "Gprim")) prim_ = prim;
    }
    UsdAttribute GetDisplayColorAttr() const { return attr("primvars:displayColor"); }
    UsdAttribute GetDisplayOpacityAttr() const { return attr("primvars:displayOpacity"); }
    UsdAttribute GetDoubleSidedAttr() const { return attr("doubleSided"); }
    UsdAttribute GetOrientationAttr() const { return attr("orientation"); }
    UsdAttribute GetExtentAttr() const { return attr("extent"); }
};

class UsdGeomPointBased : public UsdGeomGprim {
public:
    UsdGeomPointBased() = default;
    explicit UsdGeomPointBased(const UsdPrim& prim) {
        if (prim_is_a(prim, "PointBased")) prim_ = prim;
    }
    UsdAttribute GetPointsAttr() const { return attr("points"); }
    UsdAttribute GetNormalsAttr() const { return attr("normals"); }
    UsdAttribute GetVelocitiesAttr() const { return attr("velocities"); }
};

class UsdGeomMesh : public UsdGeomPointBased {
public:
    UsdGeomMesh() = default;
    explicit UsdGeomMesh(const UsdPrim& prim) {
        if (prim_is_a(prim, "Mesh")) prim_ = prim;
    }
    static UsdGeomMesh Define(const UsdStageRefPtr& stage, const SdfPath& path) {
        return UsdGeomMesh(stage->DefinePrim(path, TfToken("Mesh")));
    }
    UsdAttribute GetFaceVertexCountsAttr() const { return attr("faceVertexCounts"); }
    UsdAttribute GetFaceVertexIndicesAttr() const { return attr("faceVertexIndices"); }
    UsdAttribute GetSubdivisionSchemeAttr() const { return attr("subdivisionScheme"); }
    // Faces in faceVertexCounts at `time`.
    std::size_t GetFaceCount(UsdTimeCode time = UsdTimeCode::Default()) const {
        VtArray<int> counts;
        GetFaceVertexCountsAttr().Get(&counts, time);
        return counts.size();
    }
};

// A named subset of a prim's faces (or points, edges).
class UsdGeomSubset : public UsdSchemaBase {
public:
    UsdGeomSubset() = default;
    explicit UsdGeomSubset(const UsdPrim& prim) : UsdSchemaBase(prim_is_a(prim, "GeomSubset") ? prim : UsdPrim()) {}
    UsdAttribute GetElementTypeAttr() const { return attr("elementType"); }
    UsdAttribute GetIndicesAttr() const { return attr("indices"); }
    UsdAttribute GetFamilyNameAttr() const { return attr("familyName"); }
    // The GeomSubset children of `geom`.
    static std::vector<UsdGeomSubset> GetAllGeomSubsets(const UsdGeomImageable& geom);
    // The subsets of `geom` with that element type and (unless empty) family.
    static std::vector<UsdGeomSubset> GetGeomSubsets(const UsdGeomImageable& geom, const TfToken& elementType = TfToken(),
                                                     const TfToken& familyName = TfToken());
    static UsdGeomSubset Define(const UsdStageRefPtr& stage, const SdfPath& path) {
        return UsdGeomSubset(stage->DefinePrim(path, TfToken("GeomSubset")));
    }
};

// Stage metrics: the authored up axis and meters per unit, else the defaults ("Y", 0.01).
TfToken UsdGeomGetStageUpAxis(const UsdStageRefPtr& stage);
double UsdGeomGetStageMetersPerUnit(const UsdStageRefPtr& stage);
bool UsdGeomStageHasAuthoredMetersPerUnit(const UsdStageRefPtr& stage);
bool UsdGeomSetStageUpAxis(const UsdStageRefPtr& stage, const TfToken& axis);
bool UsdGeomSetStageMetersPerUnit(const UsdStageRefPtr& stage, double metersPerUnit);

}  // namespace tovel::usd
