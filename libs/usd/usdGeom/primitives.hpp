#pragma once

// The UsdGeom primitives (Sphere, Cube, Cylinder, Cone, Capsule) and
// Camera: typed views with Define and their schema attributes.

#include "libs/usd/usdGeom/mesh.hpp"

namespace tovel::usd {

#define TOVEL_USDGEOM_TYPED(Class, Base, TypeName)                                        \
    Class() = default;                                                                    \
    explicit Class(const UsdPrim& prim) {                                                 \
        if (prim_is_a(prim, TypeName)) prim_ = prim;                                      \
    }                                                                                     \
    static Class Get(const UsdStageRefPtr& stage, const SdfPath& path) {                  \
        return Class(stage->GetPrimAtPath(path));                                         \
    }                                                                                     \
    static Class Define(const UsdStageRefPtr& stage, const SdfPath& path) {               \
        return Class(stage->DefinePrim(path, TfToken(TypeName)));                         \
    }

class UsdGeomXform : public UsdGeomXformable {
public:
    TOVEL_USDGEOM_TYPED(UsdGeomXform, UsdGeomXformable, "Xform")
};

class UsdGeomScope : public UsdGeomImageable {
public:
    TOVEL_USDGEOM_TYPED(UsdGeomScope, UsdGeomImageable, "Scope")
};

class UsdGeomSphere : public UsdGeomGprim {
public:
    TOVEL_USDGEOM_TYPED(UsdGeomSphere, UsdGeomGprim, "Sphere")
    UsdAttribute GetRadiusAttr() const { return attr("radius"); }
};

class UsdGeomCube : public UsdGeomGprim {
public:
    TOVEL_USDGEOM_TYPED(UsdGeomCube, UsdGeomGprim, "Cube")
    UsdAttribute GetSizeAttr() const { return attr("size"); }
};

class UsdGeomCylinder : public UsdGeomGprim {
public:
    TOVEL_USDGEOM_TYPED(UsdGeomCylinder, UsdGeomGprim, "Cylinder")
    UsdAttribute GetRadiusAttr() const { return attr("radius"); }
    UsdAttribute GetHeightAttr() const { return attr("height"); }
    UsdAttribute GetAxisAttr() const { return attr("axis"); }
};

class UsdGeomCone : public UsdGeomGprim {
public:
    TOVEL_USDGEOM_TYPED(UsdGeomCone, UsdGeomGprim, "Cone")
    UsdAttribute GetRadiusAttr() const { return attr("radius"); }
    UsdAttribute GetHeightAttr() const { return attr("height"); }
    UsdAttribute GetAxisAttr() const { return attr("axis"); }
};

class UsdGeomCapsule : public UsdGeomGprim {
public:
    TOVEL_USDGEOM_TYPED(UsdGeomCapsule, UsdGeomGprim, "Capsule")
    UsdAttribute GetRadiusAttr() const { return attr("radius"); }
    UsdAttribute GetHeightAttr() const { return attr("height"); }
    UsdAttribute GetAxisAttr() const { return attr("axis"); }
};

class UsdGeomCamera : public UsdGeomXformable {
public:
    TOVEL_USDGEOM_TYPED(UsdGeomCamera, UsdGeomXformable, "Camera")
    UsdAttribute GetProjectionAttr() const { return attr("projection"); }
    UsdAttribute GetFocalLengthAttr() const { return attr("focalLength"); }
    UsdAttribute GetHorizontalApertureAttr() const { return attr("horizontalAperture"); }
    UsdAttribute GetVerticalApertureAttr() const { return attr("verticalAperture"); }
    UsdAttribute GetHorizontalApertureOffsetAttr() const { return attr("horizontalApertureOffset"); }
    UsdAttribute GetVerticalApertureOffsetAttr() const { return attr("verticalApertureOffset"); }
    UsdAttribute GetClippingRangeAttr() const { return attr("clippingRange"); }
    UsdAttribute GetFocusDistanceAttr() const { return attr("focusDistance"); }
    UsdAttribute GetFStopAttr() const { return attr("fStop"); }
};

}  // namespace tovel::usd
