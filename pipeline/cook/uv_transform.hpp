#pragma once

// Affine maps of texture coordinates as texture networks chain them:
// u' = a u + b v + tx, v' = c u + d v + ty.

#include <array>

namespace tovel {

struct UvTransform {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    friend bool operator==(const UvTransform&, const UvTransform&) = default;
};

// One transform node: scale, then rotate (degrees, single precision), then
// translate.
[[nodiscard]] UvTransform uv_transform_from_node(std::array<float, 2> scale, std::array<float, 2> translation,
                                                 float rotation_degrees);

// `outer` applied after `inner`.
[[nodiscard]] UvTransform compose_uv_transforms(const UvTransform& outer, const UvTransform& inner);

[[nodiscard]] std::array<float, 2> apply_uv_transform(const UvTransform& transform, std::array<float, 2> uv);

}  // namespace tovel
