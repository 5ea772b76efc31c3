/*
 * Turns the transform ops authored on a prim into matrices, and authors new ones. An attribute's
 * name gives an op its type, numbers() widens its value to doubles, and GetOpTransform builds the
 * matrix from the two. UsdGeomXformable reads xformOpOrder afresh on each call and multiplies the
 * ops into one local matrix. UsdGeomXformCache chains those matrices down the namespace at a
 * single time and stores the world results by path. Stored results stay until Clear or a change of
 * time, so a stage edit shows only after a Clear.
 */
#include "libs/usd/usdGeom/xformable.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "libs/usd/gf/transform_math.hpp"

namespace tovel::usd {

namespace {

const char* const kInvertPrefix = "!invert!";
const char* const kResetXformStack = "!resetXformStack!";

struct OpName {
    UsdGeomXformOp::Type type;
    const char* token;
};
// Searched both ways: by token when an attribute name is read, by type when AddXformOp builds one.
// A new op type needs a row here, a case in GetOpTransform and, unless its value is a
// three-vector, a case in AddXformOp.
constexpr OpName kOps[] = {
    {UsdGeomXformOp::TypeTranslate, "translate"}, {UsdGeomXformOp::TypeScale, "scale"},
    {UsdGeomXformOp::TypeRotateX, "rotateX"},     {UsdGeomXformOp::TypeRotateY, "rotateY"},
    {UsdGeomXformOp::TypeRotateZ, "rotateZ"},     {UsdGeomXformOp::TypeRotateXYZ, "rotateXYZ"},
    {UsdGeomXformOp::TypeRotateXZY, "rotateXZY"}, {UsdGeomXformOp::TypeRotateYXZ, "rotateYXZ"},
    {UsdGeomXformOp::TypeRotateYZX, "rotateYZX"}, {UsdGeomXformOp::TypeRotateZXY, "rotateZXY"},
    {UsdGeomXformOp::TypeRotateZYX, "rotateZYX"}, {UsdGeomXformOp::TypeOrient, "orient"},
    {UsdGeomXformOp::TypeTransform, "transform"},
};

// Up to 16 numbers of whatever precision the op's value is stored in.
bool numbers(const VtValue& v, double* out, int* count) {
    // The held type must match exactly before it is read, and the outputs are written only on a
    // match, so a failed try leaves them for the next one.
    auto vec = [&](auto tag, int n) {
        using V = typename decltype(tag)::type;
        if (!v.IsHolding<V>()) return false;
        const V& value = v.UncheckedGet<V>();
        for (int i = 0; i < n; ++i) out[i] = double(value[i]);
        *count = n;
        return true;
    };
    if (v.IsHolding<double>()) return out[0] = v.UncheckedGet<double>(), *count = 1, true;
    if (v.IsHolding<float>()) return out[0] = v.UncheckedGet<float>(), *count = 1, true;
    if (v.IsHolding<GfHalf>()) return out[0] = float(v.UncheckedGet<GfHalf>()), *count = 1, true;
    if (vec(SdfTypeTag<GfVec3d>{}, 3) || vec(SdfTypeTag<GfVec3f>{}, 3) || vec(SdfTypeTag<GfVec3h>{}, 3)) return true;
    auto quat = [&](auto tag) {
        using Q = typename decltype(tag)::type;
        if (!v.IsHolding<Q>()) return false;
        const Q& q = v.UncheckedGet<Q>();
        // The real part goes first and the imaginary part after it, the order in which quat_matrix
        // takes its arguments.
        out[0] = double(q.GetReal());
        for (int i = 0; i < 3; ++i) out[i + 1] = double(q.GetImaginary()[i]);
        *count = 4;
        return true;
    };
    if (quat(SdfTypeTag<GfQuatd>{}) || quat(SdfTypeTag<GfQuatf>{}) || quat(SdfTypeTag<GfQuath>{})) return true;
    if (v.IsHolding<GfMatrix4d>()) {
        const auto& m = v.UncheckedGet<GfMatrix4d>();
        for (int i = 0; i < 16; ++i) out[i] = m.data()[i];
        *count = 16;
        return true;
    }
    // A value of a type not tried above, such as a string, ends here. GetOpTransform then returns
    // identity, for an inverse op too.
    return false;
}

GfMatrix4d axis_rotation(int axis, double degrees) {
    GfVec3d a(0, 0, 0);
    a[axis] = 1;
    return GfRotation(a, degrees).GetMatrix();
}

// Three rotations applied first to last; with row vectors that is R0 * R1 * R2.
GfMatrix4d three_axis(const double* angles, int a0, int a1, int a2) {
    // Angles are picked by axis, not by position in the order. For rotateZXY with (10, 20, 30) the
    // axes are 2, 0, 1, which gives 30 degrees about Z, then 10 about X, then 20 about Y.
    return axis_rotation(a0, angles[a0]) * axis_rotation(a1, angles[a1]) * axis_rotation(a2, angles[a2]);
}

// The rotation of quaternion (w, x, y, z) as authored: the angle is read from
// the real part and the axis from the imaginary part, without normalizing the
// quaternion first, so an orient stored in low precision (a half quaternion
// slightly off unit length) gives the angle its real part names.
GfMatrix4d quat_matrix(double w, double x, double y, double z) {
    GfVec3d axis(x, y, z);
    // Without an imaginary part there is no axis to turn about, so the result is no rotation.
    if (axis.GetLength() == 0.0) return GfMatrix4d(1.0);
    // Rounding can leave w slightly above 1, where acos would return NaN; the clamp prevents that.
    // For w = 0.7071 the half angle is about 45 degrees, so the rotation is about 90.
    return GfRotation(axis, 2.0 * std::acos(std::clamp(w, -1.0, 1.0)) * 180.0 / std::numbers::pi).GetMatrix();
}

}  // namespace

UsdGeomXformOp::Type UsdGeomXformOp::GetOpTypeFromName(const std::string& name) {
    const std::string prefix = "xformOp:";
    if (name.rfind(prefix, 0) != 0) return TypeInvalid;
    std::string rest = name.substr(prefix.size());
    // Keeps the part up to the next colon: "xformOp:rotateX:tilt" gives "rotateX". With no suffix,
    // find returns npos and the whole rest is kept. The match below is exact, so "rotateX" is not
    // taken for "rotateXYZ".
    std::string type = rest.substr(0, rest.find(':'));
    for (const auto& op : kOps)
        if (type == op.token) return op.type;
    return TypeInvalid;
}

const char* UsdGeomXformOp::GetOpTypeToken(Type type) {
    for (const auto& op : kOps)
        if (op.type == type) return op.token;
    return "";
}

// The type is read from attr_, not from the parameter, which has been moved from by then. This
// relies on attr_ being declared before type_ in the class.
UsdGeomXformOp::UsdGeomXformOp(UsdAttribute attr, bool inverse)
    : attr_(std::move(attr)), type_(GetOpTypeFromName(attr_.GetPath().GetName())), inverse_(inverse) {}

// Gives the entry as it is spelled in xformOpOrder, which GetOrderedXformOps can parse back.
TfToken UsdGeomXformOp::GetOpName() const {
    return TfToken(inverse_ ? kInvertPrefix + attr_.GetPath().GetName() : attr_.GetPath().GetName());
}

GfMatrix4d UsdGeomXformOp::GetOpTransform(UsdTimeCode time) const {
    GfMatrix4d m(1.0);
    VtValue value;
    double n[16];
    int count = 0;
    if (!attr_.Get(&value, time) || !numbers(value, n, &count)) return m;
    // The attribute's value type need not fit its name, so each case checks the count first. A
    // rotateX holding three numbers leaves m as identity instead of using the first of them.
    switch (type_) {
        case TypeTranslate: if (count == 3) m = GfMatrix4dFromTranslate(GfVec3d(n[0], n[1], n[2])); break;
        case TypeScale: if (count == 3) m = GfMatrix4dFromScale(GfVec3d(n[0], n[1], n[2])); break;
        case TypeRotateX: if (count == 1) m = axis_rotation(0, n[0]); break;
        case TypeRotateY: if (count == 1) m = axis_rotation(1, n[0]); break;
        case TypeRotateZ: if (count == 1) m = axis_rotation(2, n[0]); break;
        case TypeRotateXYZ: if (count == 3) m = three_axis(n, 0, 1, 2); break;
        case TypeRotateXZY: if (count == 3) m = three_axis(n, 0, 2, 1); break;
        case TypeRotateYXZ: if (count == 3) m = three_axis(n, 1, 0, 2); break;
        case TypeRotateYZX: if (count == 3) m = three_axis(n, 1, 2, 0); break;
        case TypeRotateZXY: if (count == 3) m = three_axis(n, 2, 0, 1); break;
        case TypeRotateZYX: if (count == 3) m = three_axis(n, 2, 1, 0); break;
        case TypeOrient:
            if (count != 4) break;
            m = quat_matrix(n[0], n[1], n[2], n[3]);
            break;
        case TypeTransform: if (count == 16) m = GfMatrix4d(n); break;
        case TypeInvalid: break;
    }
    if (inverse_) {
        auto inverse = GfInverse(m);
        return inverse ? *inverse : GfMatrix4d(1.0);
    }
    return m;
}

// Entries with an unknown op type or no valid attribute are dropped, so the result can be shorter
// than xformOpOrder. resetsXformStack may be null; otherwise it is set to false first and so is
// defined even on the early return.
std::vector<UsdGeomXformOp> UsdGeomXformable::GetOrderedXformOps(bool* resetsXformStack) const {
    std::vector<UsdGeomXformOp> ops;
    if (resetsXformStack) *resetsXformStack = false;
    VtArray<TfToken> order;
    if (!prim_ || !GetXformOpOrderAttr().Get(&order)) return ops;
    for (const auto& entry : order) {
        const std::string& name = entry.GetString();
        if (name == kResetXformStack) {
            // Ops before a reset do not count.
            ops.clear();
            if (resetsXformStack) *resetsXformStack = true;
            continue;
        }
        bool inverse = name.rfind(kInvertPrefix, 0) == 0;
        // 8 is the length of "!invert!". What follows is the plain attribute name, so an op and
        // its inverse can share one attribute.
        UsdAttribute attr = prim_.GetAttribute(TfToken(inverse ? name.substr(8) : name));
        UsdGeomXformOp op(attr, inverse);
        if (op) ops.push_back(op);
    }
    return ops;
}

bool UsdGeomXformable::GetResetXformStack() const {
    bool reset = false;
    GetOrderedXformOps(&reset);
    return reset;
}

// transform is written unconditionally and must not be null, while resetsXformStack may be. A
// valid prim without ops yields identity and true; false means there is no prim.
bool UsdGeomXformable::GetLocalTransformation(GfMatrix4d* transform, bool* resetsXformStack, UsdTimeCode time) const {
    GfMatrix4d m(1.0);
    // Each later op is multiplied in on the left. The order translate, rotate, scale becomes scale
    // * rotate * translate, so a point is scaled first and translated last.
    for (const auto& op : GetOrderedXformOps(resetsXformStack)) m = op.GetOpTransform(time) * m;
    *transform = m;
    return bool(prim_);
}

// Creates the attribute, then lists it in xformOpOrder, since an unlisted op has no effect.
// TypeRotateX in float with suffix "tilt" and isInverseOp makes a "float" attribute
// "xformOp:rotateX:tilt" and the entry "!invert!xformOp:rotateX:tilt". The attribute holds the
// value before inversion.
UsdGeomXformOp UsdGeomXformable::AddXformOp(UsdGeomXformOp::Type type, UsdGeomXformOp::Precision precision,
                                            const TfToken& suffix, bool isInverseOp) const {
    if (!prim_ || type == UsdGeomXformOp::TypeInvalid) return {};
    std::string name = std::string("xformOp:") + UsdGeomXformOp::GetOpTypeToken(type);
    if (!suffix.IsEmpty()) name += ":" + suffix.GetString();
    const char* scalar = precision == UsdGeomXformOp::PrecisionDouble ? "d" : precision == UsdGeomXformOp::PrecisionFloat ? "f" : "h";
    std::string type_name;
    switch (type) {
        case UsdGeomXformOp::TypeRotateX: case UsdGeomXformOp::TypeRotateY: case UsdGeomXformOp::TypeRotateZ:
            type_name = precision == UsdGeomXformOp::PrecisionDouble ? "double" : precision == UsdGeomXformOp::PrecisionFloat ? "float" : "half";
            break;
        case UsdGeomXformOp::TypeOrient: type_name = std::string("quat") + scalar; break;
        // Matrices have one value type here, so the requested precision is not used.
        case UsdGeomXformOp::TypeTransform: type_name = "matrix4d"; break;
        default: type_name = std::string(precision == UsdGeomXformOp::PrecisionDouble ? "double3" : precision == UsdGeomXformOp::PrecisionFloat ? "float3" : "half3");
    }
    UsdAttribute attr = prim_.CreateAttribute(TfToken(name), SdfValueTypeNames::Get(type_name), false);
    if (!attr) return {};
    VtArray<TfToken> order;
    // Set below writes the whole array, so the current entries are read first; otherwise the
    // earlier ops would drop out of the stack.
    GetXformOpOrderAttr().Get(&order);
    order.push_back(TfToken(isInverseOp ? kInvertPrefix + name : name));
    prim_.CreateAttribute(TfToken("xformOpOrder"), SdfValueTypeNames::TokenArray, false, SdfVariability::Uniform).Set(order);
    return UsdGeomXformOp(attr, isInverseOp);
}

bool UsdGeomXformable::SetResetXformStack(bool reset) const {
    VtArray<TfToken> order;
    GetXformOpOrderAttr().Get(&order);
    bool has = !order.empty() && order.front() == kResetXformStack;
    // The marker goes in front because GetOrderedXformOps discards the ops listed before it. At
    // the front it discards none.
    if (reset && !has) order.insert(order.begin(), TfToken(kResetXformStack));
    if (!reset && has) order.erase(order.begin());
    return prim_.CreateAttribute(TfToken("xformOpOrder"), SdfValueTypeNames::TokenArray, false, SdfVariability::Uniform)
        .Set(order);
}

// Empties the order but leaves the op attributes themselves in place; with nothing listed, the
// local transform is identity.
bool UsdGeomXformable::ClearXformOpOrder() const {
    return prim_.CreateAttribute(TfToken("xformOpOrder"), SdfValueTypeNames::TokenArray, false, SdfVariability::Uniform)
        .Set(VtArray<TfToken>());
}

// A prim that is not xformable gets identity and no reset, so it passes its parent's transform on
// unchanged. The result is computed on each call and not stored.
GfMatrix4d UsdGeomXformCache::GetLocalTransformation(const UsdPrim& prim, bool* resetsXformStack) {
    GfMatrix4d m(1.0);
    if (resetsXformStack) *resetsXformStack = false;
    UsdGeomXformable xformable(prim);
    if (xformable) xformable.GetLocalTransformation(&m, resetsXformStack, time_);
    return m;
}

GfMatrix4d UsdGeomXformCache::GetParentToWorldTransform(const UsdPrim& prim) {
    UsdPrim parent = prim.GetParent();
    return parent && !parent.IsPseudoRoot() ? GetLocalToWorldTransform(parent) : GfMatrix4d(1.0);
}

GfMatrix4d UsdGeomXformCache::GetLocalToWorldTransform(const UsdPrim& prim) {
    // Iteratively from the topmost uncached ancestor down: deep namespaces cost no call depth.
    std::vector<UsdPrim> chain;
    // Stops at a cached ancestor or at the top, so the parent of the last prim collected is either
    // in cache_ or counts as identity.
    for (UsdPrim p = prim; p && !p.IsPseudoRoot() && !cache_.count(p.GetPath()); p = p.GetParent()) chain.push_back(p);
    // Runs from the top down so that each parent is stored before its child looks it up with at().
    // With /A cached and /A/B/C asked for, the chain holds C and B; B is built from A, then C from
    // B.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        UsdPrim parent = it->GetParent();
        GfMatrix4d parent_world(1.0);
        if (parent && !parent.IsPseudoRoot()) parent_world = cache_.at(parent.GetPath());
        bool reset = false;
        GfMatrix4d local = GetLocalTransformation(*it, &reset);
        // A reset drops the parent's part, and descendants then build on this stored matrix, so
        // the reset reaches them too.
        cache_[it->GetPath()] = reset ? local : local * parent_world;
    }
    // These prims were never put in the chain, so at() would throw for them.
    if (!prim || prim.IsPseudoRoot()) return GfMatrix4d(1.0);
    return cache_.at(prim.GetPath());
}

}  // namespace tovel::usd

namespace tovel::usd {

// Climbs from prim and multiplies each local matrix on the right, leaving out the ancestor's own.
// If ancestor is not above prim, the climb ends at the top and gives the full local-to-world
// matrix.
GfMatrix4d UsdGeomXformCache::ComputeRelativeTransform(const UsdPrim& prim, const UsdPrim& ancestor,
                                                       bool* resetXformStack) {
    if (resetXformStack) *resetXformStack = false;
    GfMatrix4d m(1.0);
    for (UsdPrim p = prim; p && !p.IsPseudoRoot() && !(p.GetPath() == ancestor.GetPath()); p = p.GetParent()) {
        bool reset = false;
        m = m * GetLocalTransformation(p, &reset);
        // The resetting prim's own matrix is already in m; nothing above it may contribute.
        if (reset) {
            if (resetXformStack) *resetXformStack = true;
            break;
        }
    }
    return m;
}

}  // namespace tovel::usd
