/*
 * Creates and destroys the GPU objects that the renderer keeps between startup and shutdown: clear
 * actions, pipelines, samplers and one-texel fallback textures. They are stored in the single
 * RendererGpu that renderer_gpu returns, and the create and destroy functions both work on that
 * instance. Creation reads the pixel formats held by renderer_frame_state, so these must be chosen
 * before it runs, and sokol_gfx and sokol_gl must be set up for the whole span. Destruction also
 * releases render targets and a vertex buffer that may have been made in between.
 */
#include "engine/assets/material_textures.hpp"
#include "engine/render/passes/ambient_occlusion_pass.hpp"
#include "engine/render/passes/bloom_pass.hpp"
#include "engine/render/overlays/box_select_overlay.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/pipelines/pass_pipelines.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/passes/selection_mask_pass.hpp"
#include "engine/render/passes/shadow_map_pass.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/render/pipelines/world_lit_variants.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tovel::runtime {

namespace {

// Uses one filter for both minifying and magnifying. Clamping on both axes keeps a lookup at the
// border from wrapping round to the opposite edge of a render target.
sg_sampler make_sampler(sg_filter filter, sg_filter mip, const char* label) {
    sg_sampler_desc d{};
    d.min_filter = filter;
    d.mag_filter = filter;
    d.mipmap_filter = mip;
    d.wrap_u = SG_WRAP_CLAMP_TO_EDGE;
    d.wrap_v = SG_WRAP_CLAMP_TO_EDGE;
    d.label = label;
    return sg_make_sampler(&d);
}

// Depth 1 everywhere: nothing occludes.
void make_shadow_fallback(RendererGpu& gpu) {
    // The fallback has the same format as the real shadow map, so the texel must be written in
    // that format's own encoding of 1.
    const sg_pixel_format format = renderer_frame_state().formats.shadow_color;
    if (format == SG_PIXELFORMAT_R32F) {
        const float one = 1.0f;
        make_one_pixel_texture(format, &one, sizeof one, "tovel-shadow-map-fallback-color",
                       "tovel-shadow-map-fallback-texture", gpu.shadow_map_fallback_image, gpu.shadow_map_fallback_view);
    } else if (format == SG_PIXELFORMAT_RGBA16F) {
        // 0x3C00 is 1.0 as a half float: sign 0, exponent 15 (the bias), mantissa 0.
        const std::array<std::uint16_t, 4> ones{0x3C00, 0x3C00, 0x3C00, 0x3C00};
        make_one_pixel_texture(format, ones.data(), sizeof ones, "tovel-shadow-map-fallback-color",
                       "tovel-shadow-map-fallback-texture", gpu.shadow_map_fallback_image, gpu.shadow_map_fallback_view);
    } else {
        // This branch assumes a four-byte texel; in a normalized format each 255 reads back as
        // 1.0.
        const std::array<std::uint8_t, 4> ones{255, 255, 255, 255};
        make_one_pixel_texture(format, ones.data(), sizeof ones, "tovel-shadow-map-fallback-color",
                       "tovel-shadow-map-fallback-texture", gpu.shadow_map_fallback_image, gpu.shadow_map_fallback_view);
    }
}

} // namespace

// The instance is built on the first call and shared by all callers, so handles written by one
// function are seen by the others.
RendererGpu& renderer_gpu() {
    static RendererGpu gpu;
    return gpu;
}

