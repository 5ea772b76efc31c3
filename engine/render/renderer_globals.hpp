#pragma once

// Process-wide renderer values outside the state: the frame counters and the
// pixel formats chosen at start-up. Written by the frame thread (start-up,
// frames, shutdown); read by the passes and by tests.

#include "engine/core/artifacts/runtime_capabilities.hpp"
#include "libs/varev/gfx.h"

#include <cstdint>

namespace tovel::runtime {

extern std::uint64_t renderer_frame_index;
extern float renderer_time_seconds;

// Values before start-up and after shutdown: BGRA8, DEPTH_STENCIL, 1,
// RGBA16F, R32F, 0 (the occlusion format code: 0 RGBA16F, 1 RGBA8).
extern sg_pixel_format framebuffer_color_format;
extern sg_pixel_format framebuffer_depth_format;
extern int framebuffer_sample_count;
extern sg_pixel_format scene_color_format;
extern sg_pixel_format shadow_color_format;
extern int ambient_occlusion_color_format;
extern TextureRuntimeCapabilities runtime_texture_capabilities;

// Lighting values the frame publishes for the lit shaders.
extern float current_ambient_color[3];
extern bool current_ambient_occlusion_enabled;
extern float current_ambient_occlusion_strength;
// While set, the immediate-mode emitter gives every vertex the colour
// (value, value, value, 1): the selection and drop-hover masks.
extern bool rendering_selection_mask;
extern float selection_mask_value;
// The pixel grid the lit draws of the scene pass rasterise into (the scaled
// scene target, or the drawable when drawing into the host's pass).
extern int current_lit_target_width;
extern int current_lit_target_height;
// The drawable extent of the frame being drawn (each at least 1).
extern int current_frame_width;
extern int current_frame_height;

} // namespace tovel::runtime
