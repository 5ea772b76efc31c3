#include "libs/usd/usdGeom/imageable.hpp"

namespace tovel::usd {

TfToken UsdGeomImageable::ComputeVisibility(UsdTimeCode time) const {
    for (UsdPrim p = prim_; p && !p.IsPseudoRoot(); p = p.GetParent()) {
        if (!prim_is_a(p, "Imageable")) continue;
        TfToken vis;
        if (p.GetAttribute(TfToken("visibility")).Get(&vis, time) && vis == "invisible") return TfToken("invisible");
    }
    return TfToken("inherited");
}

TfToken UsdGeomImageable::ComputePurpose() const {
    for (UsdPrim p = prim_; p && !p.IsPseudoRoot(); p = p.GetParent()) {
        if (!prim_is_a(p, "Imageable")) continue;
        UsdAttribute purpose = p.GetAttribute(TfToken("purpose"));
        TfToken value;
        if (purpose.HasAuthoredValue() && purpose.Get(&value)) return value;
    }
    return TfToken("default");
}

bool UsdGeomImageable::MakeVisible(UsdTimeCode time) const {
    return prim_.CreateAttribute(TfToken("visibility"), SdfValueTypeNames::Token, false).Set(TfToken("inherited"), time);
}

bool UsdGeomImageable::MakeInvisible(UsdTimeCode time) const {
    return prim_.CreateAttribute(TfToken("visibility"), SdfValueTypeNames::Token, false).Set(TfToken("invisible"), time);
}

}  // namespace tovel::usd
