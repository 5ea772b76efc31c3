/*
 * Draws one frame's 3D scene and then finishes the host's pass on top of it. draw_scene_pass picks
 * the target, clears it and sends streamed vertices, built-in shapes and retained meshes through
 * each surface pass; draw_display_pass later takes its result, composites an offscreen scene and
 * adds masks, overlays and text. When the result isn't offscreen, the first call leaves the host's
 * pass and its debug group open and the second closes them, so the two calls belong together. Both
 * work on the shared renderer_gpu() objects and on renderer_frame_state(), where draw_scene_pass
 * stores the lit target's size before the lit draws read it.
 */
#include "engine/render/passes/scene_pass.hpp"

#include "engine/assets/material_textures.hpp"
#include "engine/render/overlays/box_select_overlay.hpp"
#include "engine/render/font/font_text_batches.hpp"
#include "engine/render/ui/runtime_ui_drawing.hpp"
#include "engine/render/overlays/screen_overlays.hpp"
#include "engine/render/geometry/primitive_shapes.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/geometry/dynamic_geometry.hpp"
#include "engine/render/passes/render_targets.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/passes/ambient_occlusion_pass.hpp"
#include "engine/render/passes/shadow_map_pass.hpp"
#include "engine/render/geometry/retained_mesh_draws.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/render/pipelines/world_lit_variants.hpp"
#include "engine/state/performance_trace.hpp"
#include "libs/varev/debugtext.h"
#include "libs/varev/gl.h"

#include <algorithm>

namespace tovel::runtime {

namespace {

constexpr std::uint32_t semantic(TextureArtifactSemantic s) { return static_cast<std::uint32_t>(s); }

// Keeps the offscreen colour and depth targets between frames and rebuilds them when the size
// changes or a checked handle is empty. On false, draw_scene_pass renders straight into the host's
// pass instead.
bool ensure_scene_display_targets(int width, int height) {
    SceneDisplayTargets& t = renderer_gpu().scene_display;
    // Clamping comes before the comparison, so a 0 x 0 request becomes 1 x 1 and matches the 1 x 1
    // targets already stored, instead of rebuilding them every frame.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (t.width == width && t.height == height && t.color_image.id != 0 && t.depth_image.id != 0 &&
        t.color_texture.id != 0) {
        return true;
    }
    // The old images and views have to go first, because the assignments below overwrite their
    // handles.
    destroy_scene_display_targets(t);
    t.width = width;
    t.height = height;
    const RendererFormats& formats = renderer_frame_state().formats;
    t.color_image = make_target_image(width, height, formats.scene_color, false, "tovel-scene-display-color");
    t.depth_image = make_target_image(width, height, formats.framebuffer_depth, true, "tovel-scene-display-depth");
    t.color_attachment = make_attachment_view(t.color_image, false, "tovel-scene-display-color-attachment");
    t.color_texture = make_texture_view(t.color_image, "tovel-scene-display-color-texture");
    t.depth_attachment = make_attachment_view(t.depth_image, true, "tovel-scene-display-depth-attachment");
    return t.color_image.id != 0 && t.depth_image.id != 0 && t.color_attachment.id != 0 &&
           t.depth_attachment.id != 0 && t.color_texture.id != 0;
}

} // namespace

bool is_primitive_shape(const RenderItem& item) { return !item.mesh_geometry && !item.mesh_pending && !item.is_mesh; }

// A plain dot product, scaled by the distance from camera to target, so it orders items under one
// camera but isn't a distance. With the camera at the origin and its target at (0, 0, -2), an item
// at (0, 0, -5) gives 10. Items behind the camera come out negative.
float camera_forward_depth(const RenderItem& item, const CameraView& camera) {
    const Vec3 forward{camera.target[0] - camera.position[0], camera.target[1] - camera.position[1],
                       camera.target[2] - camera.position[2]};
    return (item.position[0] - camera.position[0]) * forward[0] + (item.position[1] - camera.position[1]) * forward[1] +
           (item.position[2] - camera.position[2]) * forward[2];
}

bool world_lit_resources_ready() {
    const RendererGpu& gpu = renderer_gpu();
    return gpu.world_lit[0].plain.id != 0 && gpu.shadow_map_sampler.id != 0 && gpu.shadow_map_fallback_view.id != 0 &&
           gpu.ambient_occlusion_sampler.id != 0 && gpu.ambient_occlusion_fallback_view.id != 0;
}

