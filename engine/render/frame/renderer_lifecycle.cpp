// Start-up and shutdown of the renderer (varev_renderer_init and
// varev_renderer_shutdown).

#include "engine/assets/asset_residency_lifecycle.hpp"
#include "engine/render/renderer_diagnostics.hpp"
#include "engine/assets/material_textures.hpp"
#include "engine/assets/retained_mesh_buffers.hpp"
#include "engine/interaction/drop_preview.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/gizmo_submission.hpp"
#include "engine/interaction/view_state.hpp"
#include "engine/render/font/font_text_batches.hpp"
#include "engine/render/passes/gpu_pick_pass.hpp"
#include "engine/render/pick/gpu_pick_backend.hpp"
#include "engine/render/geometry/primitive_shapes.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/frame/renderer_quality_state.hpp"
#include "engine/render/state/frame_demand.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/render/ui/runtime_ui_drawing.hpp"
#include "engine/render/varev_renderer.hpp"
#include "engine/state/performance_trace.hpp"
#include "libs/varev/debugtext.h"
#include "libs/varev/gl.h"
#include "libs/varev/log.h"

#include <algorithm>
#include <chrono>

namespace tovel::runtime {

// Built on the first call and kept for the life of the process, so its values outlast a shutdown
// unless they are put back explicitly.
RendererFrameState& renderer_frame_state() {
    static RendererFrameState frame;
    return frame;
}

namespace {

// For targets that one pass draws and a later one reads, both abilities are needed. The query asks
// the live device, so sg_setup must have run.
bool sampleable_and_renderable(sg_pixel_format format) {
    const sg_pixelformat_info info = sg_query_pixelformat(format);
    return info.sample && info.render;
}

bool sampleable(sg_pixel_format format) { return sg_query_pixelformat(format).sample; }

// Every choice falls back on what the device can both draw into and sample. With R32F but no
// RGBA16F, the scene uses the framebuffer format, shadows stay R32F and occlusion uses RGBA8.
void choose_pixel_formats(const sg_environment& environment) {
    RendererFormats& formats = renderer_frame_state().formats;
    // Reads back the defaults that sg_setup settled on; the environment passed in is not
    // consulted.
    const sg_environment resolved = sg_query_environment();
    formats.framebuffer_color = resolved.defaults.color_format;
    formats.framebuffer_depth = resolved.defaults.depth_format;
    formats.framebuffer_sample_count = std::max(resolved.defaults.sample_count, 1);
    (void)environment;
    const bool half_float_target = sampleable_and_renderable(SG_PIXELFORMAT_RGBA16F);
    formats.scene_color = half_float_target ? SG_PIXELFORMAT_RGBA16F : formats.framebuffer_color;
    if (sampleable_and_renderable(SG_PIXELFORMAT_R32F)) {
        formats.shadow_color = SG_PIXELFORMAT_R32F;
    } else if (half_float_target) {
        formats.shadow_color = SG_PIXELFORMAT_RGBA16F;
    } else {
        formats.shadow_color = SG_PIXELFORMAT_RGBA8;
    }
    formats.ambient_occlusion_color = half_float_target ? SG_PIXELFORMAT_RGBA16F : SG_PIXELFORMAT_RGBA8;
}

// Basis transcoding cannot be had here and 6x6 ASTC is never offered.
void query_texture_capabilities() {
    TextureRuntimeCapabilities& c = renderer_frame_state().formats.textures;
    // Formats with a linear and an sRGB form count as available only when both can be sampled, so
    // a texture of either kind can rely on the one flag. Rendering into them is not required.
    c.rgba8 = sampleable(SG_PIXELFORMAT_RGBA8) && sampleable(SG_PIXELFORMAT_SRGB8A8);
    c.basis_uastc_transcode = false;
    c.astc_4x4 = sampleable(SG_PIXELFORMAT_ASTC_4x4_RGBA) && sampleable(SG_PIXELFORMAT_ASTC_4x4_SRGBA);
    c.astc_6x6 = false;
    c.bc7 = sampleable(SG_PIXELFORMAT_BC7_RGBA) && sampleable(SG_PIXELFORMAT_BC7_SRGBA);
    c.bc5 = sampleable(SG_PIXELFORMAT_BC5_RG);
    c.bc4 = sampleable(SG_PIXELFORMAT_BC4_R);
    c.etc2 = sampleable(SG_PIXELFORMAT_ETC2_RGBA8) && sampleable(SG_PIXELFORMAT_ETC2_SRGB8A8);
    c.eac = sampleable(SG_PIXELFORMAT_EAC_R11) && sampleable(SG_PIXELFORMAT_EAC_RG11);
    // The floor of 1 also keeps a zero or negative limit from turning into a useless or huge
    // unsigned size.
    c.max_dimension_2d = static_cast<std::uint32_t>(std::max(sg_query_limits().max_image_size_2d, 1));
    c.max_mip_count = 16;
}

void copy_config_locked_free(RuntimeAppState& state, const VarevRendererConfig& config) {
    state.authoring_address = config.authoring_address;
    state.project_id = config.project_id;
    state.scene_uri = config.scene_uri;
    state.workspace = config.workspace;
    state.client_id = config.client_id;
    state.auth_token = config.auth_token;
    // An identity already in the state is kept, so a second start-up with it still set goes on
    // under the same one. The clock count tells apart instances that share a client id.
    if (state.client_instance_id.empty()) {
        state.client_instance_id =
            config.client_id + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    // Follows the identity above, because the trace scope includes it.
    performance_trace_set_scope(state.project_id, state.workspace, state.scene_uri, state.client_instance_id);
    state.tool_mode = config.tool_mode;
    state.simulation_playing = config.simulation_playing;
    state.simulation_stopped = false;
    state.debug_overlay = config.debug_overlay;
    // Tool mode implies the free camera, authoring previews and the editing host, whatever the
    // separate flags say.
    state.free_camera_enabled = config.free_camera || config.tool_mode;
    state.apply_authoring_previews = config.apply_authoring_previews || config.tool_mode;
    state.host_submits_transform_commits = config.host_submits_transform_commits;
    state.interaction.editing_host = config.tool_mode || config.host_submits_transform_commits;
    state.touch_input = config.touch_input;
    // The cast to the callbacks type copies just that part of the configuration.
    state.callbacks = static_cast<const RendererHostCallbacks&>(config);
}

} // namespace

// The order carries dependencies: configuration is copied before it is used, sg_setup precedes
// every device query, formats are chosen before the drawing contexts that need them, and the
// streams start last, once the state and the GPU objects are ready to receive their data.
void varev_renderer_init(const VarevRendererConfig& config, const sg_environment& environment, int width, int height) {
    request_frame();
    start_asset_decode_workers();
    install_renderer_profile_capabilities();
    install_font_fetch_book_hook();
    RuntimeAppState& state = renderer_state();
    comment_mode_requested.store(false);
    state.comment_mode = false;

    publish_startup_token_and_scope(config.auth_token, config.project_id, config.scene_uri, config.workspace,
                                    config.client_id);
    // No other thread reads these fields yet: start-up writes them unlocked.
    copy_config_locked_free(state, config);
    state.free_camera_pose = startup_free_camera_pose();
    // Copied from the pose set just above, so a first drag starts from the current camera and does
    // not jump.
    state.camera_drag_start_pose = state.free_camera_pose;
    state.camera_animation_active = false;
    state.camera_animation_elapsed = 0.0f;
    state.camera_drag_button = -1;
    state.world.set_simulation_enabled(config.simulation_playing);
    state.world.set_ui_input_capabilities(config.touch_input, false);
    // A window may report zero size at start-up; at least 1 keeps later divisions and target sizes
    // valid.
    state.viewport_width = std::max(width, 1);
    state.viewport_height = std::max(height, 1);
    RendererFrameState& frame = renderer_frame_state();
    frame.time_seconds = 0.0f;

    sg_desc desc{};
    desc.buffer_pool_size = 2048;
    desc.image_pool_size = 2048;
    desc.sampler_pool_size = 256;
    desc.pipeline_pool_size = 128;
    desc.view_pool_size = 2048;
    desc.uniform_buffer_size = 8 * 1024 * 1024;
    desc.environment = environment;
    desc.logger.func = slog_func;
    // From here the device can be queried and GPU objects can be created; the pools sized above
    // are fixed for this run.
    sg_setup(&desc);

    query_texture_capabilities();
    choose_pixel_formats(environment);
    // Needs the texture capabilities queried above, and the client identity made while the
    // configuration was copied.
    start_asset_audio(frame.formats.textures, state.client_instance_id);

    // The capability query reads the device limits, so it follows sg_setup.
    RenderQualityController& quality = render_quality_controller();
    // Puts the level, the target and the counters back to their start, so a second start-up does
    // not inherit the quality reached in the last run.
    quality.reset(render::query_varev_platform_capabilities(environment));
    surface_gi().set_backend(render::make_varev_ray_tracing_backend(environment));
    state.requested_global_illumination_mode = config.global_illumination_mode;
    state.requested_surface_patch_debug = config.surface_patch_debug;
    // The mode is set after the backend, so it is applied with this device's backend in place.
    surface_gi().set_mode(static_cast<render::GlobalIlluminationMode>(config.global_illumination_mode));
    RendererStatsSnapshot& stats = renderer_stats_snapshot();
    // Published now so that a stats request before the first frame sees this device's level and
    // scale, not values from an earlier run.
    stats.quality_level = quality.level();
    stats.scene_scale = quality.settings().scene_resolution_scale;
    stats.smoothed_frame_ms = quality.smoothed_frame_ms();
    stats.hardware_ray_queries_available = quality.capabilities().hardware_ray_queries_available;
    stats.hardware_ray_queries_active = false;
    refresh_renderer_diagnostics();

    sgl_desc gl{};
    gl.max_vertices = 131072;
    gl.max_commands = 4096;
    // The default context draws into the scene target, so it takes that format and a single
    // sample. A pipeline must match the attachments of its pass, which is why the formats were
    // chosen first.
    gl.color_format = frame.formats.scene_color;
    gl.depth_format = frame.formats.framebuffer_depth;
    gl.sample_count = 1;
    gl.logger.func = slog_func;
    sgl_setup(&gl);
    // A second context for drawing straight into the framebuffer, whose colour format and sample
    // count may differ from the scene's.
    sgl_context_desc overlay{};
    overlay.max_vertices = 65536;
    overlay.max_commands = 4096;
    overlay.color_format = frame.formats.framebuffer_color;
    overlay.depth_format = frame.formats.framebuffer_depth;
    overlay.sample_count = frame.formats.framebuffer_sample_count;
    renderer_gpu().overlay_context = sgl_make_context(&overlay);

    sdtx_desc text{};
    text.fonts[0] = sdtx_font_kc854();
    text.logger.func = slog_func;
    sdtx_setup(&text);

    create_startup_gpu_objects(environment);
    reset_gizmo_commit_submit_state(0);
    if (config.tool_mode) start_gizmo_submit_workers();

    // Without an address there is nothing to connect to, even when auto-connect is on; control
    // then falls through to the searching status. A successful start returns early and leaves the
    // status to the streams.
    if (config.auto_connect && !config.authoring_address.empty()) {
        start_runtime_stream(config.authoring_address, config.scene_uri, config.workspace);
        start_tool_stream_if_needed(false);
        return;
    }
    // The profile provider installed above reads the state under this lock, so the status is
    // written under it as well.
    TimedStateLock lock("runtime-scope");
    state.status_text = "Searching for Tovel authoring server...";
    state.status_kind = "searching";
}

// Runs in stages: threads that feed the renderer stop first, then GPU objects are destroyed while
// the device still exists, then the caches are emptied, and the device goes last.
void varev_renderer_shutdown() {
    RuntimeAppState& state = renderer_state();
    // Nothing may touch the state or the caches after this: the stream
    // threads are joined before anything they use is torn down.
    stop_authoring_streams();
    stop_gizmo_submit_workers();
    comment_mode_requested.store(false);
    state.comment_mode = false;

    surface_gi().shutdown();
    shutdown_asset_decode_workers();
    // A later start-up may load a world at the same UI revision: an empty
    // cache with a kept generation would never be rebuilt.
    ui_screen_item_cache().clear();
    reset_ui_screen_item_generation();

    // These calls hand objects back to the graphics library, so all of them must come before
    // sg_shutdown.
    destroy_startup_gpu_objects();
    destroy_retained_mesh_buffers();
    destroy_retained_primitive_buffers();
    destroy_font_resources();
    shutdown_varev_gpu_pick_backend();
    destroy_gpu_picking_resources();
    destroy_texture_gpu_cache();
    destroy_material_texture_resources();

    // The text and immediate-mode layers own buffers and pipelines of the graphics library, so
    // they close before it does.
    sdtx_shutdown();
    sgl_shutdown();
    // sgl_shutdown destroys the overlay context too; clearing the handle keeps a stale one from
    // being used in a later run.
    renderer_gpu().overlay_context = {};
    // The audio producer holds no GPU object, so it stops after them; it must
    // still stop before the state caches it mixes from are emptied below.
    shutdown_asset_audio();

    // Called without taking the lock, after the streams and the submit workers have been stopped.
    clear_view_state_locked(state);
    // A drag of this run must not show up in the next one.
    reset_drop_hover_locked(state);
    // Emptied while the graphics library is still up, so that anything released here can still
    // reach it.
    state.resource_residency.clear();
    state.resource_broker.clear();

    sg_shutdown();

    // Restores the formats and texture capabilities alone; the frame counter, the lighting and the
    // sizes keep their last values.
    renderer_frame_state().formats = RendererFormats{};
}

} // namespace tovel::runtime
