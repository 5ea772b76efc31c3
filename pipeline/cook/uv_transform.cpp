/*
 * Builds 2D affine maps from scale, rotation and translation, chains two of them into one, and
 * applies a map to a coordinate.
 */
#include "pipeline/cook/uv_transform.hpp"

#include <cmath>

namespace tovel {

// Scale (2, 1) with 90 degrees gives roughly a=0, b=-1, c=2, d=0, so (1, 0) lands on (0, 2).
UvTransform uv_transform_from_node(std::array<float, 2> scale, std::array<float, 2> translation, float rotation_degrees) {
    const float theta = rotation_degrees * 3.1415927f / 180.0f;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    return {c * scale[0], -s * scale[1], s * scale[0], c * scale[1], translation[0], translation[1]};
}

UvTransform compose_uv_transforms(const UvTransform& outer, const UvTransform& inner) {
    UvTransform out;
    out.a = outer.a * inner.a + outer.b * inner.c;
    out.b = outer.a * inner.b + outer.b * inner.d;
    out.c = outer.c * inner.a + outer.d * inner.c;
    out.d = outer.c * inner.b + outer.d * inner.d;
    // The inner translation passes through the outer's linear part first: inner tx 0.5 under an
    // outer scale of 2 adds 1.
    out.tx = outer.a * inner.tx + outer.b * inner.ty + outer.tx;
    out.ty = outer.c * inner.tx + outer.d * inner.ty + outer.ty;
    return out;
}

std::array<float, 2> apply_uv_transform(const UvTransform& t, std::array<float, 2> uv) {
    return {t.a * uv[0] + t.b * uv[1] + t.tx, t.c * uv[0] + t.d * uv[1] + t.ty};
}

}  // namespace tovel
