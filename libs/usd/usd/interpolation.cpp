/*
 * Blends two samples by trying a fixed list of types in turn: the first type that both values
 * hold, singly or as an array, settles the result. The lerp overloads do the arithmetic for one
 * element, and arrays reuse them for each pair of elements. A pair that matches no listed type
 * returns false, which leaves the holding of a value to the caller.
 */
#include "libs/usd/usd/interpolation.hpp"

#include <cmath>

#include "libs/usd/gf/half.hpp"
#include "libs/usd/gf/matrix.hpp"
#include "libs/usd/gf/quat.hpp"
#include "libs/usd/gf/vec.hpp"
#include "libs/usd/sdf/types.hpp"

namespace tovel::usd {

namespace {

// With a = 2, b = 6 and u = 0.25 this gives 2 + 4 * 0.25 = 3. Matrices and quaternions take the
// more specialized overloads below.
template <class T>
T lerp(const T& a, const T& b, double u) {
    if constexpr (std::is_same_v<T, GfHalf>) return GfHalf(float(float(a) + (float(b) - float(a)) * u));
    else if constexpr (std::is_same_v<T, SdfTimeCode>) return SdfTimeCode(a.time + (b.time - a.time) * u);
    else if constexpr (std::is_floating_point_v<T>) return T(a + (b - a) * u);
    else return a + (b - a) * u;
}

template <class T, std::size_t N>
GfMatrix<T, N> lerp(const GfMatrix<T, N>& a, const GfMatrix<T, N>& b, double u) {
    GfMatrix<T, N> r;
    for (std::size_t i = 0; i < N * N; ++i) r.data()[i] = T(a.data()[i] + (b.data()[i] - a.data()[i]) * u);
    return r;
}

template <class T>
GfQuat<T> lerp(const GfQuat<T>& a, const GfQuat<T>& b, double u) {
    // Real part first, the order in which the result is rebuilt at the end.
    auto get = [](const GfQuat<T>& q, double out[4]) {
        out[0] = double(q.GetReal());
        for (int i = 0; i < 3; ++i) out[i + 1] = double(q.GetImaginary()[i]);
    };
    double qa[4], qb[4];
    get(a, qa);
    get(b, qb);
    double dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    // The shorter way round.
    if (dot < 0) {
        // q and -q are the same rotation, so flipping one end changes only the path taken.
        for (double& c : qb) c = -c;
        dot = -dot;
    }
    double wa, wb;
    // Nearly equal rotations make sin(theta) close to zero, so plain linear weights avoid dividing
    // by it.
    if (dot > 0.9995) {
        wa = 1 - u;
        wb = u;
    } else {
        // For dot = 0 and u = 0.5, theta is pi/2 and both weights are about 0.707.
        double theta = std::acos(std::min(1.0, dot));
        double s = std::sin(theta);
        wa = std::sin((1 - u) * theta) / s;
        wb = std::sin(u * theta) / s;
    }
    double r[4];
    for (int i = 0; i < 4; ++i) r[i] = wa * qa[i] + wb * qb[i];
    return GfQuat<T>(T(r[0]), T(r[1]), T(r[2]), T(r[3]));
}

template <class T>
bool try_type(const VtValue& a, const VtValue& b, double u, VtValue* out) {
    // Both sides must hold exactly T: a float paired with a double matches nothing.
    if (a.IsHolding<T>() && b.IsHolding<T>()) {
        *out = VtValue(lerp(a.UncheckedGet<T>(), b.UncheckedGet<T>(), u));
        return true;
    }
    if (a.IsHolding<VtArray<T>>() && b.IsHolding<VtArray<T>>()) {
        const auto& x = a.UncheckedGet<VtArray<T>>();
        const auto& y = b.UncheckedGet<VtArray<T>>();
        if (x.size() != y.size()) {
            *out = a;  // unequal lengths hold
            return true;
        }
        VtArray<T> r(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) r[i] = lerp(x[i], y[i], u);
        *out = VtValue(std::move(r));
        return true;
    }
    return false;
}

template <class... T>
bool try_types(const VtValue& a, const VtValue& b, double u, VtValue* out) {
    // The fold stops at the first type that returns true.
    return (try_type<T>(a, b, u, out) || ...);
}

}  // namespace

bool Usd_InterpolateLinear(const VtValue& lower, const VtValue& upper, double u, VtValue* out) {
    // A weight that is not a number comes from samples at NaN or infinite
    // times: blending would give NaN, so the caller holds instead.
    if (!std::isfinite(u)) return false;
    return try_types<double, float, GfHalf, SdfTimeCode, GfVec2d, GfVec2f, GfVec2h, GfVec3d, GfVec3f, GfVec3h, GfVec4d, GfVec4f,
                     GfVec4h, GfMatrix2d, GfMatrix3d, GfMatrix4d, GfQuatd, GfQuatf, GfQuath>(lower, upper, u, out);
}

}  // namespace tovel::usd
