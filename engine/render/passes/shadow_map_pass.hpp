#pragma once

// The shadow map pass: each frame the shadow frame is fitted and published
// for the lit shader; the depth of the scene seen from the shadow light is
// rendered into the map only when the frame's signature changed (or a
// GPU-skinned item moves). Frame thread only, after the state lock is
// released; between ambient occlusion and the scene pass.

#include "engine/render/frame/frame_view.hpp"
#include "engine/render/frame/render_quality.hpp"
#include "engine/render/passes/shadow_frame.hpp"
#include "libs/varev/gfx.h"

#include <cstdint>

namespace tovel::runtime {

struct ShadowMapTargets {
    int size = 0;
    sg_image color_image{};
    sg_image depth_image{};
    sg_view color_attachment{};
    sg_view depth_attachment{};
    sg_view color_texture{};
};

struct ShadowMapState {
    ShadowFrame frame;          // current_shadow_frame
    bool fresh = false;         // published this frame, cleared after the scene pass
    bool content_valid = false; // the map holds the depth of `signature`
    std::uint64_t signature = 0;
    std::uint64_t render_count = 0; // maps drawn since start-up
};

[[nodiscard]] ShadowMapTargets& shadow_map_targets();
[[nodiscard]] ShadowMapState& shadow_map_state();

// Side of the map for a plan entry: clamped to [256, 4096].
[[nodiscard]] int shadow_map_side(int plan_size);

// Views before images; the size returns to 0 and the content is invalid.
void destroy_shadow_map_targets();

// Fits and publishes the frame, and renders the map when it must.
void run_shadow_map_pass(const FrameView& view, const RenderPassPlan& plan, float aspect);

// The frame the lit draws of this frame shade with, or null.
[[nodiscard]] const ShadowFrame* fresh_shadow_frame();
// The map's texture while a fresh frame's content is valid, else the fallback.
[[nodiscard]] sg_view current_shadow_map_view();
// After the scene pass: later draws of the frame see no shadow frame.
void end_shadow_frame();

void create_shadow_map_pipelines();
void destroy_shadow_map_pipelines();

} // namespace tovel::runtime
