#pragma once

// GfTransform: a transform held as components, applied to a point in this
// order: scaled by `scale` about `pivotPosition` along the axes that
// `pivotOrientation` turns to, rotated by `rotation` about `pivotPosition`,
// then moved by `translation`. As a row-vector matrix:
//
//   M = -P * -O * S * O * R * P * T
//
// (P the pivot translation, O the pivot orientation, -X the inverse of X).
//
// SetMatrix factors any matrix into these components, keeping the current
// pivot position: shear goes into the pivot orientation and a non-uniform
// scale, a mirror into a negative scale, and a singular matrix gives tiny
// (never NaN) scales for the directions it flattens. Projection is ignored.

#include "libs/usd/gf/matrix.hpp"
#include "libs/usd/gf/transform_math.hpp"
#include "libs/usd/gf/vec.hpp"

namespace tovel::usd {

class GfTransform {
public:
    GfTransform() { SetIdentity(); }
    GfTransform(const GfVec3d& scale, const GfRotation& pivotOrientation, const GfRotation& rotation,
                const GfVec3d& pivotPosition, const GfVec3d& translation) {
        Set(scale, pivotOrientation, rotation, pivotPosition, translation);
    }
    GfTransform(const GfVec3d& translation, const GfRotation& rotation, const GfVec3d& scale,
                const GfVec3d& pivotPosition, const GfRotation& pivotOrientation) {
        Set(scale, pivotOrientation, rotation, pivotPosition, translation);
    }
    explicit GfTransform(const GfMatrix4d& m) {
        SetIdentity();
        SetMatrix(m);
    }

    GfTransform& Set(const GfVec3d& scale, const GfRotation& pivotOrientation, const GfRotation& rotation,
                     const GfVec3d& pivotPosition, const GfVec3d& translation);
    GfTransform& Set(const GfVec3d& translation, const GfRotation& rotation, const GfVec3d& scale,
                     const GfVec3d& pivotPosition, const GfRotation& pivotOrientation) {
        return Set(scale, pivotOrientation, rotation, pivotPosition, translation);
    }
    GfTransform& SetMatrix(const GfMatrix4d& m);
    GfTransform& SetIdentity();

    void SetScale(const GfVec3d& scale) { scale_ = scale; }
    void SetPivotOrientation(const GfRotation& orientation) { pivot_orientation_ = orientation; }
    void SetScaleOrientation(const GfRotation& orientation) { pivot_orientation_ = orientation; }
    void SetRotation(const GfRotation& rotation) { rotation_ = rotation; }
    void SetPivotPosition(const GfVec3d& position) { pivot_position_ = position; }
    void SetCenter(const GfVec3d& center) { pivot_position_ = center; }
    void SetTranslation(const GfVec3d& translation) { translation_ = translation; }

    const GfVec3d& GetScale() const { return scale_; }
    const GfRotation& GetPivotOrientation() const { return pivot_orientation_; }
    const GfRotation& GetScaleOrientation() const { return pivot_orientation_; }
    const GfRotation& GetRotation() const { return rotation_; }
    const GfVec3d& GetPivotPosition() const { return pivot_position_; }
    const GfVec3d& GetCenter() const { return pivot_position_; }
    const GfVec3d& GetTranslation() const { return translation_; }

    GfMatrix4d GetMatrix() const;

    bool operator==(const GfTransform& other) const;
    bool operator!=(const GfTransform& other) const { return !(*this == other); }
    // Applies `other` after this transform (the product of the matrices).
    GfTransform& operator*=(const GfTransform& other) { return SetMatrix(GetMatrix() * other.GetMatrix()); }
    friend GfTransform operator*(const GfTransform& a, const GfTransform& b) {
        GfTransform out = a;
        out *= b;
        return out;
    }

private:
    GfVec3d scale_;
    GfRotation pivot_orientation_;
    GfRotation rotation_;
    GfVec3d pivot_position_;
    GfVec3d translation_;
};

// Factors the upper 3x3 and translation of `m` as M = r * s * -r * u * t:
// `r` and `u` rotations (r's inverse is its transpose), `s` a scale, `t` a
// translation. `p` is set to the identity (projection is not factored).
// A mirror shows as a negated scale. Returns false for a singular matrix
// (some scale below `eps`): those scales are then set to `eps` so that `u`
// still is a rotation.
bool GfFactor(const GfMatrix4d& m, GfMatrix4d* r, GfVec3d* s, GfMatrix4d* u, GfVec3d* t, GfMatrix4d* p,
              double eps = 1e-10);

// The rotation of an orthonormal, right-handed matrix's upper 3x3.
GfQuatd GfExtractRotationQuat(const GfMatrix4d& m);

}  // namespace tovel::usd