// The size comes from lit_target_width and lit_target_height, which draw_scene_pass writes before
// its first draw; a call made earlier in the frame could still see an older size.
WorldLitFrameInputs current_world_lit_frame_inputs() {
    const RendererFrameState& frame = renderer_frame_state();
    WorldLitFrameInputs inputs;
    const std::array<float, 3>& ambient = frame.lighting.ambient_color;
    inputs.ambient_color = {ambient[0], ambient[1], ambient[2]};
    inputs.ambient_occlusion_available = frame.lighting.ambient_occlusion_available;
    inputs.ambient_occlusion_enabled = frame.lighting.ambient_occlusion_enabled;
    inputs.ambient_occlusion_strength = frame.lighting.ambient_occlusion_strength;
    inputs.frame_width = frame.lit_target_width;
    inputs.frame_height = frame.lit_target_height;
    inputs.shadow = fresh_shadow_frame();
    return inputs;
}

// The mask test comes before the average, so a cutout item stays transparent even when its average
// is known: (set, mask, known) gives transparent, while (set, not mask, known) gives white and
// (set, not mask, unknown) gives loading_gray.
BaseColorFallback base_color_fallback(bool texture_set, std::uint32_t alpha_mode, bool average_known) {
    if (!texture_set) return BaseColorFallback::white;
    if (static_cast<AlphaMode>(alpha_mode) == AlphaMode::mask) return BaseColorFallback::transparent;
    return average_known ? BaseColorFallback::white : BaseColorFallback::loading_gray;
}

void bind_material_textures(sg_bindings& b, const RenderItem* item) {
    const MaterialTextures& fallbacks = material_textures();
    const std::uint64_t frame = renderer_frame_state().frame_index;
    // Samplers are set for these six slots alone; the layer slots further down receive just a
    // view.
    for (int slot : {kBaseColorSlot, kNormalSlot, kRoughnessSlot, kMetallicSlot, kEmissiveSlot, kOcclusionSlot}) {
        b.samplers[slot] = fallbacks.sampler;
    }
    // With no item there is no material to read, so each slot gets a constant texture, and the
    // return keeps the code below from dereferencing null.
    if (item == nullptr) {
        b.views[kBaseColorSlot] = fallbacks.white;
        b.views[kNormalSlot] = fallbacks.flat_normal;
        b.views[kRoughnessSlot] = fallbacks.white;
        b.views[kMetallicSlot] = fallbacks.white;
        b.views[kEmissiveSlot] = fallbacks.black;
        b.views[kOcclusionSlot] = fallbacks.white;
        b.views[kLayer1BaseColorSlot] = fallbacks.white;
        b.views[kLayer1NormalSlot] = fallbacks.flat_normal;
        b.views[kLayer1MaskSlot] = fallbacks.white;
        b.views[kLayer2BaseColorSlot] = fallbacks.white;
        b.views[kLayer2NormalSlot] = fallbacks.flat_normal;
        b.views[kLayer2MaskSlot] = fallbacks.white;
        return;
    }
    const MaterialBlock& m = item->material;
    // The slot's enum value indexes both the id and the hash array, so the two must stay in the
    // same order. The semantic is asked of the material as well as the slot, since it may differ
    // between materials.
    const auto view = [&](MaterialTextureSlot slot, sg_view fallback) {
        const auto i = static_cast<std::size_t>(slot);
        return material_texture_view(m.texture_asset_ids[i], m.texture_content_hashes[i],
                                     semantic(material_texture_semantic(m, slot)), fallback, frame);
    };
    // Index 0 is read directly as the base colour's entry, both here and for its hash, so it has
    // to stay the value of MaterialTextureSlot::base_color. An id value of 0 means no texture is
    // set.
    const StableAssetId base = m.texture_asset_ids[0];
    sg_view base_fallback = fallbacks.white;
    // The average is looked up just for a set texture on a non-mask material, because
    // base_color_fallback ignores it in the other cases.
    const bool average_known =
        base.value != 0 && m.alpha() != AlphaMode::mask &&
        texture_average_while_loading(base, m.texture_content_hashes[0], semantic(TextureArtifactSemantic::color))
            .has_value();
    switch (base_color_fallback(base.value != 0, m.alpha_mode, average_known)) {
        case BaseColorFallback::white:
            break;
        case BaseColorFallback::loading_gray:
            base_fallback = fallbacks.loading_gray;
            break;
        case BaseColorFallback::transparent:
            base_fallback = fallbacks.transparent;
            break;
    }
    b.views[kBaseColorSlot] = view(MaterialTextureSlot::base_color, base_fallback);
    b.views[kNormalSlot] = view(MaterialTextureSlot::normal, fallbacks.flat_normal);
    b.views[kRoughnessSlot] = view(MaterialTextureSlot::roughness, fallbacks.white);
    b.views[kMetallicSlot] = view(MaterialTextureSlot::metallic, fallbacks.white);
    b.views[kEmissiveSlot] = view(MaterialTextureSlot::emissive, fallbacks.black);
    b.views[kOcclusionSlot] = view(MaterialTextureSlot::occlusion, fallbacks.white);
    const std::uint32_t color = semantic(TextureArtifactSemantic::color);
    const std::uint32_t normal = semantic(TextureArtifactSemantic::normal);
    const std::uint32_t mask = semantic(TextureArtifactSemantic::mask);
    // Layers carry their own id and hash pairs outside the slot arrays, so they bypass the lambda
    // above and name their semantics outright. The array counts from 0 and the slots from 1:
    // material_layers[0] fills the Layer1 slots, material_layers[1] the Layer2 slots.
    const auto& l1 = m.material_layers[0];
    const auto& l2 = m.material_layers[1];
    b.views[kLayer1BaseColorSlot] = material_texture_view(l1.base_color_texture, l1.base_color_hash, color, fallbacks.white, frame);
    b.views[kLayer1NormalSlot] = material_texture_view(l1.normal_texture, l1.normal_hash, normal, fallbacks.flat_normal, frame);
    b.views[kLayer1MaskSlot] = material_texture_view(l1.mask_texture, l1.mask_hash, mask, fallbacks.white, frame);
    b.views[kLayer2BaseColorSlot] = material_texture_view(l2.base_color_texture, l2.base_color_hash, color, fallbacks.white, frame);
    b.views[kLayer2NormalSlot] = material_texture_view(l2.normal_texture, l2.normal_hash, normal, fallbacks.flat_normal, frame);
    b.views[kLayer2MaskSlot] = material_texture_view(l2.mask_texture, l2.mask_hash, mask, fallbacks.white, frame);
}

