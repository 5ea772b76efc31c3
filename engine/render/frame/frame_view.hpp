#pragma once

// What the passes of one frame draw from: copies taken out of the state
// before the state lock is released, so the passes run without it.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/render/geometry/dynamic_geometry.hpp"
#include "engine/render/geometry/retained_mesh_draws.hpp"
#include "engine/render/state/gpu_pick_records.hpp"
#include "engine/render/overlays/transform_gizmo_drawing.hpp"
#include "engine/render/state/interaction_state.hpp"
#include "engine/render/state/render_records.hpp"
#include "engine/render/state/renderer_callbacks.hpp"
#include "engine/render/state/runtime_resource_residency.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovel::runtime {

// Another user's selection: their selected paths and their colour.
struct RemoteSelection {
    std::vector<std::string> paths;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
};

struct FrameView {
    FrameView() = default;
    // Submissions point into render_items: moving keeps them valid, copying would not.
    FrameView(const FrameView&) = delete;
    FrameView& operator=(const FrameView&) = delete;
    FrameView(FrameView&&) = default;

    RuntimeResourceTotals resource_totals; // after this frame's residency step
    FrameView& operator=(FrameView&&) = default;

    std::uint8_t requested_global_illumination_mode = 0;
    // The picture goes on by itself: the next frame follows without a change.
    bool continues = false;
    std::uint64_t view_revision = 0;
    std::uint64_t world_tick = 0;
    std::vector<RenderItem> render_items;
    // The last render item is the drop preview: drawn with the scene, never
    // into the pick target, where it would hide the surface it rests on.
    bool drop_preview_item = false;
    std::vector<LightItem> lights;
    // Point into render_items: resolved after the items are copied, never
    // resized afterwards.
    std::vector<RetainedMeshDrawSubmission> retained_submissions;
    // Built after the state lock is released, also pointing into render_items.
    DynamicWorldLitGeometry dynamic_geometry;
    CameraView camera;
    WorldSettings world_settings;
    // Tool-mode inputs of the masks, copied from the interaction state.
    bool tool_mode = false;
    bool box_selection_active = false;
    std::array<float, 2> box_select_start{0.0f, 0.0f}; // pixels, y down
    std::array<float, 2> box_select_current{0.0f, 0.0f};
    int view_gizmo_hover_element = -1; // 0-5 axis ends, 6 the centre
    bool touch_input = false;
    std::vector<StableEntityId> selected_entity_ids;
    std::vector<std::string> selected_paths;
    bool drop_target_is_entity = false;
    StableEntityId drop_target_entity{};
    std::string drop_target_path;
    // Overlay inputs (host switches and interaction state).
    bool editing_enabled = false;
    // Tool mode with editing on and a gizmo target: the transform gizmo to draw.
    std::optional<TransformGizmoView> transform_gizmo;
    bool viewport_grid = false;
    bool rigid_body_debug = false;
    std::vector<std::string> rigid_body_debug_paths;
    bool debug_overlay = false;
    bool awaiting_first_scene = false;
    bool ui_screen_items = false; // the runtime UI has screen items (ui_screen_item_cache)
    bool free_camera_enabled = false;
    std::string status_kind;
    std::string status_text;
    std::uint64_t scene_revision = 0; // 0 while no scene is loaded
    std::vector<CameraItem> cameras;
    std::vector<RemoteSelection> remote_selections;
    // The pick request taken this frame (tool mode, none in flight).
    std::optional<GpuPickPassRequest> pick_request;
    // The whole request behind pick_request, filed in flight after the pass.
    std::optional<GpuPickRequest> interaction_pick_request;
    // Host notifications of the frame, each with a copy of its callback.
    bool review_markers_changed = false;
    std::string review_markers;
    ReviewCommentMarkersCallback on_review_comment_markers;
    std::string scene_request;
    SceneRequestCallback on_scene_request;
};

} // namespace tovel::runtime
