#pragma once

// The shadow frame of one frame: which light casts shadows, and the
// orthographic frames fitted to the camera and the scene from which the
// shadow map is rendered (three cascades in a 2 x 2 atlas for a directional
// light, one frame for any other light), plus the signature that decides
// whether the map must be drawn again. Pure functions.

#include "engine/render/state/render_records.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tovel::runtime {

struct ShadowCascade {
    Vec3 origin{0.0f, 0.0f, 0.0f};
    Vec3 right{1.0f, 0.0f, 0.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
    Vec3 forward{0.0f, 0.0f, 1.0f};
    float extent_x = 1.0f;
    float extent_y = 1.0f;
    float depth_range = 1.0f;
    float split_near = 0.0f;
    float split_far = 1.0f;
    float depth_bias = 0.0001f;
    std::int32_t tile_x = 0;
    std::int32_t tile_y = 0;
};

struct ShadowFrame {
    std::uint8_t enabled = 0;
    std::uint8_t cascaded = 0;
    std::uint64_t light_index = 0;
    std::int32_t cascade_count = 0;
    std::array<ShadowCascade, 4> cascades{};
    float atlas_scale = 1.0f;
    float texel_size = 0.0f;
    float filter_radius = 0.0f;
    float blend_fraction = 0.0f;
    float strength = 0.0f;
};

// An item's caster box: centre and half extents (at least 0.04 per axis).
struct ShadowCasterBounds {
    Vec3 centre{};
    Vec3 half_extents{};
};
[[nodiscard]] ShadowCasterBounds shadow_caster_bounds(const RenderItem& item);

// Among the first 8 lights: the first shadow-casting directional light above
// 0.0001 intensity, else the first shadow-casting light of any kind.
[[nodiscard]] std::optional<std::size_t> select_shadow_light(std::span<const LightItem> lights);

// The frame for a map of `side` texels, or nothing (no caster box, no
// shadow light). `aspect` is the drawable's.
[[nodiscard]] std::optional<ShadowFrame> build_shadow_frame(std::span<const RenderItem> items,
                                                            std::span<const LightItem> lights, const CameraView& camera,
                                                            float aspect, int side);

// The three split distances of a directional light's cascades.
[[nodiscard]] std::array<float, 3> shadow_cascade_splits(float near_plane, float shadow_far);

// Whether the item's bounding sphere can cast into the cascade.
[[nodiscard]] bool shadow_cascade_contains_item(const ShadowCascade& cascade, const RenderItem& item);

// A 64-bit hash of the map side, the frame, the shadow light and every
// item that is not a loading placeholder.
[[nodiscard]] std::uint64_t shadow_scene_signature(int side, const ShadowFrame& frame, const LightItem& light,
                                                   std::span<const RenderItem> items);

} // namespace tovel::runtime