// The result is used twice by draw_retained_primitive_items: world_lit_draw_variant reads it to
// choose the pipeline, then it is applied for the draw. It must therefore be complete before the
// pipeline is picked.
sg_bindings primitive_item_bindings(sg_buffer vertices, const RenderItem& item, sg_view shadow_map,
                                    sg_view ambient_occlusion) {
    const RendererGpu& gpu = renderer_gpu();
    sg_bindings b{};
    b.vertex_buffers[0] = vertices;
    b.views[kShadowMapSlot] = shadow_map;
    b.samplers[kShadowMapSlot] = gpu.shadow_map_sampler;
    b.views[kAmbientOcclusionSlot] = ambient_occlusion;
    b.samplers[kAmbientOcclusionSlot] = gpu.ambient_occlusion_sampler;
    bind_material_textures(b, &item);
    return b;
}

// The returned pointers point into the caller's span and are valid as long as that storage is
// neither moved nor freed. Items are chosen by surface pass and layer alone, so mesh items can
// still be among them.
std::vector<const RenderItem*> primitive_items_for_pass(std::span<const RenderItem> items, const CameraView& camera,
                                                        RenderSurfacePass pass, std::optional<std::int32_t> layer) {
    std::vector<const RenderItem*> selected;
    for (const RenderItem& item : items) {
        if (surface_pass_for_item(item) != pass) continue;
        if (layer && item.material.decal_order != *layer) continue;
        selected.push_back(&item);
    }
    if (pass == RenderSurfacePass::Transparent) {
        // Blending needs the farther surface drawn first. The stable sort keeps items of equal
        // depth in list order, so they don't swap places from one frame to the next.
        std::stable_sort(selected.begin(), selected.end(), [&](const RenderItem* a, const RenderItem* b) {
            return camera_forward_depth(*a, camera) > camera_forward_depth(*b, camera);
        });
    } else {
        // Two non-decals compare as equal and keep their list order. For example, decal 3, box,
        // decal 1, sphere becomes box, sphere, decal 1, decal 3.
        std::stable_sort(selected.begin(), selected.end(), [](const RenderItem* a, const RenderItem* b) {
            if (a->material.is_decal() != b->material.is_decal()) return !a->material.is_decal();
            return a->material.is_decal() && a->material.decal_order < b->material.decal_order;
        });
    }
    return selected;
}

