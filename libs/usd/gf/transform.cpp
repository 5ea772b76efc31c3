#include "libs/usd/gf/transform.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovel::usd {
namespace {

using Mat3 = double[3][3];

// Cyclic Jacobi on a symmetric 3x3: on return `a` is diagonal (its
// eigenvalues) and the columns of `v` its eigenvectors. The sweep count is
// fixed, so the loop ends for any input; a handful of sweeps already
// converge to rounding for a 3x3.
void symmetric_eigen(Mat3& a, Mat3& v) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 32; ++sweep) {
        double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off == 0.0) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0) continue;
                double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // For a huge theta the square overflows to inf and t to 0: no rotation, as wanted.
                double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    double kp = a[k][p], kq = a[k][q];
                    a[k][p] = c * kp - s * kq;
                    a[k][q] = s * kp + c * kq;
                }
                for (int k = 0; k < 3; ++k) {
                    double pk = a[p][k], qk = a[q][k];
                    a[p][k] = c * pk - s * qk;
                    a[q][k] = s * pk + c * qk;
                }
                for (int k = 0; k < 3; ++k) {
                    double kp = v[k][p], kq = v[k][q];
                    v[k][p] = c * kp - s * kq;
                    v[k][q] = s * kp + c * kq;
                }
            }
    }
}

double det3(const Mat3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

GfVec3d row(const Mat3& m, int i) { return GfVec3d(m[i][0], m[i][1], m[i][2]); }
void set_row(Mat3& m, int i, const GfVec3d& v) {
    for (int j = 0; j < 3; ++j) m[i][j] = v[j];
}

GfMatrix4d embed(const Mat3& m) {
    GfMatrix4d out = GfMatrix4d::Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = m[i][j];
    return out;
}

bool finite(const GfMatrix4d& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.data()[i])) return false;
    return true;
}

}  // namespace

bool GfFactor(const GfMatrix4d& m, GfMatrix4d* r_out, GfVec3d* s_out, GfMatrix4d* u_out, GfVec3d* t_out,
              GfMatrix4d* p_out, double eps) {
    if (p_out) *p_out = GfMatrix4d::Identity();
    if (!finite(m)) {
        // Nothing sensible to factor; report singular with harmless parts.
        if (r_out) *r_out = GfMatrix4d::Identity();
        if (u_out) *u_out = GfMatrix4d::Identity();
        if (s_out) *s_out = GfVec3d(eps, eps, eps);
        if (t_out) *t_out = GfVec3d();
        return false;
    }
    Mat3 a;
    double largest = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            a[i][j] = m[i][j];
            largest = std::max(largest, std::abs(a[i][j]));
        }
    // Products of entries beyond about 1e154 overflow: such a matrix is
    // factored scaled down by a power of two (exactly), its scales scaled
    // back up at the end.
    int exponent = 0;
    if (largest > 0x1p500) {
        std::frexp(largest, &exponent);
        for (auto& r : a)
            for (double& x : r) x = std::ldexp(x, -exponent);
    }
    // A * A^T = r * s^2 * r^T: its eigenvectors are r, its eigenvalues the squared scales.
    Mat3 b, r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) b[i][j] = a[i][0] * a[j][0] + a[i][1] * a[j][1] + a[i][2] * a[j][2];
    symmetric_eigen(b, r);
    if (det3(r) < 0)
        for (int k = 0; k < 3; ++k) r[k][2] = -r[k][2];  // eigenvectors have no sign: keep r a rotation
    double s[3];
    for (int i = 0; i < 3; ++i) s[i] = std::sqrt(std::max(b[i][i], 0.0));
    // Rows of r^T * A are orthogonal with lengths s; scaled to unit length they give w, and u = r * w.
    Mat3 w;
    bool good[3];
    int good_count = 0;
    for (int i = 0; i < 3; ++i) {
        GfVec3d v;
        for (int k = 0; k < 3; ++k) v = v + row(a, k) * r[k][i];
        good[i] = std::ldexp(s[i], exponent) > eps;
        if (good[i]) {
            ++good_count;
            set_row(w, i, v * (1.0 / s[i]));
        }
    }
    // Directions the matrix flattens: complete w to a right-handed orthonormal frame.
    if (good_count == 0) {
        for (int i = 0; i < 3; ++i) set_row(w, i, GfVec3d(i == 0, i == 1, i == 2));
    } else if (good_count == 1) {
        int i = good[0] ? 0 : good[1] ? 1 : 2;
        GfVec3d a0 = row(w, i);
        int least = 0;
        for (int k = 1; k < 3; ++k)
            if (std::abs(a0[k]) < std::abs(a0[least])) least = k;
        GfVec3d axis(least == 0, least == 1, least == 2);
        GfVec3d a1 = GfNormalize(GfCross(a0, axis));
        set_row(w, (i + 1) % 3, a1);
        set_row(w, (i + 2) % 3, GfCross(a0, a1));
    } else if (good_count == 2) {
        int k = !good[0] ? 0 : !good[1] ? 1 : 2;
        set_row(w, k, GfNormalize(GfCross(row(w, (k + 1) % 3), row(w, (k + 2) % 3))));
    }
    if (good_count == 3 && det3(w) < 0) {
        // A mirror: -1 is the only improper part, carried by the scale.
        for (int i = 0; i < 3; ++i) {
            s[i] = -s[i];
            set_row(w, i, -row(w, i));
        }
    }
    for (int i = 0; i < 3; ++i) {
        // A scale past the largest double is kept at the largest one.
        if (good[i]) s[i] = std::clamp(std::ldexp(s[i], exponent), -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        else s[i] = eps;
    }
    if (r_out) *r_out = embed(r);
    if (u_out) {
        Mat3 u;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) u[i][j] = r[i][0] * w[0][j] + r[i][1] * w[1][j] + r[i][2] * w[2][j];
        *u_out = embed(u);
    }
    if (s_out) *s_out = GfVec3d(s[0], s[1], s[2]);
    if (t_out) *t_out = GfExtractTranslation(m);
    return good_count == 3;
}

