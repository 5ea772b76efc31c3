// One frame (varev_renderer_draw_to_pass): what runs before the state lock,
// what runs under it, and the passes after it is released.

#include "engine/assets/asset_residency_lifecycle.hpp"
#include "engine/assets/audio_frame_step.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/mesh_colliders.hpp"
#include "engine/assets/resource_pins.hpp"
#include "engine/assets/texture_demand.hpp"
#include "engine/assets/texture_uploads.hpp"
#include "engine/assets/material_textures.hpp"
#include "engine/interaction/drop_preview.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/gizmo_math.hpp"
#include "engine/interaction/gizmo_targets.hpp"
#include "engine/interaction/gpu_picking.hpp"
#include "engine/render/passes/ambient_occlusion_pass.hpp"
#include "engine/render/passes/bloom_pass.hpp"
#include "engine/render/frame/frame_clock.hpp"
#include "engine/render/gi/surface_gi_scene.hpp"
#include "engine/render/frame/frame_pacing.hpp"
#include "engine/render/font/font_text_batches.hpp"
#include "engine/render/frame/frame_view.hpp"
#include "engine/render/passes/gpu_pick_pass.hpp"
#include "engine/render/pick/gpu_pick_backend.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/overlays/review_markers.hpp"
#include "engine/render/ui/runtime_ui_drawing.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/frame/renderer_quality_state.hpp"
#include "engine/render/frame/resource_residency_step.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/passes/shadow_map_pass.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/render/varev_renderer.hpp"
#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/view_state.hpp"
#include "engine/render/frame/frame_continuation.hpp"
#include "engine/render/frame/view_refresh.hpp"
#include "engine/render/overlays/screen_overlays.hpp"
#include "engine/render/state/frame_demand.hpp"
#include "engine/render/frame/world_tick_stage.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>

