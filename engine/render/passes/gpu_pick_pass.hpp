#pragma once

// The GPU pick pass: after the display pass, in tool mode, when the frame
// took a pick request, the scene is drawn once more into an RGBA32F target
// whose texels hold (token, depth, octahedral normal), scissored to the
// requested rectangle, and the rectangle is queued for readback. Frame
// thread only, after the state lock is released.

#include "engine/render/frame/frame_view.hpp"
#include "engine/render/pipelines/pass_pipelines.hpp"
#include "engine/render/state/gpu_pick_records.hpp"
#include "libs/varev/gfx.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tovel::runtime {

struct GpuPickingResources {
    int width = 0;
    int height = 0;
    sg_image color_image{};
    sg_image depth_image{};
    sg_view color_attachment{};
    sg_view depth_attachment{};
    sg_shader pick_shader{};
    sg_shader skinned_pick_shader{};
    GeometryPipelineSet pipelines{};
    // Set once RGBA32F cannot be rendered or the resources failed; never cleared.
    bool unavailable = false;
};

[[nodiscard]] GpuPickingResources& gpu_picking();

// Views, images, pipelines and shaders; the extent returns to 0. The
// unavailable mark stays.
void destroy_gpu_picking_resources();

// Draws the pick of `request` over the frame's items and queues its
// readback. Returns the identity list (entry n - 1 holds token n) when a
// readback was queued; nothing when picking is unavailable.
[[nodiscard]] std::optional<std::vector<GpuPickTarget>> draw_gpu_pick_pass(const FrameView& view,
                                                                           const GpuPickPassRequest& request);

} // namespace tovel::runtime