GfQuatd GfExtractRotationQuat(const GfMatrix4d& m) {
    // In column-vector terms R[i][j] = m[j][i].
    auto R = [&](int i, int j) { return m[j][i]; };
    double trace = R(0, 0) + R(1, 1) + R(2, 2);
    double w, x, y, z;
    if (trace > 0) {
        double k = std::sqrt(trace + 1.0) * 2.0;
        w = k / 4, x = (R(2, 1) - R(1, 2)) / k, y = (R(0, 2) - R(2, 0)) / k, z = (R(1, 0) - R(0, 1)) / k;
    } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
        double k = std::sqrt(std::max(0.0, 1.0 + R(0, 0) - R(1, 1) - R(2, 2))) * 2.0;
        w = (R(2, 1) - R(1, 2)) / k, x = k / 4, y = (R(0, 1) + R(1, 0)) / k, z = (R(0, 2) + R(2, 0)) / k;
    } else if (R(1, 1) > R(2, 2)) {
        double k = std::sqrt(std::max(0.0, 1.0 + R(1, 1) - R(0, 0) - R(2, 2))) * 2.0;
        w = (R(0, 2) - R(2, 0)) / k, x = (R(0, 1) + R(1, 0)) / k, y = k / 4, z = (R(1, 2) + R(2, 1)) / k;
    } else {
        double k = std::sqrt(std::max(0.0, 1.0 + R(2, 2) - R(0, 0) - R(1, 1))) * 2.0;
        if (k == 0.0) return GfQuatd::GetIdentity();
        w = (R(1, 0) - R(0, 1)) / k, x = (R(0, 2) + R(2, 0)) / k, y = (R(1, 2) + R(2, 1)) / k, z = k / 4;
    }
    return GfNormalize(GfQuatd(w, x, y, z));
}

GfTransform& GfTransform::Set(const GfVec3d& scale, const GfRotation& pivotOrientation, const GfRotation& rotation,
                              const GfVec3d& pivotPosition, const GfVec3d& translation) {
    scale_ = scale;
    pivot_orientation_ = pivotOrientation;
    rotation_ = rotation;
    pivot_position_ = pivotPosition;
    translation_ = translation;
    return *this;
}

GfTransform& GfTransform::SetIdentity() {
    return Set(GfVec3d(1, 1, 1), GfRotation(), GfRotation(), GfVec3d(), GfVec3d());
}

GfTransform& GfTransform::SetMatrix(const GfMatrix4d& m) {
    GfMatrix4d r, u;
    GfVec3d s, t;
    GfFactor(m, &r, &s, &u, &t, nullptr);
    scale_ = s;
    pivot_orientation_ = GfRotation(GfExtractRotationQuat(r.GetTranspose()));
    rotation_ = GfRotation(GfExtractRotationQuat(u));
    // With the pivot c kept, M's translation is c - c*A + T, so T = t + c*A - c.
    const GfVec3d& c = pivot_position_;
    translation_ = finite(m) ? t + GfTransformDir(m, c) - c : GfVec3d();
    return *this;
}

GfMatrix4d GfTransform::GetMatrix() const {
    GfMatrix4d orientation = pivot_orientation_.GetMatrix();
    return GfMatrix4dFromTranslate(-pivot_position_) * orientation.GetTranspose() * GfMatrix4dFromScale(scale_) *
           orientation * rotation_.GetMatrix() * GfMatrix4dFromTranslate(pivot_position_) *
           GfMatrix4dFromTranslate(translation_);
}

bool GfTransform::operator==(const GfTransform& other) const {
    return scale_ == other.scale_ && pivot_orientation_ == other.pivot_orientation_ && rotation_ == other.rotation_ &&
           pivot_position_ == other.pivot_position_ && translation_ == other.translation_;
}

}  // namespace tovel::usd