std::vector<std::int32_t> decal_layers(std::span<const RenderItem> items) {
    std::vector<std::int32_t> layers;
    for (const RenderItem& item : items) {
        if (is_primitive_shape(item) && item.material.is_decal()) layers.push_back(item.material.decal_order);
    }
    // std::unique removes just neighbouring duplicates, so the sort must come first: 3, 1, 3
    // becomes 1, 3, 3 and then 1, 3.
    std::sort(layers.begin(), layers.end());
    layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
    return layers;
}

void draw_retained_primitive_items(std::span<const RenderItem> items, std::span<const LightItem> lights,
                                   const CameraView& camera, float aspect, RenderSurfacePass pass,
                                   std::optional<std::int32_t> layer) {
    if (!world_lit_resources_ready()) return;
    // Camera, light and shadow values are worked out once per call; the loop then adds each item's
    // own values to a copy.
    const WorldLitUniforms camera_uniforms =
        world_lit_uniforms_for_camera(camera, lights, aspect, current_world_lit_frame_inputs());
    const WorldLitVariant frame_features = world_lit_frame_features(camera_uniforms);
    // Id 0 stands for no pipeline, so the first valid pipeline gets applied. After that,
    // neighbouring items that share a variant skip the switch.
    std::uint32_t applied = 0;
    for (const RenderItem* item : primitive_items_for_pass(items, camera, pass, layer)) {
        // The list was filtered by surface pass and layer, so meshes and loading placeholders have
        // to be dropped here; they have no shape buffer to draw from.
        if (!is_primitive_shape(*item)) continue;
        const RetainedPrimitiveBuffer* shape = retained_primitive_buffer(item->shape_kind);
        if (shape == nullptr || shape->vertex_count < 1) continue;
        const sg_bindings b =
            primitive_item_bindings(shape->buffer, *item, current_shadow_map_view(), current_ambient_occlusion_view());
        const WorldLitUniforms uniforms = world_lit_uniforms_for_item(camera_uniforms, *item);
        // The shape's vertices leave the material to the uniforms.
        const sg_pipeline pipeline =
            world_lit_pipeline(pass, world_lit_draw_variant(frame_features, uniforms, b), WorldLitGeometry::streamed);
        if (applied != pipeline.id) {
            sg_apply_pipeline(pipeline);
            applied = pipeline.id;
        }
        // Bindings and uniforms have to follow sg_apply_pipeline, as a new pipeline needs both
        // applied again. They also differ per item, so they are sent even when the pipeline stays.
        sg_apply_bindings(&b);
        // Uniform blocks 0 and 1 receive the same bytes, so a change to WorldLitUniforms has to
        // suit both declarations in the shader.
        const sg_range range{&uniforms, sizeof uniforms};
        sg_apply_uniforms(0, &range);
        sg_apply_uniforms(1, &range);
        sg_draw(0, shape->vertex_count, 1);
    }
}

void load_varev_gl_camera(const CameraView& camera, float aspect) {
    sgl_matrix_mode_projection();
    if (camera.orthographic) {
        // The floors keep a zero height or aspect from giving a volume without extent, which would
        // divide by zero in the matrix. A half height of 5 at aspect 1.6 spans -8 to 8 across and
        // -5 to 5 up.
        const float h = std::max(camera.orthographic_half_height, 1e-4f);
        const float a = std::max(aspect, 1e-4f);
        sgl_ortho(-a * h, a * h, -h, h, camera.near_plane, camera.far_plane);
    } else {
        sgl_perspective(camera.fov_degrees * 3.14159265358979f / 180.0f, aspect, camera.near_plane, camera.far_plane);
    }
    // The mode is left on model-view, so matrix calls made after this function build on the view
    // and not on the projection.
    sgl_matrix_mode_modelview();
    sgl_lookat(camera.position[0], camera.position[1], camera.position[2], camera.target[0], camera.target[1],
               camera.target[2], camera.up[0], camera.up[1], camera.up[2]);
}

