#pragma once

// Which bodies may touch, and how two touching materials combine.
//
// Two object layers, each with its own broad-phase layer: static bodies live
// in `non_moving`, dynamic and kinematic bodies (and the queries of virtual
// characters) in `moving`. Static never meets static.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tovel::physics {

enum class ObjectLayer : std::uint16_t { non_moving = 0, moving = 1 };
inline constexpr std::uint16_t kObjectLayerCount = 2;

[[nodiscard]] constexpr ObjectLayer object_layer_for_body_type(std::uint32_t body_type) {
    return body_type == 1 || body_type == 2 ? ObjectLayer::moving : ObjectLayer::non_moving;
}

// Object layer against object layer. Layer numbers outside the two known
// layers meet nothing.
[[nodiscard]] constexpr bool object_layers_collide(std::uint16_t a, std::uint16_t b) {
    if (a == 1) return b < kObjectLayerCount;
    if (a == 0) return b == 1;
    return false;
}

// Object layer against broad-phase layer (mapped one to one from object layers).
[[nodiscard]] constexpr bool object_collides_with_broad_phase(std::uint16_t object_layer,
                                                              std::uint16_t broad_phase_layer) {
    if (object_layer == 1) return broad_phase_layer < kObjectLayerCount;
    if (object_layer == 0) return broad_phase_layer == 1;
    return false;
}

// Collision filter bits of the engine: a body is in the group of its layer and
// its mask holds every layer it meets, so the engine's group/mask test is the
// pair filter above.
[[nodiscard]] constexpr int layer_group(ObjectLayer layer) { return 1 << static_cast<int>(layer); }
[[nodiscard]] constexpr int layer_mask(ObjectLayer layer) {
    int mask = 0;
    for (std::uint16_t other = 0; other < kObjectLayerCount; ++other) {
        if (object_layers_collide(static_cast<std::uint16_t>(layer), other)) mask |= 1 << other;
    }
    return mask;
}

// A negative product (materials authored with a negative friction) would
// make the root NaN and poison the solver, so it combines to no friction.
[[nodiscard]] inline float combine_friction(float a, float b) { return std::sqrt(std::max(0.0f, a * b)); }
[[nodiscard]] inline float combine_restitution(float a, float b) { return std::max(a, b); }

struct ContactMaterial {
    float friction = 0.0f;
    float restitution = 0.0f;
};

// Contacts of a body driven by a walking velocity never bounce, and slide
// along walls (normals within 60 degrees of horizontal) with almost no friction,
// so locomotion does not stick to or climb walls.
[[nodiscard]] inline ContactMaterial stable_motion_contact(ContactMaterial combined, float world_normal_y) {
    combined.restitution = 0.0f;
    if (std::fabs(world_normal_y) < 0.5f) combined.friction = std::min(combined.friction, 0.05f);
    return combined;
}

}  // namespace tovel::physics
