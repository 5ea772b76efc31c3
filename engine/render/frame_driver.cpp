// One frame (varev_renderer_draw_to_pass): what runs before the state lock,
// what runs under it, and the passes after it is released.

#include "engine/assets/asset_residency_lifecycle.hpp"
#include "engine/assets/audio_frame_step.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/mesh_colliders.hpp"
#include "engine/assets/material_textures.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/render/frame_clock.hpp"
#include "engine/render/frame_pacing.hpp"
#include "engine/render/frame_view.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/review_markers.hpp"
#include "engine/render/renderer_globals.hpp"
#include "engine/render/renderer_gpu.hpp"
#include "engine/render/renderer_quality_state.hpp"
#include "engine/render/scene_pass.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/render/varev_renderer.hpp"
#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/view_state.hpp"
#include "engine/render/world_tick_stage.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace tovel::runtime {

namespace {

// The function-local static is built on the first call and kept for later frames, so pacing
// history carries over from one draw to the next.
FramePacing& frame_pacing() {
    static FramePacing pacing;
    return pacing;
}

// Steps 6 to 13 of the frame, under the state lock: the world tick, the view
// refresh and the copies the passes draw from.
FrameView prepare_frame_locked(RuntimeAppState& state, int width, int height, float dt) {
    // Stored before the tick and camera calls below, which receive only the state. The caller has
    // already raised both sizes to at least 1.
    state.viewport_width = width;
    state.viewport_height = height;
    // The filtered delta is kept in the state and reused for both the tick and the camera
    // transition, so the two advance by the same amount of time.
    state.frame_dt = world_tick_delta(dt);

    // Colliders: requests, then the world waits for its static mesh colliders
    // before physics bootstraps.
    run_mesh_collider_step_locked(state, collider_residency());
    run_mesh_residency_step_locked(state, mesh_residency(), renderer_frame_index);
    const bool world_active = world_active_locked(state);
    // Pending input forces a tick even when nothing in the world can move by itself, so a lone
    // input is not lost. A stopped simulation does not tick in either case.
    const bool tick = (world_active || state.simulation_input_pending) && !state.simulation_stopped;
    bool structure_changed = false;
    std::string scene_request;
    if (tick) {
        TimedScope timing("runtime-world-tick");
        WorldTickResult result = tick_world_locked(state, state.frame_dt);
        structure_changed = result.structure_changed;
        scene_request = std::move(result.scene_request);
    } else if (!state.simulation_playing || state.simulation_stopped) {
        // Edges are dropped here only when the simulation is not playing or is stopped, so a press
        // made then does not fire on resume. A playing but idle world skips this branch and keeps
        // them.
        clear_input_edges_locked(state);
    }

    sync_audio_output_locked(state, sound_residency(), audio_output(), active_camera_locked(state),
                             asset_audio_initialized());

    // Both flags are read after the tick, so a view_state_dirty raised while ticking is served in
    // this same frame.
    const bool view_motion = state.simulation_input_pending || state.view_state_dirty;
    const bool view_static = !world_active;
    // The full refresh covers input, a dirty view and a tick that changed the structure. An active
    // world with none of these takes the transform refresh below, and an idle one does neither.
    if ((tick && (structure_changed || view_motion)) || (!tick && view_motion)) {
        TimedScope timing("refresh-view-state");
        refresh_view_state_locked(state);
        state.view_state_dirty = false;
    } else if (!view_static) {
        TimedScope timing("refresh-runtime-transforms");
        refresh_runtime_transforms_locked(state);
    }
    // Cleared only now because the tick decision and the refresh decision above both read it.
    // Clearing it earlier would skip the refresh for that input.
    state.simulation_input_pending = false;

    // Must precede the active_camera_locked call that fills the view, or the passes would draw the
    // camera one step behind.
    advance_camera_transition_locked(state, state.frame_dt);

    // From here on, what the passes need is copied into the view, since they run after the state
    // lock is released and must not read the state.
    FrameView view;
    view.requested_global_illumination_mode = state.requested_global_illumination_mode;
    view.view_revision = state.view_revision;
    view.render_items = state.render_items;
    view.lights = state.light_items;
    view.camera = active_camera_locked(state);
    const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
    // An empty optional means the markers did not change, and the view then keeps its flag unset
    // so the callback is not called. The callback is copied along with the markers for use outside
    // the lock.
    if (auto markers = update_review_markers_locked(state, view.camera, now_ns)) {
        view.review_markers_changed = true;
        view.review_markers = std::move(*markers);
        view.on_review_comment_markers = state.callbacks.on_review_comment_markers;
    }
    view.world_settings = state.world.world_settings;
    // Resolved from the view's own copy, not from state.render_items, because
    // build_world_lit_vertices matches submissions to items by address.
    view.retained_submissions = resolve_retained_submissions(view.render_items);
    // A request with no registered callback is dropped here and does not wait for a later frame.
    if (!scene_request.empty() && state.callbacks.on_scene_request) {
        view.scene_request = std::move(scene_request);
        view.on_scene_request = state.callbacks.on_scene_request;
    }
    return view;
}

// Hands the frame's scene to surface global illumination and opens its frame.
void begin_global_illumination(const FrameView& view) {
    render::SurfaceGi& gi = surface_gi();
    const auto requested = static_cast<render::GlobalIlluminationMode>(view.requested_global_illumination_mode);
    // The mode is set only when it differs, so an unchanged request does not reach set_mode on
    // every frame.
    if (requested != gi.mode()) gi.set_mode(requested);
    if (gi.mode() != render::GlobalIlluminationMode::off && gi.stats().provider_available) {
        render::RenderScene scene;
        scene.scene_revision = view.view_revision;
        for (const RenderItem& item : view.render_items) {
            if (!item.mesh_geometry) continue;
            // Items without an asset id fall back to the content hash: asset id 0 with hash 77
            // gives geometry id 77. Instances must use this same id to find their geometry.
            const std::uint64_t geometry_id = item.mesh_asset_id.value != 0 ? item.mesh_asset_id.value : item.mesh_content_hash;
            // A mesh shared by several items is listed once, while each item still adds its own
            // instance. Three items with one mesh give one geometry and three instances.
            const bool known = std::any_of(scene.geometries.begin(), scene.geometries.end(),
                                           [&](const render::RenderGeometry& g) { return g.geometry_id == geometry_id; });
            if (!known) scene.geometries.push_back({geometry_id, item.mesh_content_hash, item.mesh_geometry, false});
            render::RenderInstance instance;
            instance.entity_id = item.entity_id.value;
            instance.geometry_id = geometry_id;
            instance.instance_key = item.mesh_content_hash;
            instance.transform = item_world_matrix(item);
            scene.instances.push_back(instance);
        }
        gi.sync_scene(scene);
    }
    // Runs even when the scene sync was skipped, so that it stays paired with the end_frame call
    // in the draw function.
    gi.begin_frame({renderer_frame_index, view.view_revision});
}

// Feeds the quality controller and publishes what changed.
void update_render_quality(double cpu_ms, float dt) {
    RenderQualityController& quality = render_quality_controller();
    // Read before record_frame, which may move the level; the comparison below depends on the old
    // value.
    const std::uint32_t old_level = quality.level();
    std::optional<double> interval;
    // A non-finite delta leaves the interval empty and a negative one counts as 0. A delta of
    // 0.016 s is recorded as 16 ms.
    if (std::isfinite(dt)) interval = std::max(static_cast<double>(dt) * 1000.0, 0.0);
    quality.record_frame(cpu_ms, std::nullopt, interval);
    RendererStatsSnapshot& stats = renderer_stats_snapshot();
    stats.smoothed_frame_ms = quality.smoothed_frame_ms();
    performance_trace_counter("rendering", "CPU render frame ms", cpu_ms);
    performance_trace_counter("rendering", "Scene resolution scale", quality.settings().scene_resolution_scale);
    if (quality.level() != old_level) {
        stats.quality_level = quality.level();
        stats.scene_scale = quality.settings().scene_resolution_scale;
        refresh_renderer_diagnostics();
        performance_trace_instant("rendering", "Adaptive quality changed", old_level, quality.level());
    } else if (renderer_frame_index % 60 == 0) {
        refresh_renderer_diagnostics();
    }
}

void publish_lighting(const WorldSettings& settings) {
    for (int i = 0; i < 3; ++i) current_ambient_color[i] = settings.ambient_color[i];
    current_ambient_occlusion_enabled = settings.ambient_occlusion_enabled;
    // Strength is held between 0 and 3, so a setting of 4.5 is published as 3.
    current_ambient_occlusion_strength = std::clamp(settings.ambient_occlusion_strength, 0.0f, 3.0f);
}

} // namespace