// Without the world-lit pipeline every item is drawn through varev_gl, lit
// on the CPU, in list order.
void draw_items_with_varev_gl(const FrameView& view, float aspect) {
    // sgl_defaults resets the pipeline and the matrices, so it has to come before the two calls
    // that set them.
    sgl_defaults();
    sgl_load_pipeline(renderer_gpu().world_pipeline);
    load_varev_gl_camera(view.camera, aspect);
    const float time_seconds = renderer_frame_state().time_seconds;
    // These calls just record vertices; the sgl_draw after the loop issues them, so it has to run
    // while the scene's pass is still open.
    for (const RenderItem& item : view.render_items) draw_render_item(item, view.lights, time_seconds);
    sgl_draw();
}

// width and height are the drawable's and give the aspect ratio; scene_width and scene_height size
// the offscreen target alone. A 960 x 540 scene for a 1920 x 1080 drawable therefore still uses
// aspect 1.78, and the composite stretches it without distortion.
ScenePassResult draw_scene_pass(const FrameView& view, const sg_pass& host_pass, int width, int height,
                                int scene_width, int scene_height) {
    RendererGpu& gpu = renderer_gpu();
    ScenePassResult result;
    sg_pass pass = host_pass;
    // The pipeline and sampler are tested first because draw_display_pass needs both to show an
    // offscreen scene; without them no targets are created.
    if (gpu.scene_display_pipeline.id != 0 && gpu.scene_display_sampler.id != 0 &&
        ensure_scene_display_targets(scene_width, scene_height)) {
        // Starting from an empty sg_pass drops the host's own target, which must not stay set
        // beside these attachments.
        pass = sg_pass{};
        pass.attachments.colors[0] = gpu.scene_display.color_attachment;
        pass.attachments.depth_stencil = gpu.scene_display.depth_attachment;
        pass.label = "tovel-scene-pass";
        result.offscreen = true;
    }
    pass.action = gpu.pass_action;
    // The offscreen scene is linear and reaches the screen through the
    // composite's gamma: the authored (sRGB-encoded) background is decoded
    // for it, as the lit shader decodes surface colours.
    const auto& background = view.world_settings.background_color;
    pass.action.colors[0].clear_value =
        result.offscreen ? sg_color{authored_color_to_linear(background[0]), authored_color_to_linear(background[1]),
                                    authored_color_to_linear(background[2]), 1.0f}
                         : sg_color{background[0], background[1], background[2], 1.0f};
    // The lit shader finds its occlusion texel from its own pixel: the
    // pixel grid is the scaled scene target's, not the drawable's.
    RendererFrameState& frame = renderer_frame_state();
    frame.lit_target_width = result.offscreen ? gpu.scene_display.width : std::max(width, 1);
    frame.lit_target_height = result.offscreen ? gpu.scene_display.height : std::max(height, 1);

    sg_push_debug_group("Vorn Scene Pass");
    sg_begin_pass(&pass);
    {
        TimedScope timing("draw-scene-items");
        PerformanceTraceScope trace("rendering", "Scene draw");
        const float aspect = height < 1 ? 1.0f : static_cast<float>(width) / static_cast<float>(height);
        if (gpu.world_lit[0].plain.id != 0) {
            const std::span<const RenderItem> items = view.render_items;
            const std::span<const RetainedMeshDrawSubmission> meshes = view.retained_submissions;
            // Each surface pass runs the three sources in this fixed order.
            // primitive_items_for_pass sorts its own items and knows nothing of the other two
            // sources.
            const auto draw_pass = [&](RenderSurfacePass surface, std::optional<std::int32_t> layer) {
                draw_world_lit_vertices(view.dynamic_geometry, view.lights, view.camera, aspect, surface, layer);
                draw_retained_primitive_items(items, view.lights, view.camera, aspect, surface, layer);
                draw_retained_mesh_items(meshes, view.lights, view.camera, aspect, surface, layer);
            };
            draw_pass(RenderSurfacePass::Opaque, std::nullopt);
            // The shapes' layers arrive sorted and distinct, but the meshes then add theirs to the
            // same list, so it is sorted and thinned again: 1, 3 with 2, 3 added ends as 1, 2, 3.
            std::vector<std::int32_t> layers = decal_layers(items);
            collect_retained_decal_layers(meshes, layers);
            std::sort(layers.begin(), layers.end());
            layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
            // A layer finishes both its cutout and its blend draws before the next begins, so a
            // decal of order 2 covers one of order 1 whichever kind each of them is.
            for (const std::int32_t layer : layers) {
                draw_pass(RenderSurfacePass::DecalCutout, layer);
                draw_pass(RenderSurfacePass::DecalBlend, layer);
            }
            draw_pass(RenderSurfacePass::Transparent, std::nullopt);
        } else {
            draw_items_with_varev_gl(view, aspect);
        }
    }
    if (result.offscreen) {
        sg_end_pass();
        sg_pop_debug_group();
        // Dropping the earlier bloom view makes draw_display_pass use black unless a new one is
        // set between the two calls.
        gpu.bloom_output_texture = {};
    }
    return result;
}

