#pragma once

// Screen-space ambient occlusion: the scene's normals and linear depth are
// drawn into a reduced-resolution geometry target, horizon-based occlusion
// is evaluated from it (three slices, three steps per side) and smoothed by
// a depth- and normal-aware 5 x 5 filter; the lit shader samples the
// filtered target. Frame thread only, after the state lock is released;
// after the masks and before the shadow map.

#include "engine/render/frame/frame_view.hpp"
#include "engine/render/frame/render_quality.hpp"
#include "libs/varev/gfx.h"

#include <array>

namespace tovel::runtime {

struct AmbientOcclusionTargets {
    int width = 0;
    int height = 0;
    sg_image geometry_image{};
    sg_image depth_image{};
    sg_image raw_image{};
    sg_image filtered_image{};
    sg_view geometry_attachment{};
    sg_view depth_attachment{};
    sg_view geometry_texture{};
    sg_view raw_attachment{};
    sg_view raw_texture{};
    sg_view filtered_attachment{};
    sg_view filtered_texture{};
};

[[nodiscard]] AmbientOcclusionTargets& ambient_occlusion_targets();
// Seven views and four images; the size returns to 0 and occlusion is unavailable.
void destroy_ambient_occlusion_targets();

// The evaluate and denoise block: camera axes with aspect, tan(fov / 2) and
// near; far, orthographic flag and size; target size and its inverse; radius,
// falloff start and power.
struct AmbientOcclusionUniforms {
    std::array<float, 4> camera_right_aspect{};
    std::array<float, 4> camera_up_tan_half_fov{};
    std::array<float, 4> camera_forward_near{};
    std::array<float, 4> clip_far{};
    std::array<float, 4> target_size{};
    std::array<float, 4> effect_params{1.5f, 0.55f, 1.55f, 0.0f};
};
static_assert(sizeof(AmbientOcclusionUniforms) == 96, "six float4");

[[nodiscard]] AmbientOcclusionUniforms ambient_occlusion_uniforms(const CameraView& camera, float aspect, int width,
                                                                  int height);

void run_ambient_occlusion_pass(const FrameView& view, const RenderPassPlan& plan, float aspect);

// The filtered texture while this frame's occlusion is available, else the fallback.
[[nodiscard]] sg_view current_ambient_occlusion_view();

void create_ambient_occlusion_pipelines();
void destroy_ambient_occlusion_pipelines();

} // namespace tovel::runtime
