#pragma once

// Three-float vector arithmetic of the draw path, and the camera basis every
// pass derives from a CameraView.

#include "engine/render/state/render_records.hpp"

#include <cmath>

namespace tovel::runtime {

[[nodiscard]] inline Vec3 vsub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
[[nodiscard]] inline Vec3 vadd(Vec3 a, Vec3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
[[nodiscard]] inline Vec3 vscale(Vec3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
[[nodiscard]] inline float vdot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
[[nodiscard]] inline float vlength(Vec3 a) { return std::sqrt(vdot(a, a)); }
[[nodiscard]] inline Vec3 vcross(Vec3 a, Vec3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The zero vector at length 1e-6 or less.
[[nodiscard]] inline Vec3 normalized_or_zero(Vec3 v) {
    const float length = vlength(v);
    return length <= 1e-6f ? Vec3{0.0f, 0.0f, 0.0f} : vscale(v, 1.0f / length);
}

struct CameraBasis {
    Vec3 forward{};
    Vec3 right{};
    Vec3 up{};
};

// forward = target - eye, right = forward x up, up = right x forward; each
// normalised, zero when degenerate.
[[nodiscard]] inline CameraBasis camera_basis(const CameraView& camera) {
    CameraBasis b;
    b.forward = normalized_or_zero(vsub(camera.target, camera.position));
    b.right = normalized_or_zero(vcross(b.forward, camera.up));
    b.up = normalized_or_zero(vcross(b.right, b.forward));
    return b;
}

} // namespace tovel::runtime
