// One frame (varev_renderer_draw_to_pass): what runs before the state lock,
// what runs under it, and the passes after it is released.

#include "engine/assets/material_textures.hpp"
#include "engine/render/frame_clock.hpp"
#include "engine/render/frame_pacing.hpp"
#include "engine/render/frame_view.hpp"
#include "engine/render/renderer_globals.hpp"
#include "engine/render/scene_pass.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/render/varev_renderer.hpp"
#include "engine/render/view_state.hpp"
#include "engine/render/world_tick_stage.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <iostream>

namespace tovel::runtime {

namespace {

FramePacing& frame_pacing() {
    static FramePacing pacing;
    return pacing;
}

// Steps 6 to 13 of the frame, under the state lock: the world tick, the view
// refresh and the copies the passes draw from.
FrameView prepare_frame_locked(RuntimeAppState& state, int width, int height, float dt) {
    state.viewport_width = width;
    state.viewport_height = height;
    state.frame_dt = world_tick_delta(dt);

    const bool world_active = world_active_locked(state);
    const bool tick = (world_active || state.simulation_input_pending) && !state.simulation_stopped;
    bool structure_changed = false;
    std::string scene_request;
    if (tick) {
        TimedScope timing("runtime-world-tick");
        WorldTickResult result = tick_world_locked(state, state.frame_dt);
        structure_changed = result.structure_changed;
        scene_request = std::move(result.scene_request);
    } else if (!state.simulation_playing || state.simulation_stopped) {
        clear_input_edges_locked(state);
    }

    const bool view_motion = state.simulation_input_pending || state.view_state_dirty;
    const bool view_static = !world_active;
    if ((tick && (structure_changed || view_motion)) || (!tick && view_motion)) {
        TimedScope timing("refresh-view-state");
        refresh_view_state_locked(state);
        state.view_state_dirty = false;
    } else if (!view_static) {
        TimedScope timing("refresh-runtime-transforms");
        refresh_runtime_transforms_locked(state);
    }
    state.simulation_input_pending = false;

    FrameView view;
    view.render_items = state.render_items;
    view.lights = state.light_items;
    view.camera = active_camera_locked(state);
    view.world_settings = state.world.world_settings;
    if (!scene_request.empty() && state.on_scene_request) {
        view.scene_request = std::move(scene_request);
        view.on_scene_request = state.on_scene_request;
    }
    return view;
}

void publish_lighting(const WorldSettings& settings) {
    for (int i = 0; i < 3; ++i) current_ambient_color[i] = settings.ambient_color[i];
    current_ambient_occlusion_enabled = settings.ambient_occlusion_enabled;
    current_ambient_occlusion_strength = std::clamp(settings.ambient_occlusion_strength, 0.0f, 3.0f);
}

} // namespace

void varev_renderer_draw_to_pass(const sg_pass& pass, int width, int height, float dt) {
    PerformanceTraceScope frame_trace("frame", "Frame");
    TimedScope total("draw-frame-total");
    if (timing_logs_enabled()) frame_pacing().record(FramePacing::Clock::now(), world_tick_delta(dt), std::cout);

    renderer_frame_index += 1;
    renderer_time_seconds += renderer_clock_step(dt);
    const int drawable_width = std::max(width, 1);
    const int drawable_height = std::max(height, 1);

    FrameView view;
    {
        TimedStateLock lock("draw-frame-state");
        view = prepare_frame_locked(renderer_state(), drawable_width, drawable_height, dt);
    }

    performance_trace_set_frame(renderer_frame_index, 0, 0);
    performance_trace_counter("frame", "Display delta ms", static_cast<double>(dt) * 1000.0);
    performance_trace_counter("rendering", "Render items", static_cast<double>(view.render_items.size()));
    if (view.review_markers_changed && view.on_review_comment_markers) view.on_review_comment_markers(view.review_markers);
    if (!view.scene_request.empty() && view.on_scene_request) view.on_scene_request(view.scene_request);

    publish_lighting(view.world_settings);
    current_frame_width = drawable_width;
    current_frame_height = drawable_height;
    // The first lit draw binds the material fallbacks; a refusal is retried next frame.
    ensure_material_texture_resources();
    const ScenePassResult scene = draw_scene_pass(view, pass, drawable_width, drawable_height, drawable_width, drawable_height);
    draw_display_pass(view, pass, scene);

    sg_commit();
}

} // namespace tovel::runtime
