#include "libs/usd/gf/transform_math.hpp"

#include <algorithm>
#include <numbers>

namespace tovel::usd {
namespace {
constexpr double kDegrees = 180.0 / std::numbers::pi;
}

GfRotation::GfRotation(const GfQuatd& q) {
    GfQuatd unit = GfNormalize(q);
    double real = std::clamp(unit.GetReal(), -1.0, 1.0);
    double half_sine = std::sqrt(std::max(0.0, 1.0 - real * real));
    angle_ = 2.0 * std::acos(real) * kDegrees;
    axis_ = half_sine < 1e-12 ? GfVec3d(1, 0, 0) : unit.GetImaginary() * (1.0 / half_sine);
}

GfQuatd GfRotation::GetQuat() const {
    double half = angle_ / kDegrees / 2.0;
    return GfQuatd(std::cos(half), axis_ * std::sin(half));
}

GfMatrix4d GfRotation::GetMatrix() const { return GfMatrix4dFromRotation(GetQuat()); }

GfVec3d GfRotation::TransformDir(const GfVec3d& v) const { return GfTransformDir(GetMatrix(), v); }

GfVec3d GfRotation::Decompose(const GfVec3d& axis0, const GfVec3d& axis1, const GfVec3d& axis2) const {
    // Write the rotation in the frame of the three axes, then read the
    // angles of R = R0 * R1 * R2 (row vectors: axis0 applies first).
    GfMatrix4d r = GetMatrix();
    GfMatrix4d frame = GfMatrix4d::Identity();
    const GfVec3d axes[3] = {axis0, axis1, axis2};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) frame[i][j] = axes[i][j];
    GfMatrix4d local = frame * r * frame.GetTranspose();
    // Rx(a) * Ry(b) * Rz(c) has m02 = -sin b, m12 / m22 = tan a, m01 / m00 = tan c.
    double sb = std::clamp(-local[0][2], -1.0, 1.0);
    double b = std::asin(sb);
    double a, c;
    if (std::abs(sb) < 1.0 - 1e-12) {
        a = std::atan2(local[1][2], local[2][2]);
        c = std::atan2(local[0][1], local[0][0]);
    } else {
        // Gimbal lock: only a combination of a and c is determined; put it all in a.
        a = std::atan2(-local[2][1], local[1][1]);
        c = 0.0;
    }
    // In a left-handed axis triple every rotation reads with the opposite sign.
    if (GfCross(axis0, axis1).Dot(axis2) < 0) a = -a, b = -b, c = -c;
    return GfVec3d(a * kDegrees, b * kDegrees, c * kDegrees);
}

GfMatrix4d GfMatrix4dFromTranslate(const GfVec3d& t) {
    GfMatrix4d m = GfMatrix4d::Identity();
    for (int i = 0; i < 3; ++i) m[3][i] = t[i];
    return m;
}

GfMatrix4d GfMatrix4dFromScale(const GfVec3d& s) {
    GfMatrix4d m = GfMatrix4d::Identity();
    for (int i = 0; i < 3; ++i) m[i][i] = s[i];
    return m;
}

GfMatrix4d GfMatrix4dFromRotation(const GfQuatd& q) {
    GfQuatd u = GfNormalize(q);
    double w = u.GetReal(), x = u.GetImaginary()[0], y = u.GetImaginary()[1], z = u.GetImaginary()[2];
    GfMatrix4d m = GfMatrix4d::Identity();
    // Row-vector form: the transpose of the usual column-vector matrix.
    m[0][0] = 1 - 2 * (y * y + z * z);
    m[0][1] = 2 * (x * y + z * w);
    m[0][2] = 2 * (x * z - y * w);
    m[1][0] = 2 * (x * y - z * w);
    m[1][1] = 1 - 2 * (x * x + z * z);
    m[1][2] = 2 * (y * z + x * w);
    m[2][0] = 2 * (x * z + y * w);
    m[2][1] = 2 * (y * z - x * w);
    m[2][2] = 1 - 2 * (x * x + y * y);
    return m;
}

GfVec3d GfTransformPoint(const GfMatrix4d& m, const GfVec3d& p) {
    GfVec3d out;
    double w = p[0] * m[0][3] + p[1] * m[1][3] + p[2] * m[2][3] + m[3][3];
    for (int j = 0; j < 3; ++j) out[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
    return w != 0.0 && w != 1.0 ? out * (1.0 / w) : out;
}

GfVec3d GfTransformDir(const GfMatrix4d& m, const GfVec3d& d) {
    GfVec3d out;
    for (int j = 0; j < 3; ++j) out[j] = d[0] * m[0][j] + d[1] * m[1][j] + d[2] * m[2][j];
    return out;
}

GfVec3d GfExtractTranslation(const GfMatrix4d& m) { return GfVec3d(m[3][0], m[3][1], m[3][2]); }

double GfDeterminant(const GfMatrix4d& m) {
    // Laplace expansion along the first row over 3x3 minors.
    auto minor = [&](int skip) {
        double a[3][3];
        for (int r = 1; r < 4; ++r)
            for (int c = 0, k = 0; c < 4; ++c)
                if (c != skip) a[r - 1][k++] = m[r][c];
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    return m[0][0] * minor(0) - m[0][1] * minor(1) + m[0][2] * minor(2) - m[0][3] * minor(3);
}

std::optional<GfMatrix4d> GfInverse(const GfMatrix4d& m) { return m.TryInverse(); }

}  // namespace tovel::usd