namespace tovel::runtime {

namespace {

// A function-local static, so one pacing window lives on from frame to frame. It is fed only while
// timing logs are on.
FramePacing& frame_pacing() {
    static FramePacing pacing;
    return pacing;
}

// Texture sizes for this frame: pressure downgrades, the decay of unseen
// demand, then the demand of the items on screen (a quarter of them a frame).
void update_texture_demand_locked(RuntimeAppState& state, const CameraView& camera, int width, int height) {
    TextureResidency& textures = texture_residency();
    // The index was already raised for this frame by varev_renderer_draw_to_pass, so the aging and
    // the quarter chosen below belong to the frame being drawn.
    const std::uint64_t frame = renderer_frame_state().frame_index;
    // The GPU total of the last finished residency frame (all cached content).
    downgrade_textures_under_pressure_locked(state, textures, state.resource_residency.totals().gpu_bytes, frame);
    decay_texture_demand_locked(state, textures, frame);
    for (const RenderItem& item : state.render_items) {
        // The low two bits of the frame index pick which ids are looked at: frame 6 has 6 & 3 = 2
        // and takes ids 2, 6, 10 and so on. Each id comes round every fourth frame, and items that
        // share an id are handled together.
        if ((frame & 3u) != (item.entity_id.value & 3u)) continue;
        // An item without a screen rectangle keeps an empty extent and is still passed on, so the
        // demand update sees that it has none instead of not hearing of it.
        std::optional<ItemScreenExtent> extent;
        if (const auto rect = item_screen_rect(item, camera, width, height)) {
            extent = ItemScreenExtent{rect->min_x, rect->min_y, rect->max_x, rect->max_y};
        }
        update_item_texture_demand_locked(state, textures, item, extent, width, height, frame);
    }
    note_first_textured_geometry_locked(state, textures, mesh_residency(), textures.first_textured_geometry_at,
                                        std::chrono::steady_clock::now(), textures.log());
}

// The masks', overlays' and pick pass's inputs from the interaction state.
void copy_interaction_inputs_locked(RuntimeAppState& state, FrameView& view) {
    const InteractionState& interaction = state.interaction;
    view.selected_entity_ids = interaction.selected_entity_ids;
    // Only the primary selection contributes a path, while the ids above carry the whole
    // selection. An empty primary path leaves the list empty.
    if (!interaction.primary_selection_path.empty()) view.selected_paths = {interaction.primary_selection_path};
    view.box_selection_active = interaction.box_select_active;
    view.box_select_start = interaction.box_select_start;
    view.box_select_current = interaction.box_select_current;
    view.editing_enabled = interaction.editing_enabled;
    if (state.tool_mode && interaction.editing_enabled) {
        if (auto target = selected_gizmo_target_locked(state)) {
            TransformGizmoView gizmo;
            gizmo.target = std::move(*target);
            gizmo.tool = interaction.transform_tool;
            gizmo.local_space = interaction.transform_space == VarevTransformSpace::local;
            gizmo.drag_active = interaction.gizmo_drag_active;
            // During a drag the dragged axis stays highlighted even when the pointer passes over
            // another one; the hover axis counts only between drags.
            gizmo.highlighted = interaction.gizmo_drag_active ? interaction.gizmo_drag_axis : interaction.gizmo_hover_axis;
            gizmo.snapping = snapping_in_effect(interaction.snap_settings.enabled, interaction.pointer_modifiers);
            view.transform_gizmo = std::move(gizmo);
        }
    }
    view.viewport_grid = interaction.show_viewport_grid;
    view.rigid_body_debug = interaction.show_rigid_body_shapes;
    view.rigid_body_debug_paths.assign(interaction.rigid_body_debug_paths.begin(), interaction.rigid_body_debug_paths.end());
    for (const RemoteSelectionGroup& group : interaction.remote_selection_groups) {
        view.remote_selections.push_back({group.entity_paths, group.color});
    }
    if (const auto& highlight = interaction.drop.highlight) {
        // Id 0 means that the highlighted drop target is not an entity. The id and path are copied
        // in both cases, so readers must check the flag first.
        view.drop_target_is_entity = highlight->entity_id.value != 0;
        view.drop_target_entity = highlight->entity_id;
        view.drop_target_path = highlight->entity_path;
    }
    // Taking the request out of the state hands it to this frame alone. It is kept in two forms:
    // the plain fields that the pick pass draws with, and the whole request, which is filed as in
    // flight once the pass has queued its readback.
    if (auto request = take_pending_pick_request_locked(state)) {
        GpuPickPassRequest pass;
        pass.request_id = request->request_id;
        pass.region = request->kind == GpuPickKind::box;
        pass.camera = request->camera;
        pass.target_width = request->framebuffer_size[0];
        pass.target_height = request->framebuffer_size[1];
        pass.pick_x = request->rect_origin[0];
        pass.pick_y = request->rect_origin[1];
        pass.region_width = request->rect_size[0];
        pass.region_height = request->rect_size[1];
        pass.excluded_entities = request->excluded_entities;
        view.pick_request = std::move(pass);
        // Moved last, because the fields above are read from the request until here.
        view.interaction_pick_request = std::move(request);
    }
}

// Steady clock time in nanoseconds. Filing a pick and resolving its readback both use it, so their
// times can be compared and a change of the wall clock cannot disturb them.
std::int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Before the state lock is taken: finished pick readbacks are resolved.
void resolve_finished_picks() {
    // Runs every frame, also when nothing has finished: the interaction code then gets an empty
    // list and the current time. A failed readback is passed on with its ok flag rather than
    // dropped here.
    std::vector<VarevGpuPickReadback> finished;
    poll_varev_gpu_pick_readbacks(finished);
    std::vector<PickReadback> readbacks;
    readbacks.reserve(finished.size());
    for (VarevGpuPickReadback& readback : finished) {
        readbacks.push_back({readback.request_id, std::move(readback.pixels), readback.ok});
    }
    process_gpu_pick_readbacks(std::move(readbacks), monotonic_ns());
}

// Under the state lock: the world tick, the view refresh and the copies the
// passes draw from.
FrameView prepare_frame_locked(RuntimeAppState& state, int width, int height, float dt) {
    state.viewport_width = width;
    state.viewport_height = height;
    // Only a non-finite dt is replaced, by 0. A long one passes unclamped: 0.25 s ticks the world
    // by 0.25 s, while the renderer clock advances by 0.1 s in the same frame.
    state.frame_dt = world_tick_delta(dt);

    // Colliders: requests, then the world waits for its static mesh colliders
    // before physics bootstraps.
    run_mesh_collider_step_locked(state, collider_residency());
    const std::uint64_t frame = renderer_frame_state().frame_index;
    run_mesh_residency_step_locked(state, mesh_residency(), frame);
    run_texture_residency_step_locked(state, texture_residency(), frame);
    const bool world_active = world_active_locked(state);
    // Pending input earns a tick even when the world is not active, but a stopped simulation does
    // not tick at all.
    const bool tick = (world_active || state.simulation_input_pending) && !state.simulation_stopped;
    bool structure_changed = false;
    std::string scene_request;
    if (tick) {
        TimedScope timing("runtime-world-tick");
        WorldTickResult result = tick_world_locked(state, state.frame_dt);
        structure_changed = result.structure_changed;
        scene_request = std::move(result.scene_request);
    } else if (!state.simulation_playing || state.simulation_stopped) {
        // Without a tick the input edges have no reader, so they are cleared when the simulation
        // is stopped or not playing. If it is playing and merely skipped this tick, they are kept
        // for the next one.
        clear_input_edges_locked(state);
    }

    request_scene_sounds_when_ready_locked(state, sound_residency(), state.world.static_mesh_colliders_ready());
    sync_audio_output_locked(state, sound_residency(), audio_output(), active_camera_locked(state),
                             asset_audio_initialized());

    const bool view_motion = view_motion_locked(state);
    const bool view_static = view_static_locked(state, world_active);
    // structure_changed can only be true after a tick, so this comes down to view motion or a
    // changed structure. Either one needs the full view refresh.
    if ((tick && (structure_changed || view_motion)) || (!tick && view_motion)) {
        TimedScope timing("refresh-view-state");
        if (tick) {
            refresh_view_state_locked(state);
            // The full refresh has just covered whatever marked the view dirty, so the flag is
            // cleared here; the branch without a tick leaves the flag to the function it calls.
            state.view_state_dirty = false;
        } else {
            refresh_view_for_frame_locked(state);
        }
    } else if (!view_static) {
        TimedScope timing("refresh-runtime-transforms");
        // The middle case: neither a full refresh is due nor is the view static, so only the
        // transforms are brought up to date. A static view skips both kinds of refresh.
        refresh_runtime_transforms_locked(state);
    }
    // Cleared whether or not a tick ran, so input that arrives while stopped does not pile up. It
    // must stay after the tick decision, which reads it, and before frame_continues_locked, which
    // would otherwise ask for another frame on account of input already handled.
    state.simulation_input_pending = false;
    update_drop_preview_lifetime_locked(state);

    // The transition advances before view.camera is read below, so the frame is drawn, and its
    // texture demand measured, from the moved camera.
    advance_camera_transition_locked(state, state.frame_dt);
    refresh_ui_screen_items_locked(state);
    // With the free camera on in tool mode the text batches are not rebuilt.
    if (!(state.tool_mode && state.free_camera_enabled)) {
        rebuild_font_text_batches_locked(state.world, state.callbacks.fetch_cooked_font, state.workspace,
                                         ui_screen_item_cache(), state.viewport_width, state.viewport_height);
    }

    FrameView view;
    view.requested_global_illumination_mode = state.requested_global_illumination_mode;
    view.tool_mode = state.tool_mode;
    copy_interaction_inputs_locked(state, view);
    view.free_camera_enabled = state.free_camera_enabled;
    view.touch_input = state.touch_input;
    view.ui_screen_items = !ui_screen_item_cache().empty();
    view.debug_overlay = state.debug_overlay;
    view.status_kind = state.status_kind;
    view.status_text = state.status_text;
    view.scene_revision = state.applied_revision;
    view.cameras = state.camera_items;
    view.view_revision = state.view_revision;
    view.world_tick = state.world.tick_count;
    view.render_items = state.render_items;
    // The preview has to be the last item, because drop_preview_item only says that it is there
    // and its position tells which one it is. It must also be added before the submissions are
    // resolved: a later push_back could reallocate the vector and leave their item pointers
    // dangling.
    if (const auto& preview = state.interaction.drop.preview) {
        view.render_items.push_back(preview->item);
        view.drop_preview_item = true;
    }
    view.lights = state.light_items;
    view.camera = active_camera_locked(state);
    const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
    if (auto markers = update_review_markers_locked(state, view.camera, now_ns)) {
        view.review_markers_changed = true;
        view.review_markers = std::move(*markers);
        view.on_review_comment_markers = state.callbacks.on_review_comment_markers;
    }
    view.world_settings = state.world.world_settings;
    // Sizes are settled before the residency step below. The pressure check inside therefore works
    // with the totals of the previous step, while view.resource_totals is read after the new one.
    update_texture_demand_locked(state, view.camera, width, height);
    ResourceResidencyInputs residency_inputs{resident_texture_bytes(), &mesh_residency(), &sound_residency(),
                                             &retained_mesh_buffers(), &decode_worker_pool(), {}};
    residency_inputs.pins = frame_resource_pins_locked(
        state, {&material_residency(), &mesh_residency(), &texture_residency(), &sound_residency(), &decode_worker_pool(),
                &audio_output()});
    run_resource_residency_step_locked(state, material_residency(), texture_residency(), residency_inputs,
                                       frame, kRendererResourceBudget);
    view.resource_totals = state.resource_residency.totals();
    view.retained_submissions = resolve_retained_submissions(view.render_items);
    // Asked last, because the placeholder check compares the copied items with the resolved
    // submissions; before that, resident meshes would look as if they were still loading.
    view.continues = frame_continues_locked(state, view, tick);
    // A scene request from the tick is only stored here. The host callback is copied along with it
    // and called once the lock is released; without a callback the request is dropped.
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
    // The mode is set only when it differs from the current one, and the provider check below then
    // reads the statistics that belong to the new mode.
    if (requested != gi.mode()) gi.set_mode(requested);
    if (gi.mode() != render::GlobalIlluminationMode::off && gi.stats().provider_available) {
        gi.sync_scene(surface_gi_scene_for_items(view.render_items, view.view_revision));
    }
    // Opened even when the mode is off or no provider is available, and matched by end_frame after
    // the passes. Only the scene sync depends on those conditions.
    gi.begin_frame({renderer_frame_state().frame_index, view.view_revision});
}

// Feeds the quality controller and publishes what changed.
void update_render_quality(double cpu_ms, float dt) {
    RenderQualityController& quality = render_quality_controller();
    const std::uint32_t old_level = quality.level();
    std::optional<double> interval;
    // A non-finite dt gives no interval at all, so it does not count as an instant frame. A
    // negative one becomes 0, and 0.016 s is recorded as 16 ms.
    if (std::isfinite(dt)) interval = std::max(static_cast<double>(dt) * 1000.0, 0.0);
    quality.record_frame(cpu_ms, std::nullopt, interval);
    RendererStatsSnapshot& stats = renderer_stats_snapshot();
    stats.smoothed_frame_ms = quality.smoothed_frame_ms();
    performance_trace_counter("rendering", "CPU render frame ms", cpu_ms);
    performance_trace_counter("rendering", "Scene resolution scale", quality.settings().scene_resolution_scale);
    // A level change is published at once. Otherwise the diagnostics are refreshed on every 60th
    // frame index, which keeps the smoothed time current without doing the work each frame.
    if (quality.level() != old_level) {
        stats.quality_level = quality.level();
        stats.scene_scale = quality.settings().scene_resolution_scale;
        refresh_renderer_diagnostics();
        performance_trace_instant("rendering", "Adaptive quality changed", old_level, quality.level());
    } else if (renderer_frame_state().frame_index % 60 == 0) {
        refresh_renderer_diagnostics();
    }
}

void publish_lighting(const WorldSettings& settings) {
    FrameLighting& lighting = renderer_frame_state().lighting;
    for (int i = 0; i < 3; ++i) lighting.ambient_color[i] = settings.ambient_color[i];
    lighting.ambient_occlusion_enabled = settings.ambient_occlusion_enabled;
    // The strength is limited to 0 to 3, so a scene value of 3.5 is used as 3.
    lighting.ambient_occlusion_strength = std::clamp(settings.ambient_occlusion_strength, 0.0f, 3.0f);
}

} // namespace

// Control runs in three stages: finished picks are resolved, the view is prepared under the state
// lock, and the passes then draw from that view without it. The lock is taken once more, briefly,
// when a pick was queued.
void varev_renderer_draw_to_pass(const sg_pass& pass, int width, int height, float dt) {
    const auto frame_start = std::chrono::steady_clock::now();
    PerformanceTraceScope frame_trace("frame", "Frame");
    TimedScope total("draw-frame-total");
    if (timing_logs_enabled()) frame_pacing().record(FramePacing::Clock::now(), world_tick_delta(dt), std::cout);

    RendererFrameState& frame = renderer_frame_state();
    // A size of zero or less is raised to 1, which keeps the aspect division below and the target
    // sizes valid.
    const int drawable_width = std::max(width, 1);
    const int drawable_height = std::max(height, 1);
    // Changes from here on ask for the next frame; this one reads the state
    // as it stands.
    begin_frame_demand(frame.frame_width != drawable_width || frame.frame_height != drawable_height);
    frame.frame_index += 1;
    // Each step is at most 0.1 s, so after a pause of 5 s the animations that use this clock move
    // on by 0.1 s instead of jumping.
    frame.time_seconds += renderer_clock_step(dt);

    // Done before the lock block, so whatever the results change in the state is seen by the
    // preparation of this same frame.
    resolve_finished_picks();
    FrameView view;
    {
        TimedStateLock lock("draw-frame-state", StateAccess::reads);
        view = prepare_frame_locked(renderer_state(), drawable_width, drawable_height, dt);
    }

    begin_global_illumination(view);
    performance_trace_set_frame(frame.frame_index, view.view_revision, view.world_tick);
    performance_trace_counter("frame", "Display delta ms", static_cast<double>(dt) * 1000.0);
    performance_trace_counter("rendering", "Render items", static_cast<double>(view.render_items.size()));
    performance_trace_counter("assets", "Loading meshes",
                              static_cast<double>(std::count_if(view.render_items.begin(), view.render_items.end(),
                                                                [](const RenderItem& item) { return item.mesh_pending; })));
    performance_trace_counter("assets", "Resident CPU bytes", static_cast<double>(view.resource_totals.cpu_bytes));
    performance_trace_counter("assets", "Resident GPU bytes", static_cast<double>(view.resource_totals.gpu_bytes));
    // Both host callbacks run after the lock block has ended and use copies held by the view, so a
    // callback that enters the renderer again does not meet a state lock held by this call.
    if (view.review_markers_changed && view.on_review_comment_markers) view.on_review_comment_markers(view.review_markers);
    if (!view.scene_request.empty() && view.on_scene_request) view.on_scene_request(view.scene_request);

    const MaskPassFlags masks = draw_mask_passes(view, drawable_width, drawable_height);
    publish_lighting(view.world_settings);
    // Stored only now, since the frame demand call at the top compares the new size with that of
    // the previous frame.
    frame.frame_width = drawable_width;
    frame.frame_height = drawable_height;
    // The first lit draw binds the material fallbacks; a refusal is retried next frame.
    ensure_material_texture_resources();
    const RendererGpu& gpu = renderer_gpu();
    // An id of 0 means that the lit pipeline does not exist; the dynamic geometry then stays
    // empty. The geometry built here points into view.render_items, so that vector must not change
    // for the rest of the frame.
    if (gpu.world_lit[0].plain.id != 0) {
        view.dynamic_geometry = build_world_lit_vertices(view.render_items, view.retained_submissions, frame.time_seconds);
    }
    RenderFramePlanInput plan_input;
    plan_input.width = static_cast<std::uint32_t>(drawable_width);
    plan_input.height = static_cast<std::uint32_t>(drawable_height);
    plan_input.ambient_occlusion = view.world_settings.ambient_occlusion_enabled;
    plan_input.shadows = view.world_settings.shadows_enabled;
    // Drawing the scene at a reduced size needs both the pipeline and the sampler that bring it to
    // the display.
    plan_input.scaled_scene = gpu.scene_display_pipeline.id != 0 && gpu.scene_display_sampler.id != 0;
    plan_input.mask_composite = masks.selection || masks.drop_hover;
    // The quality settings come from earlier frames, because the controller is fed at the end of
    // this function. A level change therefore shows in the next frame's plan.
    const RenderFramePlan plan = build_render_frame_plan(plan_input, render_quality_controller().settings());
    const float aspect = static_cast<float>(drawable_width) / static_cast<float>(drawable_height);
    run_ambient_occlusion_pass(view, plan.pass(RenderPassKind::ambient_occlusion), aspect);
    run_shadow_map_pass(view, plan.pass(RenderPassKind::shadow_map), aspect);
    const RenderPassPlan& scene_plan = plan.pass(RenderPassKind::scene);
    const ScenePassResult scene =
        draw_scene_pass(view, pass, drawable_width, drawable_height, static_cast<int>(scene_plan.width),
                        static_cast<int>(scene_plan.height));
    end_shadow_frame();
    // Bloom reads the scene's colour texture, which holds this frame only when the scene was drawn
    // offscreen. It runs before the display pass.
    if (scene.offscreen) {
        const SceneDisplayTargets& targets = gpu.scene_display;
        draw_bloom_pass(targets.color_texture, targets.width, targets.height);
    }
    draw_display_pass(view, pass, scene, masks);
    // The identities of a queued pick are filed with its request by the
    // interaction code, which resolves the readback frames later.
    std::optional<std::vector<GpuPickTarget>> queued_pick;
    if (view.pick_request) queued_pick = draw_gpu_pick_pass(view, *view.pick_request);
    // An empty queued_pick means that the pass queued no readback, and the request is then not
    // filed as in flight. The lock is taken only here, after the drawing, and both values are
    // moved because nothing below uses them.
    if (queued_pick && view.interaction_pick_request) {
        TimedStateLock lock("queue-gpu-pick-readback");
        store_gpu_pick_in_flight_locked(renderer_state(), std::move(*view.interaction_pick_request),
                                        std::move(*queued_pick), monotonic_ns());
    }

    // Closed before the statistics are read, so that the numbers published below include the work
    // of this frame.
    surface_gi().end_frame();
    const render::SurfaceGiStats gi = surface_gi().stats();
    RendererStatsSnapshot& stats = renderer_stats_snapshot();
    stats.global_illumination_mode = static_cast<std::uint8_t>(gi.mode);
    stats.global_illumination_provider_available = gi.provider_available;
    stats.hardware_ray_queries_active = gi.active;
    stats.global_illumination_resident_bytes = gi.resident_bytes;
    stats.global_illumination_encoded_commands = gi.encoded_commands;

    sg_commit();
    // Must follow sg_commit, which submits the frame's passes, the pick pass among them; the
    // readbacks are polled at the start of later frames.
    varev_gpu_pick_after_commit();

    // Measured from the entry of the function, so waiting for the state lock, the host callbacks
    // and the commit all count towards the time that steers the quality.
    const double cpu_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_start).count();
    update_render_quality(cpu_ms, dt);
    // The next frame follows by itself when the prepared view goes on or when the loading spinner
    // has spokes to draw at the current clock time.
    end_frame_demand(view.continues ||
                     !loading_spinner_spokes(view, drawable_width, drawable_height, frame.time_seconds).empty());
}

bool varev_renderer_frame_due() { return frame_due(); }

void varev_renderer_request_frame() { request_frame(); }

namespace {

// The host's waker, called through the renderer's own.
std::atomic<const VarevFrameWaker*> host_frame_waker{nullptr};

// The pointer is loaded once, so the null check and the call use the same waker; null means that
// the host has disarmed it. The acquire load pairs with the release store in
// varev_renderer_arm_frame_waker, which makes the fields the host wrote before arming visible on
// this thread.
void wake_host(void*) {
    if (const VarevFrameWaker* waker = host_frame_waker.load(std::memory_order_acquire)) waker->wake(waker->context);
}

// Has static lifetime, so its address stays valid for as long as it is armed.
constexpr FrameWaker kHostWaker{wake_host, nullptr};

} // namespace

// Only the pointer is kept, so the host must keep its waker alive while it is armed; null disarms.
void varev_renderer_arm_frame_waker(const VarevFrameWaker* waker) {
    // Stored before the renderer's waker is armed, so that the first wake already finds the
    // host's.
    host_frame_waker.store(waker, std::memory_order_release);
    arm_frame_waker(waker != nullptr ? &kHostWaker : nullptr);
}

} // namespace tovel::runtime
