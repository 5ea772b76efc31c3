/*
 * Does the rotation and transform arithmetic that moves poses between a parent's space and the
 * space the parent lives in. Quaternions store the scalar part first, and the functions that build
 * or apply rotations pass them through normalize_quat, so rounding drift does not pile up.
 * compose_runtime_transform scales, rotates and then translates, and
 * local_runtime_transform_from_world undoes those steps in reverse order. The functions share no
 * mutable state, so they can be called in any order.
 */
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>

namespace tovel {

namespace {

// Serves as the limit for lengths and also for parent scales: dividing by something smaller would
// blow rounding noise up or give infinity.
constexpr float kTinyLength = 1e-6f;

Vec3 add(Vec3 a, Vec3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 mul(Vec3 a, Vec3 b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }

}  // namespace

Quat normalize_quat(Quat q) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length <= kTinyLength) {
        return {1.0f, 0.0f, 0.0f, 0.0f};
    }
    return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

Vec3 normalize_vec3(Vec3 v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length <= kTinyLength) {
        return {0.0f, 0.0f, 0.0f};
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The order matters: with the way rotate_quat applies a quaternion, the product turns by b first
// and then by a.
Quat quat_multiply(Quat a, Quat b) {
    return {
        a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
        a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
        a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
        a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0],
    };
}

// Equals the inverse only for a unit quaternion, which is why callers normalise first.
Quat quat_conjugate(Quat q) { return {q[0], -q[1], -q[2], -q[3]}; }

// Works with half angles, as quaternions need: {0, pi/2, 0} gives about {0.707, 0, 0.707, 0},
// which turns -Z to -X.
Quat quat_from_euler(Vec3 radians) {
    const Quat qx = normalize_quat({std::cos(radians[0] * 0.5f), std::sin(radians[0] * 0.5f), 0.0f, 0.0f});
    const Quat qy = normalize_quat({std::cos(radians[1] * 0.5f), 0.0f, std::sin(radians[1] * 0.5f), 0.0f});
    const Quat qz = normalize_quat({std::cos(radians[2] * 0.5f), 0.0f, 0.0f, std::sin(radians[2] * 0.5f)});
    return normalize_quat(quat_multiply(quat_multiply(qz, qy), qx));
}

RuntimeTransform runtime_transform_from(const Transform& authored) {
    return RuntimeTransform{authored.translation, quat_from_euler(authored.rotation), authored.scale};
}

Vec3 rotate_quat(Vec3 v, Quat q) {
    q = normalize_quat(q);
    const Quat rotated = quat_multiply(quat_multiply(q, Quat{0.0f, v[0], v[1], v[2]}), quat_conjugate(q));
    return {rotated[1], rotated[2], rotated[3]};
}

std::array<float, 4> quat_to_array(Quat q) { return normalize_quat(q); }

Quat quat_slerp(Quat a, Quat b, float t) {
    a = normalize_quat(a);
    b = normalize_quat(b);
    float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation, so flipping b when the dot product is negative picks the
    // shorter way round.
    if (dot < 0.0f) {
        b = {-b[0], -b[1], -b[2], -b[3]};
        dot = -dot;
    }
    // Above 0.9995 the angle is under about 0.032 radians and its sine, the divisor below, nears
    // zero; a normalised linear blend is stable there.
    if (dot > 0.9995f) {
        return normalize_quat({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t,
                               a[3] + (b[3] - a[3]) * t});
    }
    const float theta = std::acos(std::clamp(dot, -1.0f, 1.0f));
    const float sin_theta = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / sin_theta;
    const float wb = std::sin(t * theta) / sin_theta;
    return normalize_quat({a[0] * wa + b[0] * wb, a[1] * wa + b[1] * wb, a[2] * wa + b[2] * wb, a[3] * wa + b[3] * wb});
}

Quat look_rotation(const RuntimeTransform& from, const RuntimeTransform& to) {
    const Vec3 d = sub(to.translation, from.translation);
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length <= kTinyLength) {
        return normalize_quat(from.rotation);
    }
    // A target straight along +X gives a yaw of -pi/2, which turns -Z to +X. The clamp on the next
    // line keeps rounding from pushing asin outside its domain, which would give NaN.
    const float yaw = std::atan2(-d[0], -d[2]);
    const float pitch = std::asin(std::clamp(d[1] / length, -1.0f, 1.0f));
    const Quat qyaw = normalize_quat({std::cos(yaw * 0.5f), 0.0f, std::sin(yaw * 0.5f), 0.0f});
    const Quat qpitch = normalize_quat({std::cos(pitch * 0.5f), std::sin(pitch * 0.5f), 0.0f, 0.0f});
    return quat_multiply(qyaw, qpitch);
}

RuntimeTransform compose_runtime_transform(const RuntimeTransform& parent, const RuntimeTransform& child) {
    const Quat q = normalize_quat(parent.rotation);
    RuntimeTransform out;
    // With a parent at {10, 0, 0}, scale 2 and a quarter turn about Y, a child at {1, 0, 0} is
    // scaled to {2, 0, 0}, turned to {0, 0, -2} and lands at {10, 0, -2}.
    out.translation = add(parent.translation, rotate_quat(mul(parent.scale, child.translation), q));
    out.rotation = normalize_quat(quat_multiply(q, normalize_quat(child.rotation)));
    out.scale = mul(parent.scale, child.scale);
    return out;
}

RuntimeTransform local_runtime_transform_from_world(const RuntimeTransform& parent_world,
                                                    const RuntimeTransform& world) {
    const Quat q = normalize_quat(parent_world.rotation);
    const Quat qi = normalize_quat(quat_conjugate(q));
    const Vec3 d = rotate_quat(sub(world.translation, parent_world.translation), qi);
    RuntimeTransform out;
    for (int i = 0; i < 3; ++i) {
        // Compares the absolute value, so a mirrored axis with a negative scale is still inverted.
        if (std::fabs(parent_world.scale[i]) > kTinyLength) {
            out.translation[i] = d[i] / parent_world.scale[i];
            out.scale[i] = world.scale[i] / parent_world.scale[i];
        } else {
            out.translation[i] = 0.0f;
            out.scale[i] = world.scale[i];
        }
    }
    out.rotation = normalize_quat(quat_multiply(qi, normalize_quat(world.rotation)));
    return out;
}

}  // namespace tovel