void draw_display_pass(const FrameView& view, const sg_pass& host_pass, const ScenePassResult& scene,
                       const MaskPassFlags& masks) {
    RendererGpu& gpu = renderer_gpu();
    if (scene.offscreen) {
        sg_pass pass = host_pass;
        pass.action = gpu.pass_action;
        const auto& background = view.world_settings.background_color;
        // This clear goes straight to the host's target with no composite gamma after it, so the
        // authored colour is used undecoded. It stays visible if the composite below can't run.
        pass.action.colors[0].clear_value = {background[0], background[1], background[2], 1.0f};
        sg_push_debug_group("Vorn Display Pass");
        sg_begin_pass(&pass);
        // The black texture keeps the second view slot filled and adds no light when there is no
        // bloom.
        const sg_view bloom = gpu.bloom_output_texture.id != 0 ? gpu.bloom_output_texture : material_textures().black;
        if (gpu.scene_display.color_texture.id != 0 && gpu.scene_display_sampler.id != 0 &&
            gpu.scene_display_pipeline.id != 0 && bloom.id != 0) {
            sg_apply_pipeline(gpu.scene_display_pipeline);
            sg_bindings b{};
            b.views[0] = gpu.scene_display.color_texture;
            b.views[1] = bloom;
            b.samplers[0] = gpu.scene_display_sampler;
            sg_apply_bindings(&b);
            // No vertex buffer is bound: the vertex shader has to produce the three corners from
            // the vertex index.
            sg_draw(0, 3, 1);
        }
    }
    // Masks go over the scene but under the overlays, gizmo and text drawn afterwards. The idle
    // release follows the composites and has to run each frame, even without masks, because it
    // counts frames.
    draw_mask_composites(masks);
    release_idle_mask_targets(masks);
    const int frame_width = renderer_frame_state().frame_width;
    const int frame_height = renderer_frame_state().frame_height;
    draw_overlay_section(view, frame_width, frame_height);
    if (view.tool_mode) {
        draw_screen_color_vertices(view_gizmo_vertices(view.camera, frame_width, frame_height,
                                                       view.view_gizmo_hover_element, view.touch_input));
    }
    if (view.box_selection_active) {
        draw_screen_color_vertices(box_selection_vertices(view.box_select_start, view.box_select_current,
                                                          frame_width, frame_height));
    }
    // Tool mode with the free camera on hides UI text, both the font batches here and the fallback
    // text below; debug lines are still queued.
    if (!(view.tool_mode && view.free_camera_enabled)) draw_font_text_batches(frame_width, frame_height);
    // Text without a font batch, then the debug lines, in one debug-text draw.
    const bool fallback_text = !(view.tool_mode && view.free_camera_enabled) &&
                               queue_fallback_ui_text(ui_screen_item_cache(), frame_width, frame_height);
    // queue_debug_text stands first so that it runs even when fallback text is already queued;
    // with the operands swapped, || would skip it.
    if (queue_debug_text(view) || fallback_text) sdtx_draw();
    sg_end_pass();
    sg_pop_debug_group();
}

} // namespace tovel::runtime
