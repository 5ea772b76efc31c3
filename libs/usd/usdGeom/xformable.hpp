#pragma once

// UsdGeomXformable: a prim's local transform as an ordered list of
// transform operations (xformOpOrder), and UsdGeomXformCache, which
// composes them down namespace. Matrices act on row vectors (p' = p * M),
// so the first op in xformOpOrder is applied last.

#include <map>
#include <vector>

#include "libs/usd/gf/matrix.hpp"
#include "libs/usd/usdGeom/imageable.hpp"

namespace tovel::usd {

class UsdGeomXformOp {
public:
    enum Type { TypeInvalid, TypeTranslate, TypeScale, TypeRotateX, TypeRotateY, TypeRotateZ, TypeRotateXYZ,
                TypeRotateXZY, TypeRotateYXZ, TypeRotateYZX, TypeRotateZXY, TypeRotateZYX, TypeOrient, TypeTransform };
    enum Precision { PrecisionDouble, PrecisionFloat, PrecisionHalf };

    UsdGeomXformOp() = default;
    // `inverse`: the op came from an "!invert!" entry of xformOpOrder.
    UsdGeomXformOp(UsdAttribute attr, bool inverse);

    explicit operator bool() const { return type_ != TypeInvalid && attr_.IsValid(); }
    Type GetOpType() const { return type_; }
    bool IsInverseOp() const { return inverse_; }
    const UsdAttribute& GetAttr() const { return attr_; }
    TfToken GetOpName() const;
    // The op's matrix at `time` (inverted for an inverse op; identity when
    // the value is missing or a singular matrix cannot be inverted).
    GfMatrix4d GetOpTransform(UsdTimeCode time = UsdTimeCode::Default()) const;
    static Type GetOpTypeFromName(const std::string& name);
    static const char* GetOpTypeToken(Type type);

private:
    UsdAttribute attr_;
    Type type_ = TypeInvalid;
    bool inverse_ = false;
};

class UsdGeomXformable : public UsdGeomImageable {
public:
    UsdGeomXformable() = default;
    explicit UsdGeomXformable(const UsdPrim& prim) {
        if (prim_is_a(prim, "Xformable")) prim_ = prim;
    }

    UsdAttribute GetXformOpOrderAttr() const { return attr("xformOpOrder"); }
    std::vector<UsdGeomXformOp> GetOrderedXformOps(bool* resetsXformStack) const;
    bool GetResetXformStack() const;
    bool GetLocalTransformation(GfMatrix4d* transform, bool* resetsXformStack,
                                UsdTimeCode time = UsdTimeCode::Default()) const;

    // Authoring: a new op attribute appended to xformOpOrder.
    UsdGeomXformOp AddXformOp(UsdGeomXformOp::Type type, UsdGeomXformOp::Precision precision = UsdGeomXformOp::PrecisionDouble,
                              const TfToken& suffix = TfToken(), bool isInverseOp = false) const;
    UsdGeomXformOp AddTranslateOp(UsdGeomXformOp::Precision p = UsdGeomXformOp::PrecisionDouble) const {
        return AddXformOp(UsdGeomXformOp::TypeTranslate, p);
    }
    UsdGeomXformOp AddScaleOp(UsdGeomXformOp::Precision p = UsdGeomXformOp::PrecisionFloat) const {
        return AddXformOp(UsdGeomXformOp::TypeScale, p);
    }
    UsdGeomXformOp AddRotateXYZOp(UsdGeomXformOp::Precision p = UsdGeomXformOp::PrecisionFloat) const {
        return AddXformOp(UsdGeomXformOp::TypeRotateXYZ, p);
    }
    UsdGeomXformOp AddOrientOp(UsdGeomXformOp::Precision p = UsdGeomXformOp::PrecisionFloat) const {
        return AddXformOp(UsdGeomXformOp::TypeOrient, p);
    }
    UsdGeomXformOp AddTransformOp(UsdGeomXformOp::Precision p = UsdGeomXformOp::PrecisionDouble) const {
        return AddXformOp(UsdGeomXformOp::TypeTransform, p);
    }
    bool SetResetXformStack(bool reset) const;
    bool ClearXformOpOrder() const;
};

// Local-to-world transforms at one time, remembered per prim.
class UsdGeomXformCache {
public:
    explicit UsdGeomXformCache(UsdTimeCode time = UsdTimeCode::Default()) : time_(time) {}
    GfMatrix4d GetLocalToWorldTransform(const UsdPrim& prim);
    GfMatrix4d GetParentToWorldTransform(const UsdPrim& prim);
    GfMatrix4d GetLocalTransformation(const UsdPrim& prim, bool* resetsXformStack);
    // `prim`'s transform relative to `ancestor` (its local-to-world times
    // the inverse of the ancestor's); `resetXformStack` tells whether a reset
    // on the way cut the ancestor off.
    GfMatrix4d ComputeRelativeTransform(const UsdPrim& prim, const UsdPrim& ancestor, bool* resetXformStack);
    void Clear() { cache_.clear(); }
    void SetTime(UsdTimeCode time) {
        if (!(time == time_)) cache_.clear();
        time_ = time;
    }
    UsdTimeCode GetTime() const { return time_; }

private:
    UsdTimeCode time_;
    std::map<SdfPath, GfMatrix4d> cache_;
};

}  // namespace tovel::usd
