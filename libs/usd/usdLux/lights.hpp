/*
 * Gives typed access to the attributes of light prims. The two light classes wrap a prim only when
 * its type matches and inherit the transform ops of UsdGeomXformable, so a light is placed like
 * other geometry. LightAPI() hands the same prim to a view of the shared inputs; the objects hold
 * no values of their own, and reads and writes go to the prim's attributes.
 */
#pragma once

// UsdLux: LightAPI (the inputs every light has), DistantLight and SphereLight.

#include "libs/usd/usdGeom/xformable.hpp"

namespace tovel::usd {

// Uses the base constructors unchanged, so unlike the light classes below it adds no check of the
// prim's type.
class UsdLuxLightAPI : public UsdSchemaBase {
public:
    using UsdSchemaBase::UsdSchemaBase;
    UsdAttribute GetIntensityAttr() const { return attr("inputs:intensity"); }
    UsdAttribute GetExposureAttr() const { return attr("inputs:exposure"); }
    UsdAttribute GetColorAttr() const { return attr("inputs:color"); }
    UsdAttribute GetEnableColorTemperatureAttr() const { return attr("inputs:enableColorTemperature"); }
    UsdAttribute GetColorTemperatureAttr() const { return attr("inputs:colorTemperature"); }
    UsdAttribute GetNormalizeAttr() const { return attr("inputs:normalize"); }
    UsdAttribute GetDiffuseAttr() const { return attr("inputs:diffuse"); }
    UsdAttribute GetSpecularAttr() const { return attr("inputs:specular"); }
    // The value type is fixed here: a plain float for intensity and Color3f for color. Values set
    // on the attributes should match.
    UsdAttribute CreateIntensityAttr() const {
        return prim_.CreateAttribute(TfToken("inputs:intensity"), SdfValueTypeNames::Float, false);
    }
    UsdAttribute CreateColorAttr() const {
        return prim_.CreateAttribute(TfToken("inputs:color"), SdfValueTypeNames::Color3f, false);
    }
};

class UsdLuxDistantLight : public UsdGeomXformable {
public:
    UsdLuxDistantLight() = default;
    explicit UsdLuxDistantLight(const UsdPrim& prim) {
        // On a mismatch prim_ keeps its default state, so test the object before use.
        if (prim_is_a(prim, "DistantLight")) prim_ = prim;
    }
    // The stage is dereferenced at once and must not be null. The new prim passes through the
    // checking constructor.
    static UsdLuxDistantLight Define(const UsdStageRefPtr& stage, const SdfPath& path) {
        return UsdLuxDistantLight(stage->DefinePrim(path, TfToken("DistantLight")));
    }
    UsdLuxLightAPI LightAPI() const { return UsdLuxLightAPI(prim_); }
    UsdAttribute GetAngleAttr() const { return attr("inputs:angle"); }
    // Names the same attribute as LightAPI().GetIntensityAttr(), so either route reads the same
    // value.
    UsdAttribute GetIntensityAttr() const { return attr("inputs:intensity"); }
};

class UsdLuxSphereLight : public UsdGeomXformable {
public:
    UsdLuxSphereLight() = default;
    explicit UsdLuxSphereLight(const UsdPrim& prim) {
        if (prim_is_a(prim, "SphereLight")) prim_ = prim;
    }
    static UsdLuxSphereLight Define(const UsdStageRefPtr& stage, const SdfPath& path) {
        return UsdLuxSphereLight(stage->DefinePrim(path, TfToken("SphereLight")));
    }
    UsdLuxLightAPI LightAPI() const { return UsdLuxLightAPI(prim_); }
    UsdAttribute GetRadiusAttr() const { return attr("inputs:radius"); }
    // Unlike the other attributes here, this name has no "inputs:" prefix.
    UsdAttribute GetTreatAsPointAttr() const { return attr("treatAsPoint"); }
    UsdAttribute GetIntensityAttr() const { return attr("inputs:intensity"); }
};

}  // namespace tovel::usd