// Call once the framebuffer, scene and shadow formats are known. If an overlay context is wanted,
// it must already be in gpu.overlay_context, because its pipeline is made only when that handle is
// nonzero.
void create_startup_gpu_objects(const sg_environment& environment) {
    RendererGpu& gpu = renderer_gpu();
    const RendererFormats& formats = renderer_frame_state().formats;

    gpu.pass_action = sg_pass_action{};
    gpu.pass_action.colors[0].load_action = SG_LOADACTION_CLEAR;
    gpu.pass_action.colors[0].clear_value = {0.03f, 0.035f, 0.045f, 1.0f};
    gpu.pass_action.depth.load_action = SG_LOADACTION_CLEAR;
    // 1 is the far end of the depth range, so the first surface drawn passes the LESS_EQUAL test
    // of the world pipeline.
    gpu.pass_action.depth.clear_value = 1.0f;
    gpu.selection_mask_pass_action = sg_pass_action{};
    gpu.selection_mask_pass_action.colors[0].load_action = SG_LOADACTION_CLEAR;
    gpu.selection_mask_pass_action.colors[0].clear_value = {0.0f, 0.0f, 0.0f, 0.0f};
    gpu.selection_mask_pass_action.depth.load_action = SG_LOADACTION_CLEAR;
    gpu.selection_mask_pass_action.depth.clear_value = 1.0f;

    const sg_shader_desc display_desc = make_scene_display_shader_desc();
    gpu.scene_display_shader = sg_make_shader(&display_desc);
    {
        // No vertex layout is given because the vertex stage derives its three corners from
        // gl_VertexID. Depth is neither tested nor written, but its format and the sample count
        // still have to match the framebuffer pass.
        sg_pipeline_desc d{};
        d.shader = gpu.scene_display_shader;
        d.depth.pixel_format = formats.framebuffer_depth;
        d.depth.compare = SG_COMPAREFUNC_ALWAYS;
        d.depth.write_enabled = false;
        d.colors[0].pixel_format = formats.framebuffer_color;
        d.sample_count = formats.framebuffer_sample_count;
        d.label = "tovel-scene-display-pipeline";
        gpu.scene_display_pipeline = sg_make_pipeline(&d);
    }
    gpu.scene_display_sampler = make_sampler(SG_FILTER_LINEAR, SG_FILTER_NEAREST, "tovel-scene-display-sampler");
    create_bloom_pipeline();
    create_box_select_pipeline();

    {
        // This is a sokol_gl pipeline, which supplies its own shader and vertex layout. It targets
        // the single-sampled scene colour image, not the framebuffer.
        sg_pipeline_desc d{};
        d.depth.pixel_format = formats.framebuffer_depth;
        d.depth.compare = SG_COMPAREFUNC_LESS_EQUAL;
        d.depth.write_enabled = true;
        d.colors[0].pixel_format = formats.scene_color;
        d.colors[0].blend = alpha_blend();
        d.sample_count = 1;
        gpu.world_pipeline = sgl_make_pipeline(&d);
    }

    create_world_lit_pipelines();

    create_retained_mask_pipelines();

    // The lit shader fetches shadow texels by integer coordinate and filters the results of the
    // depth tests itself; averaging stored depths first would give wrong tests at edges.
    gpu.shadow_map_sampler = make_sampler(SG_FILTER_NEAREST, SG_FILTER_NEAREST, "tovel-shadow-map-sampler");
    make_shadow_fallback(gpu);
    create_shadow_map_pipelines();
    gpu.ambient_occlusion_sampler = make_sampler(SG_FILTER_NEAREST, SG_FILTER_NEAREST, "tovel-ambient-occlusion-sampler");
    // With green at 1, screen_space_occlusion skips each tap as background (0.9999 and above), its
    // weight total stays 0 and it returns 1, meaning unoccluded.
    const std::array<std::uint8_t, 4> white{255, 255, 255, 255};
    make_one_pixel_texture(SG_PIXELFORMAT_RGBA8, white.data(), white.size(), "tovel-ambient-occlusion-fallback-geometry",
                   "tovel-ambient-occlusion-fallback-texture", gpu.ambient_occlusion_fallback_image,
                   gpu.ambient_occlusion_fallback_view);
    create_ambient_occlusion_pipelines();

    // Overlay lines and the gizmo: one description, drawn over everything.
    sg_pipeline_desc overlay{};
    overlay.depth.pixel_format = environment.defaults.depth_format == SG_PIXELFORMAT_DEFAULT
                                     ? formats.framebuffer_depth
                                     : environment.defaults.depth_format;
    overlay.depth.compare = SG_COMPAREFUNC_ALWAYS;
    overlay.depth.write_enabled = false;
    overlay.colors[0].pixel_format = formats.framebuffer_color;
    overlay.colors[0].blend = alpha_blend();
    overlay.sample_count = formats.framebuffer_sample_count;
    gpu.gizmo_pipeline = sgl_make_pipeline(&overlay);
    // sgl_make_pipeline works on the current context, so the overlay context is made current for
    // this call and the caller's context is put back afterwards.
    if (gpu.overlay_context.id != 0) {
        const sgl_context previous = sgl_get_context();
        sgl_set_context(gpu.overlay_context);
        gpu.screen_overlay_pipeline = sgl_make_pipeline(&overlay);
        sgl_set_context(previous);
    }
}

