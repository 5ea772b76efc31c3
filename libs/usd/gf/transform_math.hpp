#pragma once

// The transform arithmetic layers and schemas need: quaternion algebra,
// axis-angle rotations, and building and applying 4x4 transforms.
// Row-vector convention throughout: p' = p * M, translation in the last row.

#include <cmath>
#include <optional>

#include "libs/usd/gf/matrix.hpp"
#include "libs/usd/gf/quat.hpp"
#include "libs/usd/gf/vec.hpp"

namespace tovel::usd {

template <class T>
GfQuat<T> operator*(const GfQuat<T>& a, const GfQuat<T>& b) {
    const auto& u = a.GetImaginary();
    const auto& v = b.GetImaginary();
    T real = T(a.GetReal() * b.GetReal() - u.Dot(v));
    GfVec<T, 3> imaginary = v * double(a.GetReal()) + u * double(b.GetReal()) + GfCross(u, v);
    return GfQuat<T>(real, imaginary);
}

template <class T>
GfQuat<T> GfConjugate(const GfQuat<T>& q) {
    return GfQuat<T>(q.GetReal(), -q.GetImaginary());
}

template <class T>
double GfLength(const GfQuat<T>& q) {
    return std::sqrt(double(q.GetReal()) * double(q.GetReal()) + q.GetImaginary().Dot(q.GetImaginary()));
}

// The unit quaternion in the same direction; the identity for a zero quaternion.
template <class T>
GfQuat<T> GfNormalize(const GfQuat<T>& q) {
    double length = GfLength(q);
    if (length == 0.0) return GfQuat<T>::GetIdentity();
    return GfQuat<T>(T(double(q.GetReal()) / length), q.GetImaginary() * (1.0 / length));
}

template <class T, std::size_t N>
GfVec<T, N> GfNormalize(const GfVec<T, N>& v) {
    double length = v.GetLength();
    return length == 0.0 ? v : v * (1.0 / length);
}

// A rotation of `degrees` about `axis` (right-handed).
class GfRotation {
public:
    GfRotation() : axis_(1, 0, 0), angle_(0) {}
    GfRotation(const GfVec3d& axis, double degrees) : axis_(GfNormalize(axis)), angle_(degrees) {}
    explicit GfRotation(const GfQuatd& q);

    const GfVec3d& GetAxis() const { return axis_; }
    double GetAngle() const { return angle_; }
    GfQuatd GetQuat() const;
    GfMatrix4d GetMatrix() const;
    GfVec3d TransformDir(const GfVec3d& v) const;
    bool operator==(const GfRotation& other) const { return axis_ == other.axis_ && angle_ == other.angle_; }

    // Angles (degrees) about `axis0`, `axis1`, `axis2` applied in that order
    // that give this rotation; the axes must be orthonormal.
    GfVec3d Decompose(const GfVec3d& axis0, const GfVec3d& axis1, const GfVec3d& axis2) const;

private:
    GfVec3d axis_;
    double angle_;
};

GfMatrix4d GfMatrix4dFromTranslate(const GfVec3d& t);
GfMatrix4d GfMatrix4dFromScale(const GfVec3d& s);
GfMatrix4d GfMatrix4dFromRotation(const GfQuatd& q);
GfVec3d GfTransformPoint(const GfMatrix4d& m, const GfVec3d& p);
GfVec3d GfTransformDir(const GfMatrix4d& m, const GfVec3d& d);
GfVec3d GfExtractTranslation(const GfMatrix4d& m);
double GfDeterminant(const GfMatrix4d& m);
// The inverse, or nullopt for a singular matrix.
std::optional<GfMatrix4d> GfInverse(const GfMatrix4d& m);

}  // namespace tovel::usd
