#pragma once

// UsdGeomImageable: visibility and purpose, both inherited down namespace.

#include "libs/usd/usd/schema_base.hpp"

namespace tovel::usd {

class UsdGeomImageable : public UsdSchemaBase {
public:
    UsdGeomImageable() = default;
    explicit UsdGeomImageable(const UsdPrim& prim) : UsdSchemaBase(prim_is_a(prim, "Imageable") ? prim : UsdPrim()) {}

    UsdAttribute GetVisibilityAttr() const { return attr("visibility"); }
    UsdAttribute GetPurposeAttr() const { return attr("purpose"); }
    UsdRelationship GetProxyPrimRel() const { return prim_.GetRelationship(TfToken("proxyPrim")); }
    // "invisible" when this prim or an imageable ancestor is invisible, else "inherited".
    TfToken ComputeVisibility(UsdTimeCode time = UsdTimeCode::Default()) const;
    // The nearest authored purpose on this prim or an imageable ancestor, else "default".
    TfToken ComputePurpose() const;
    bool MakeVisible(UsdTimeCode time = UsdTimeCode::Default()) const;
    bool MakeInvisible(UsdTimeCode time = UsdTimeCode::Default()) const;
};

}  // namespace tovel::usd