// Views go before the images they refer to. The size is zeroed so that it no longer describes
// targets that are gone.
void destroy_scene_display_targets(SceneDisplayTargets& t) {
    destroy_handle(t.color_attachment, sg_destroy_view);
    destroy_handle(t.depth_attachment, sg_destroy_view);
    destroy_handle(t.color_texture, sg_destroy_view);
    destroy_handle(t.color_image, sg_destroy_image);
    destroy_handle(t.depth_image, sg_destroy_image);
    t.width = 0;
    t.height = 0;
}

void destroy_startup_gpu_objects() {
    RendererGpu& gpu = renderer_gpu();
    destroy_selection_overlay_resources(selection_outline());
    destroy_selection_overlay_resources(drop_hover_overlay());
    destroy_scene_display_targets(gpu.scene_display);
    destroy_handle(gpu.scene_display_pipeline, sg_destroy_pipeline);
    destroy_handle(gpu.scene_display_shader, sg_destroy_shader);
    destroy_handle(gpu.scene_display_sampler, sg_destroy_sampler);
    destroy_box_select_objects();
    destroy_bloom_targets();
    destroy_bloom_pipeline();
    // Only the stored handle is reset here, so it does not outlive the bloom targets destroyed
    // above.
    gpu.bloom_output_texture = {};
    destroy_handle(gpu.gizmo_pipeline, sgl_destroy_pipeline);
    // This must happen while the overlay context still exists, hence before the block that
    // destroys it.
    if (gpu.screen_overlay_pipeline.id != 0) {
        const sgl_context previous = sgl_get_context();
        sgl_set_context(gpu.overlay_context);
        sgl_destroy_pipeline(gpu.screen_overlay_pipeline);
        sgl_set_context(previous);
        gpu.screen_overlay_pipeline.id = 0;
    }
    if (gpu.overlay_context.id != 0) {
        // The overlay context may be current, even after the restore above; switching to the
        // default context first keeps sokol_gl from being left on a destroyed one.
        if (sgl_get_context().id == gpu.overlay_context.id) sgl_set_context(sgl_default_context());
        sgl_destroy_context(gpu.overlay_context);
        gpu.overlay_context.id = 0;
    }
    destroy_handle(gpu.world_pipeline, sgl_destroy_pipeline);
    destroy_handle(gpu.world_lit_vertex_buffer, sg_destroy_buffer);
    // Capacity and upload mark belong to the destroyed buffer and must not be carried over to a
    // new one.
    gpu.world_lit_vertex_buffer_capacity = 0;
    gpu.world_lit_vertex_buffer_upload = 0;
    destroy_ambient_occlusion_targets();
    destroy_ambient_occlusion_pipelines();
    destroy_handle(gpu.ambient_occlusion_fallback_view, sg_destroy_view);
    destroy_handle(gpu.ambient_occlusion_fallback_image, sg_destroy_image);
    destroy_handle(gpu.ambient_occlusion_sampler, sg_destroy_sampler);
    destroy_shadow_map_targets();
    destroy_shadow_map_pipelines();
    destroy_handle(gpu.shadow_map_fallback_view, sg_destroy_view);
    destroy_handle(gpu.shadow_map_fallback_image, sg_destroy_image);
    destroy_handle(gpu.shadow_map_sampler, sg_destroy_sampler);
    destroy_retained_mask_pipelines();
    destroy_world_lit_pipelines();
}

} // namespace tovel::runtime
