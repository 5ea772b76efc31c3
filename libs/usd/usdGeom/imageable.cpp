#include "libs/usd/usdGeom/imageable.hpp"

namespace tovel::usd {

// Both climb to the root from every prim asked about, and most prims on the
// way author neither: a prim with no opinion is passed over without making
// its property's path (its fallback, "inherited", never hides and an
// unauthored purpose is never taken). At a time code, value clips can give
// visibility where no layer of the stack has a spec, so only the default
// time may pass over a prim that way.
TfToken UsdGeomImageable::ComputeVisibility(UsdTimeCode time) const {
    static const TfToken visibility("visibility");
    static const TfToken invisible("invisible");
    const bool specs_answer_alone = time.IsDefault();
    for (UsdPrim p = prim_; p && !p.IsPseudoRoot(); p = p.GetParent()) {
        if (!prim_is_a(p, "Imageable") || (specs_answer_alone && !p.HasAuthoredProperty(visibility))) continue;
        TfToken vis;
        if (p.GetAttribute(visibility).Get(&vis, time) && vis == invisible) return invisible;
    }
    return TfToken("inherited");
}

TfToken UsdGeomImageable::ComputePurpose() const {
    static const TfToken purpose_name("purpose");
    for (UsdPrim p = prim_; p && !p.IsPseudoRoot(); p = p.GetParent()) {
        if (!prim_is_a(p, "Imageable") || !p.HasAuthoredProperty(purpose_name)) continue;
        UsdAttribute purpose = p.GetAttribute(purpose_name);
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