// Prepares a view under the state lock, then draws from that view alone. The quality controller is
// fed last, so a frame is planned with settings that earlier frames led to.
void varev_renderer_draw_to_pass(const sg_pass& pass, int width, int height, float dt) {
    const auto frame_start = std::chrono::steady_clock::now();
    PerformanceTraceScope frame_trace("frame", "Frame");
    TimedScope total("draw-frame-total");
    if (timing_logs_enabled()) frame_pacing().record(FramePacing::Clock::now(), world_tick_delta(dt), std::cout);

    // Advanced before anything else uses it: mesh residency, global illumination and the trace all
    // see the same index for this frame.
    renderer_frame_index += 1;
    renderer_time_seconds += renderer_clock_step(dt);
    // A zero or negative size becomes 1, so the plan and the passes are not given an empty target.
    const int drawable_width = std::max(width, 1);
    const int drawable_height = std::max(height, 1);

    FrameView view;
    {
        // The lock lives only for this block. Callbacks, global illumination and drawing below run
        // without it.
        TimedStateLock lock("draw-frame-state");
        view = prepare_frame_locked(renderer_state(), drawable_width, drawable_height, dt);
    }

    begin_global_illumination(view);
    performance_trace_set_frame(renderer_frame_index, view.view_revision, 0);
    performance_trace_counter("frame", "Display delta ms", static_cast<double>(dt) * 1000.0);
    performance_trace_counter("rendering", "Render items", static_cast<double>(view.render_items.size()));
    performance_trace_counter("assets", "Loading meshes",
                              static_cast<double>(std::count_if(view.render_items.begin(), view.render_items.end(),
                                                                [](const RenderItem& item) { return item.mesh_pending; })));
    if (view.review_markers_changed && view.on_review_comment_markers) view.on_review_comment_markers(view.review_markers);
    if (!view.scene_request.empty() && view.on_scene_request) view.on_scene_request(view.scene_request);

    publish_lighting(view.world_settings);
    current_frame_width = drawable_width;
    current_frame_height = drawable_height;
    // The first lit draw binds the material fallbacks; a refusal is retried next frame.
    ensure_material_texture_resources();
    const RendererGpu& gpu = renderer_gpu();
    // Without the lit pipeline the view keeps its empty geometry, and no vertices are built for a
    // stream that could not be drawn.
    if (gpu.world_lit[0].plain.id != 0) {
        view.dynamic_geometry =
            build_world_lit_vertices(view.render_items, view.retained_submissions, renderer_time_seconds);
    }
    RenderFramePlanInput plan_input;
    plan_input.width = static_cast<std::uint32_t>(drawable_width);
    plan_input.height = static_cast<std::uint32_t>(drawable_height);
    plan_input.ambient_occlusion = view.world_settings.ambient_occlusion_enabled;
    plan_input.shadows = view.world_settings.shadows_enabled;
    // Scaling needs both the display pipeline and its sampler, since the scaled scene has to be
    // drawn back to the target.
    plan_input.scaled_scene = gpu.scene_display_pipeline.id != 0 && gpu.scene_display_sampler.id != 0;
    const RenderFramePlan plan = build_render_frame_plan(plan_input, render_quality_controller().settings());
    const RenderPassPlan& scene_plan = plan.pass(RenderPassKind::scene);
    const ScenePassResult scene =
        draw_scene_pass(view, pass, drawable_width, drawable_height, static_cast<int>(scene_plan.width),
                        static_cast<int>(scene_plan.height));
    draw_display_pass(view, pass, scene);

    // Closed after both passes, and the statistics are read after that, so they cover this frame's
    // work.
    surface_gi().end_frame();
    const render::SurfaceGiStats gi = surface_gi().stats();
    RendererStatsSnapshot& stats = renderer_stats_snapshot();
    stats.global_illumination_mode = static_cast<std::uint8_t>(gi.mode);
    stats.global_illumination_provider_available = gi.provider_available;
    stats.hardware_ray_queries_active = gi.active;
    stats.global_illumination_resident_bytes = gi.resident_bytes;
    stats.global_illumination_encoded_commands = gi.encoded_commands;

    sg_commit();

    // Measured from before the state lock to after the commit, so time spent waiting for the lock
    // counts towards the quality decision.
    const double cpu_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_start).count();
    update_render_quality(cpu_ms, dt);
}

} // namespace tovel::runtime
