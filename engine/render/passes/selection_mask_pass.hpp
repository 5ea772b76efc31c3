#pragma once

// The selection and drop-hover masks: in tool mode the selected (or
// drop-hovered) objects are drawn white over transparent black into an
// offscreen mask with depth, so an object hides its own back; the display
// pass then composites an outline around the selection and a translucent
// fill with a bright rim over the drop target. Frame thread only, after the
// state lock is released.

#include "engine/render/state/selection_rule.hpp"
#include "engine/render/frame/frame_view.hpp"
#include "engine/render/pipelines/pass_pipelines.hpp"
#include "libs/varev/gfx.h"
#include "libs/varev/gl.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tovel::runtime {

struct SelectionOutlineResources {
    int width = 0;
    int height = 0;
    std::uint64_t idle_frames = 0;
    sg_image color_image{};
    sg_image depth_image{};
    sg_view color_attachment{};
    sg_view depth_attachment{};
    sg_view color_texture{};
    sg_sampler mask_sampler{};
    sg_shader outline_shader{};
    sg_pipeline outline_pipeline{};
    sg_shader fill_shader{};
    sg_pipeline fill_pipeline{};
    sgl_pipeline mask_pipeline{};
    sgl_context context{};
    // Where the last mask pass can have drawn, widened by the composite's
    // reach: x, y, width, height from the top left. Empty: anywhere.
    std::optional<std::array<int, 4>> drawn_area;
};

[[nodiscard]] SelectionOutlineResources& selection_outline();
[[nodiscard]] SelectionOutlineResources& drop_hover_overlay();

// Targets only (views before images); zeroes the extent and the idle count.
void destroy_selection_overlay_targets(SelectionOutlineResources& record);
// Targets, sampler, shaders, pipelines and the varev_gl objects.
void destroy_selection_overlay_resources(SelectionOutlineResources& record);


struct MaskPassFlags {
    bool selection = false;
    bool drop_hover = false;
};

// Runs the two mask passes when the frame asks for them (tool mode, no box
// drag, a non-empty selection or drop target); a pass that runs sets its
// flag even when its targets could not be made.
[[nodiscard]] MaskPassFlags draw_mask_passes(const FrameView& view, int width, int height);

// Inside the open display pass: the drop-hover fill, then the selection outline.
void draw_mask_composites(const MaskPassFlags& flags);

// After the composites, every frame: a mask not drawn for 121 frames in a
// row releases its targets.
void release_idle_mask_targets(const MaskPassFlags& flags);

// The retained-mesh mask pipelines of start-up (pick fragment stage, token 1).
void create_retained_mask_pipelines();
void destroy_retained_mask_pipelines();

} // namespace tovel::runtime
