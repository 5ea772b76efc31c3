#pragma once

// The renderer's own values outside the state: the pixel formats chosen at
// start-up, the frame counters and the values the frame publishes for the
// passes. One record, owned by the renderer and reached through
// renderer_frame_state(). Only the frame thread (start-up, frames, shutdown)
// writes it; the passes and tests read it there.

#include "engine/core/artifacts/runtime_capabilities.hpp"
#include "libs/varev/gfx.h"

#include <array>
#include <cstdint>

namespace tovel::runtime {

// What start-up chose for the device; these defaults hold before start-up
// and again after shutdown.
struct RendererFormats {
    sg_pixel_format framebuffer_color = SG_PIXELFORMAT_BGRA8;
    sg_pixel_format framebuffer_depth = SG_PIXELFORMAT_DEPTH_STENCIL;
    int framebuffer_sample_count = 1;
    sg_pixel_format scene_color = SG_PIXELFORMAT_RGBA16F;
    sg_pixel_format shadow_color = SG_PIXELFORMAT_R32F;
    // Unset until start-up picks RGBA16F, or RGBA8 where the device cannot
    // render into RGBA16F; shutdown puts it back to unset.
    sg_pixel_format ambient_occlusion_color = SG_PIXELFORMAT_DEFAULT;
    TextureRuntimeCapabilities textures{};
};

// Lighting values the frame publishes for the lit shaders.
struct FrameLighting {
    std::array<float, 3> ambient_color{0.16f, 0.16f, 0.16f};
    // Set by the occlusion pass when it drew this frame's occlusion texture.
    bool ambient_occlusion_available = false;
    bool ambient_occlusion_enabled = false;
    float ambient_occlusion_strength = 1.65f;
};

struct RendererFrameState {
    std::uint64_t frame_index = 0;
    float time_seconds = 0.0f;
    RendererFormats formats;
    FrameLighting lighting;
    // While set, the immediate-mode emitter gives every vertex the colour
    // (value, value, value, 1): the selection and drop-hover masks.
    bool rendering_selection_mask = false;
    float selection_mask_value = 1.0f;
    // The pixel grid the lit draws of the scene pass rasterise into (the
    // scaled scene target, or the drawable when drawing into the host's pass).
    int lit_target_width = 1;
    int lit_target_height = 1;
    // The drawable extent of the frame being drawn (each at least 1).
    int frame_width = 1;
    int frame_height = 1;
};

[[nodiscard]] RendererFrameState& renderer_frame_state();

} // namespace tovel::runtime
