#pragma once

// The scene pass: every render item through the world-lit shader, in the
// four surface passes (opaque, decal layers cutout then blend, transparent),
// into the offscreen scene target or, without it, into the host's pass.
// Frame thread only, after the state lock is released.

#include "engine/render/frame/frame_view.hpp"
#include "engine/render/passes/selection_mask_pass.hpp"
#include "engine/render/pipelines/world_lit_uniforms.hpp"
#include "libs/varev/gfx.h"

#include <optional>
#include <span>
#include <vector>

namespace tovel::runtime {

// The lit draws draw nothing unless the opaque pipeline and the shadow and
// occlusion fallbacks with their samplers exist.
[[nodiscard]] bool world_lit_resources_ready();
// Camera uniforms' frame inputs from the lighting values the frame published.
[[nodiscard]] WorldLitFrameInputs current_world_lit_frame_inputs();
// An item drawn from the shared primitive buffers: no mesh data, not a
// loading placeholder, not a mesh item.
[[nodiscard]] bool is_primitive_shape(const RenderItem& item);
// Depth of the item's position along the camera's (unnormalised) forward axis.
[[nodiscard]] float camera_forward_depth(const RenderItem& item, const CameraView& camera);

// Projection and model-view of the current varev_gl context for `camera`.
void load_varev_gl_camera(const CameraView& camera, float aspect);

enum class BaseColorFallback { white, loading_gray, transparent };
// What the base-colour slot shows while its texture is not resident. No
// texture: white, so the base colour alone decides; a set texture: the
// transparent texture for cutout items (alpha mode 1); loading grey until its
// average colour is known, then white, which the average tints.
[[nodiscard]] BaseColorFallback base_color_fallback(bool texture_set, std::uint32_t alpha_mode, bool average_known);

// Fills texture slots 2-6 and 8-14 and their samplers for `item` (null: every
// slot gets its fallback); the base colour's fallback is base_color_fallback.
void bind_material_textures(sg_bindings& bindings, const RenderItem* item);

// A built-in shape's lit draw: its vertices, the shadow map and occlusion
// views given (with their samplers) and the item's material textures.
[[nodiscard]] sg_bindings primitive_item_bindings(sg_buffer vertices, const RenderItem& item, sg_view shadow_map,
                                                  sg_view ambient_occlusion);

// The items of `items` drawn in `pass` (and layer, when given) in draw order:
// back to front by depth along the camera's forward axis for the transparent
// pass; otherwise non-decals first, then decals by ascending order. Stable.
[[nodiscard]] std::vector<const RenderItem*> primitive_items_for_pass(std::span<const RenderItem> items,
                                                                      const CameraView& camera, RenderSurfacePass pass,
                                                                      std::optional<std::int32_t> layer);

// Ascending distinct decal orders of the decal primitive items.
[[nodiscard]] std::vector<std::int32_t> decal_layers(std::span<const RenderItem> items);

void draw_retained_primitive_items(std::span<const RenderItem> items, std::span<const LightItem> lights,
                                   const CameraView& camera, float aspect, RenderSurfacePass pass,
                                   std::optional<std::int32_t> layer);

struct ScenePassResult {
    bool offscreen = false; // false: the host's pass is still open
};

// Clears to the background colour, draws the four surface passes and ends
// the pass when it was offscreen.
ScenePassResult draw_scene_pass(const FrameView& view, const sg_pass& host_pass, int width, int height,
                                int scene_width, int scene_height);

// Composites the scene target into the host's pass (exposure, tone map,
// gamma), or continues inside the host pass the scene pass left open; lays
// the masks drawn this frame over it, releases idle mask targets and ends
// the pass.
void draw_display_pass(const FrameView& view, const sg_pass& host_pass, const ScenePassResult& scene,
                       const MaskPassFlags& masks = {});

} // namespace tovel::runtime
