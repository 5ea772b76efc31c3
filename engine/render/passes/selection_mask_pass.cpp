/*
 * Highlights the selected items and the current drop target in tool mode. Each set is drawn as a
 * mask into its own offscreen target, then laid over the frame by a fullscreen composite: an
 * outline for the selection, a fill for the drop target. draw_mask_passes begins passes of its
 * own, so it must run while no other pass is open; the flags it returns then steer
 * draw_mask_composites inside the display pass and release_idle_mask_targets after it. Both masks
 * share one code path, driven by a MaskKind and a SelectionOutlineResources record, and one set of
 * pipelines for retained meshes, which has to be created before meshes can appear in a mask.
 */
#include "engine/render/passes/selection_mask_pass.hpp"

#include "engine/render/geometry/dynamic_geometry.hpp"
#include "engine/render/pipelines/pick_shader.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/passes/render_targets.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/geometry/skinning_uniforms.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace tovel::runtime {

namespace {

// Takes the strongest of the 24 texels around the pixel, with the outer ring weighted 0.66, and
// draws where a neighbour is masked but the centre isn't. One texel outside a mask of 1.0, mask is
// 1 and inside 0, so alpha clamps to 1 before the colour's own alpha. Two texels out, 0.66 is
// still above 0.18, so the result is the same. Well inside the mask, both are 1 and alpha is 0.
const char* const kOutlineFragment = R"(#version 450 core
in vec2 uv;
layout(location = 0) out vec4 frag_color;
layout(binding = 0) uniform sampler2D selection_mask_sampler;
layout(std140, binding = 0) uniform OutlineUniforms {
    vec4 color;
} outline;

void main() {
    vec2 texel = 1.0 / vec2(textureSize(selection_mask_sampler, 0));
    float centre = texture(selection_mask_sampler, uv).r;
    float neighbour = 0.0;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            if (x == 0 && y == 0) continue;
            float weight = (abs(x) <= 1 && abs(y) <= 1) ? 1.0 : 0.66;
            neighbour = max(neighbour, texture(selection_mask_sampler, uv + vec2(x, y) * texel).r * weight);
        }
    }
    float mask = smoothstep(0.02, 0.18, neighbour);
    float inside = smoothstep(0.02, 0.18, centre);
    float alpha = clamp(mask * (1.0 - inside) + max(0.0, mask - inside) * 0.35, 0.0, 1.0);
    frag_color = vec4(outline.color.rgb, alpha * outline.color.a);
}
)";

// Fills the mask and adds a lighter rim two texels wide around it. Inside, centre is 1 and rim 0,
// giving alpha 0.34; just outside, centre is 0 and rim 1, giving 0.30 in the lighter colour. The
// loop includes the centre texel, so neighbour is at least as strong as the centre.
const char* const kFillFragment = R"(#version 450 core
in vec2 uv;
layout(location = 0) out vec4 frag_color;
layout(binding = 0) uniform sampler2D drop_hover_mask_sampler;

void main() {
    vec2 texel = 1.0 / vec2(textureSize(drop_hover_mask_sampler, 0));
    float centre = smoothstep(0.02, 0.18, texture(drop_hover_mask_sampler, uv).r);
    float neighbour = 0.0;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            neighbour = max(neighbour, texture(drop_hover_mask_sampler, uv + vec2(x, y) * texel).r);
        }
    }
    float rim = max(0.0, smoothstep(0.02, 0.18, neighbour) - centre);
    frag_color = vec4(mix(vec3(0.22, 0.86, 0.68), vec3(0.92, 1.0, 0.78), rim), centre * 0.34 + rim * 0.30);
}
)";

// Its 16 bytes match the single vec4 of the outline shader's uniform block, whose size is declared
// from this array.
constexpr std::array<float, 4> kOutlineColor{0.55f, 0.78f, 1.0f, 0.96f};
// Counted in frames, not time: at 60 frames per second it is about two seconds. The delay keeps a
// brief deselection from destroying and rebuilding full-size images.
constexpr std::uint64_t kIdleFramesBeforeRelease = 121;
// The composites read the mask two texels out from each pixel; two more
// cover the difference between this projection and the rasteriser's.
constexpr int kCompositeReach = 4;

// What differs between the two masks. Most strings are labels for tracing and debugging, but
// sampler_name must equal the name of the sampler2D in the fragment source that goes with it.
struct MaskKind {
    const char* timing_name;
    const char* trace_name;
    const char* debug_group;
    const char* sampler_label;
    const char* sampler_name;
    const char* shader_label;
    const char* pipeline_label;
    const char* mask_pipeline_label;
    const char* color_label;
    const char* color_attachment_label;
    const char* texture_label;
    const char* depth_label;
    const char* depth_attachment_label;
    bool outline; // selection: outline composite; drop hover: fill composite
};

// The fields are filled by position and nearly all are strings, so two swapped entries would still
// compile; keep this order in step with the struct.
constexpr MaskKind kSelection{"draw-selection-mask",
                              "Selection mask",
                              "Vorn Selection Mask",
                              "tovel-selection-mask-sampler",
                              "selection_mask_sampler",
                              "tovel-selection-outline-shader",
                              "tovel-selection-outline-pipeline",
                              "tovel-selection-mask-pipeline",
                              "tovel-selection-mask-color",
                              "tovel-selection-mask-color-attachment",
                              "tovel-selection-mask-texture",
                              "tovel-selection-mask-depth",
                              "tovel-selection-mask-depth-attachment",
                              true};
constexpr MaskKind kDropHover{"draw-drop-hover-mask",
                              "Drop hover mask",
                              "Vorn Drop Hover Mask",
                              "tovel-drop-hover-mask-sampler",
                              "drop_hover_mask_sampler",
                              "tovel-drop-hover-fill-shader",
                              "tovel-drop-hover-fill-pipeline",
                              "tovel-drop-hover-mask-pipeline",
                              "tovel-drop-hover-mask-color",
                              "tovel-drop-hover-mask-color-attachment",
                              "tovel-drop-hover-mask-texture",
                              "tovel-drop-hover-mask-depth",
                              "tovel-drop-hover-mask-depth-attachment",
                              false};

// Used by both masks, unlike the per-mask records. The shaders are kept beside the pipelines built
// from them so that they can be destroyed later.
struct RetainedMaskObjects {
    sg_shader shader{};
    sg_shader skinned_shader{};
    GeometryPipelineSet pipelines{}; // retained, indexed, skinned, skinned-indexed; no plain
};

// Until create_retained_mask_pipelines has filled this, the handles are empty and
// draw_retained_mask_items skips the meshes.
RetainedMaskObjects& retained_mask_objects() {
    static RetainedMaskObjects objects;
    return objects;
}

// Runs on every mask draw, but each object is made just when its id is 0. The order matters: the
// composite pipeline needs its shader, and the mask pipeline needs the context.
void create_record_objects(SelectionOutlineResources& r, const MaskKind& kind) {
    if (r.mask_sampler.id == 0) {
        sg_sampler_desc d{};
        // Nearest filtering gives the composites exact texel values at whole-texel offsets.
        // Clamping makes a mask at the frame's border repeat its edge texel instead of picking up
        // the opposite side.
        d.min_filter = SG_FILTER_NEAREST;
        d.mag_filter = SG_FILTER_NEAREST;
        d.mipmap_filter = SG_FILTER_NEAREST;
        d.wrap_u = SG_WRAP_CLAMP_TO_EDGE;
        d.wrap_v = SG_WRAP_CLAMP_TO_EDGE;
        d.label = kind.sampler_label;
        r.mask_sampler = sg_make_sampler(&d);
    }
    // A record fills one of its two shader and pipeline pairs, by kind; the other pair stays
    // empty.
    sg_shader& shader = kind.outline ? r.outline_shader : r.fill_shader;
    if (shader.id == 0) {
        sg_shader_desc d{};
        d.vertex_func.source = kFullscreenVertexSource;
        d.fragment_func.source = kind.outline ? kOutlineFragment : kFillFragment;
        d.views[0].texture.stage = SG_SHADERSTAGE_FRAGMENT;
        d.samplers[0].stage = SG_SHADERSTAGE_FRAGMENT;
        d.texture_sampler_pairs[0] = {SG_SHADERSTAGE_FRAGMENT, 0, 0, kind.sampler_name};
        // The fill shader declares no uniform block, and composite uploads a colour just for the
        // outline, so the two must agree.
        if (kind.outline) d.uniform_blocks[0] = {SG_SHADERSTAGE_FRAGMENT, sizeof kOutlineColor};
        d.label = kind.shader_label;
        shader = sg_make_shader(&d);
    }
    const RendererFormats& formats = renderer_frame_state().formats;
    sg_pipeline& pipeline = kind.outline ? r.outline_pipeline : r.fill_pipeline;
    if (pipeline.id == 0) {
        const sg_pipeline_desc d = drawable_overlay_pipeline_desc(shader, kind.pipeline_label);
        pipeline = sg_make_pipeline(&d);
    }
    // The mask has a context of its own because its depth format and sample count must match the
    // mask images, not the host's target. 131072 vertices hold 43690 separate triangles, shared by
    // the items drawn through varev_gl into this mask.
    if (r.context.id == 0) {
        sgl_context_desc d{};
        d.max_vertices = 131072;
        d.max_commands = 4096;
        d.color_format = formats.framebuffer_color;
        d.depth_format = SG_PIXELFORMAT_DEPTH_STENCIL;
        d.sample_count = 1;
        r.context = sgl_make_context(&d);
    }
    // This pipeline belongs to the context, so it waits until there is one; with the id still 0, a
    // later call tries again.
    if (r.mask_pipeline.id == 0 && r.context.id != 0) {
        sg_pipeline_desc d{};
        d.depth.pixel_format = SG_PIXELFORMAT_DEPTH_STENCIL;
        d.depth.compare = SG_COMPAREFUNC_LESS_EQUAL;
        d.depth.write_enabled = true;
        d.colors[0].pixel_format = formats.framebuffer_color;
        d.sample_count = 1;
        d.label = kind.mask_pipeline_label;
        r.mask_pipeline = sgl_context_make_pipeline(r.context, &d);
    }
}

// A false result makes draw_mask_pass skip its pass. As with the scene targets, sizes are raised
// to 1 before the comparison.
bool ensure_mask_targets(SelectionOutlineResources& r, const MaskKind& kind, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (r.width == width && r.height == height && r.color_image.id != 0 && r.depth_image.id != 0) {
        return r.color_attachment.id != 0 && r.depth_attachment.id != 0 && r.color_texture.id != 0;
    }
    // The destroy call also sets width and height to 0, so the new size has to be stored after it.
    destroy_selection_overlay_targets(r);
    r.width = width;
    r.height = height;
    r.color_image =
        make_target_image(width, height, renderer_frame_state().formats.framebuffer_color, false, kind.color_label);
    r.depth_image = make_target_image(width, height, SG_PIXELFORMAT_DEPTH_STENCIL, true, kind.depth_label);
    r.color_attachment = make_attachment_view(r.color_image, false, kind.color_attachment_label);
    r.color_texture = make_texture_view(r.color_image, kind.texture_label);
    r.depth_attachment = make_attachment_view(r.depth_image, true, kind.depth_attachment_label);
    return r.color_image.id != 0 && r.depth_image.id != 0 && r.color_attachment.id != 0 &&
           r.depth_attachment.id != 0 && r.color_texture.id != 0;
}

void draw_retained_mask_items(std::span<const RetainedMeshDrawSubmission> submissions,
                              std::span<const StableEntityId> ids, std::span<const std::string> paths,
                              const CameraView& camera, float aspect) {
    const RetainedMaskObjects& objects = retained_mask_objects();
    // The light list is empty because the mask needs the items' positions and not their shading.
    const WorldLitUniforms camera_uniforms = world_lit_uniforms_for_camera(camera, {}, aspect);
    PickUniforms token;
    // The first component is 1, the same value draw_mask_pass gives the items drawn through
    // varev_gl, so the composites see both kinds alike.
    token.token[0] = 1.0f;
    const sg_range token_range{&token, sizeof token};
    std::optional<std::pair<bool, bool>> applied;
    for (const RetainedMeshDrawSubmission& s : submissions) {
        if (!render_item_is_selected(*s.item, ids, paths)) continue;
        const sg_pipeline pipeline = retained_pipeline_for(objects.pipelines, s.indexed, s.skinned);
        if (pipeline.id == 0) continue;
        // The optional starts empty, so the first mesh applies its pipeline even when both flags
        // are false; later meshes switch just when a flag changes.
        if (!applied || *applied != std::pair{s.indexed, s.skinned}) {
            sg_apply_pipeline(pipeline);
            applied = std::pair{s.indexed, s.skinned};
        }
        sg_bindings b{};
        bind_retained_submission(b, s);
        sg_apply_bindings(&b);
        const WorldLitUniforms uniforms = world_lit_uniforms_for_item(camera_uniforms, *s.item);
        const sg_range range{&uniforms, sizeof uniforms};
        sg_apply_uniforms(0, &range);
        sg_apply_uniforms(1, &token_range);
        // Uniform block 2 is filled for skinned draws alone, since the plain shader is applied
        // with blocks 0 and 1.
        if (s.skinned) {
            const SkinUniforms skin = gpu_skinning_uniforms_for_item(*s.item, *s.buffer);
            const sg_range skin_range{&skin, sizeof skin};
            sg_apply_uniforms(2, &skin_range);
        }
        // sg_draw counts indices when the pipeline is indexed and vertices when it isn't, so the
        // count has to follow the same flag as the pipeline.
        const std::uint32_t count = s.indexed ? s.buffer->index_count : s.buffer->vertex_count;
        sg_draw(0, static_cast<int>(count), 1);
    }
}

// Compares addresses, not ids: a submission counts only if its item pointer points at this very
// element of view.render_items, so a copy of an item would not be found. The search is linear in
// the number of submissions.
bool drawn_from_retained_mesh(const FrameView& view, const RenderItem& item) {
    return std::any_of(view.retained_submissions.begin(), view.retained_submissions.end(),
                       [&](const RetainedMeshDrawSubmission& s) { return s.item == &item; });
}

// The pixels the mask pass draws for the selected items, widened by the
// composites' reach and kept inside the frame: a composite's pixel further
// out reads only the cleared mask and leaves the frame as it is, so the
// composite need not run there. A built-in shape's triangles lie in its
// box, and a box wholly in front of the camera projects inside the hull of
// its corners. Anything else (a mesh, a loading shell, a box reaching
// behind the camera) may draw anywhere: no area.
std::optional<std::array<int, 4>> mask_area(const FrameView& view, std::span<const StableEntityId> ids,
                                            std::span<const std::string> paths, int width, int height) {
    std::optional<ScreenRect> area;
    for (const RenderItem& item : view.render_items) {
        if (!render_item_is_selected(item, ids, paths)) continue;
        if (drawn_from_retained_mesh(view, item) || !is_primitive_shape(item)) return std::nullopt;
        // Goes through the eight corners of the item's box, with -1 and 1 as the two ends of each
        // axis.
        for (const float a : {-1.0f, 1.0f}) {
            for (const float b : {-1.0f, 1.0f}) {
                for (const float c : {-1.0f, 1.0f}) {
                    const auto p =
                        project_world_with_camera(item_bounds_corner_to_world(item, {a, b, c}), view.camera, width, height);
                    if (!p || !std::isfinite((*p)[0]) || !std::isfinite((*p)[1])) return std::nullopt;
                    // The first corner becomes both the minimum and the maximum. Starting from
                    // zeros would stretch the area to the frame's top-left corner.
                    if (!area) area = ScreenRect{(*p)[0], (*p)[1], (*p)[0], (*p)[1]};
                    area->min_x = std::min(area->min_x, (*p)[0]);
                    area->min_y = std::min(area->min_y, (*p)[1]);
                    area->max_x = std::max(area->max_x, (*p)[0]);
                    area->max_y = std::max(area->max_y, (*p)[1]);
                }
            }
        }
    }
    // An empty rectangle differs from no area: here nothing selected is among the items, so the
    // composite is clipped to nothing, while std::nullopt makes it run over the whole frame.
    if (!area) return std::array<int, 4>{0, 0, 0, 0};
    // Clamps while the value is still a float, because converting one outside the range of int is
    // undefined.
    const auto clamped = [](float value, int limit) {
        return static_cast<int>(std::clamp(value, 0.0f, static_cast<float>(limit)));
    };
    // In a 1920-pixel-wide frame, corners from 100.3 to 180.6 give x0 = 100 - 4 = 96 and x1 = 181
    // + 4 = 185, so a width of 89. A shape wholly off the left edge has both ends clamped to 0 and
    // gets width 0.
    const int x0 = clamped(std::floor(area->min_x) - kCompositeReach, width);
    const int y0 = clamped(std::floor(area->min_y) - kCompositeReach, height);
    const int x1 = clamped(std::ceil(area->max_x) + kCompositeReach, width);
    const int y1 = clamped(std::ceil(area->max_y) + kCompositeReach, height);
    return std::array<int, 4>{x0, y0, x1 - x0, y1 - y0};
}

void draw_mask_pass(SelectionOutlineResources& r, const MaskKind& kind, const FrameView& view,
                    std::span<const StableEntityId> ids, std::span<const std::string> paths, int width, int height) {
    TimedScope timing(kind.timing_name);
    PerformanceTraceScope trace("rendering", kind.trace_name);
    sg_push_debug_group(kind.debug_group);
    create_record_objects(r, kind);
    r.idle_frames = 0;
    // Kept on the record because composite reads it later, in another pass.
    r.drawn_area = mask_area(view, ids, paths, width, height);
    if (ensure_mask_targets(r, kind, width, height) && r.context.id != 0) {
        sg_pass pass{};
        pass.attachments.colors[0] = r.color_attachment;
        pass.attachments.depth_stencil = r.depth_attachment;
        pass.action = renderer_gpu().selection_mask_pass_action;
        pass.label = kind.debug_group;
        sg_begin_pass(&pass);
        const float aspect = height < 1 ? 1.0f : static_cast<float>(width) / static_cast<float>(height);
        // The current varev_gl context is global, so the old one is saved and put back after the
        // draw; otherwise later varev_gl calls would record into the mask's context.
        const sgl_context previous = sgl_get_context();
        sgl_set_context(r.context);
        sgl_defaults();
        sgl_load_pipeline(r.mask_pipeline);
        load_varev_gl_camera(view.camera, aspect);
        RendererFrameState& frame = renderer_frame_state();
        // draw_render_item takes no mask argument and is steered through this shared state. The
        // flag has to be cleared right after the loop, or items drawn later would be treated as
        // mask items.
        frame.rendering_selection_mask = true;
        frame.selection_mask_value = 1.0f;
        for (const RenderItem& item : view.render_items) {
            // Retained meshes are left to draw_retained_mask_items below, which draws them into
            // the same pass; without this test they would be drawn twice.
            if (drawn_from_retained_mesh(view, item)) continue;
            if (render_item_is_selected(item, ids, paths)) draw_render_item(item, {}, frame.time_seconds);
        }
        frame.rendering_selection_mask = false;
        // Issues the recorded vertices while the mask's context is still current and its pass
        // still open.
        sgl_draw();
        sgl_set_context(previous);
        draw_retained_mask_items(view.retained_submissions, ids, paths, view.camera, aspect);
        sg_end_pass();
    }
    sg_pop_debug_group();
}

// Expects the display pass to be open already. It draws nothing when the targets or the pipeline
// couldn't be made, even if the flags say the mask was drawn.
void composite(const SelectionOutlineResources& r, sg_pipeline pipeline, bool outline) {
    if (r.color_texture.id == 0 || pipeline.id == 0) return;
    sg_apply_pipeline(pipeline);
    if (outline) {
        const sg_range color{kOutlineColor.data(), sizeof kOutlineColor};
        sg_apply_uniforms(0, &color);
    }
    sg_bindings b{};
    b.views[0] = r.color_texture;
    b.samplers[0] = r.mask_sampler;
    sg_apply_bindings(&b);
    // At full resolution every pixel of the composite reads 25 mask texels;
    // only those near what the mask holds can change the frame.
    if (r.drawn_area) sg_apply_scissor_rect((*r.drawn_area)[0], (*r.drawn_area)[1], (*r.drawn_area)[2],
                                            (*r.drawn_area)[3], true);
    sg_draw(0, 3, 1);
    // The scissor rectangle stays in force for later draws in the pass, so it is widened again
    // before overlays and text. The mask's size stands in for the frame's here, so the two must be
    // equal.
    if (r.drawn_area) sg_apply_scissor_rect(0, 0, r.width, r.height, true);
}

// Counts consecutive frames in which the targets exist but weren't drawn. If frame N draws the
// mask and no later one does, frame N + 121 frees the targets; a draw in between starts the count
// again. The sampler, pipelines and context stay, so the next use has just the images and views to
// rebuild.
void release_if_idle(SelectionOutlineResources& r, bool drawn) {
    if (drawn || (r.color_image.id == 0 && r.depth_image.id == 0)) {
        r.idle_frames = 0;
        return;
    }
    r.idle_frames += 1;
    if (r.idle_frames >= kIdleFramesBeforeRelease) destroy_selection_overlay_targets(r);
}

} // namespace

// The two masks have separate records, so they can be drawn and shown in the same frame. Each is
// created on first use and lives until the program ends, so references to it stay valid.
SelectionOutlineResources& selection_outline() {
    static SelectionOutlineResources record;
    return record;
}

SelectionOutlineResources& drop_hover_overlay() {
    static SelectionOutlineResources record;
    return record;
}

// Views go before the images they look into. With width and height at 0, the next
// ensure_mask_targets can't match, as it asks for at least 1 x 1.
void destroy_selection_overlay_targets(SelectionOutlineResources& r) {
    destroy_handle(r.color_attachment, sg_destroy_view);
    destroy_handle(r.depth_attachment, sg_destroy_view);
    destroy_handle(r.color_texture, sg_destroy_view);
    destroy_handle(r.color_image, sg_destroy_image);
    destroy_handle(r.depth_image, sg_destroy_image);
    r.width = 0;
    r.height = 0;
    r.idle_frames = 0;
}

// Frees users before what they use: pipelines before their shaders, and the mask pipeline before
// the context it was made in.
void destroy_selection_overlay_resources(SelectionOutlineResources& r) {
    destroy_selection_overlay_targets(r);
    destroy_handle(r.mask_sampler, sg_destroy_sampler);
    destroy_handle(r.outline_pipeline, sg_destroy_pipeline);
    destroy_handle(r.outline_shader, sg_destroy_shader);
    destroy_handle(r.fill_pipeline, sg_destroy_pipeline);
    destroy_handle(r.fill_shader, sg_destroy_shader);
    destroy_handle(r.mask_pipeline, sgl_destroy_pipeline);
    if (r.context.id != 0) {
        // If this context is the current one, the default takes its place first, so that varev_gl
        // isn't left on a destroyed context.
        if (sgl_get_context().id == r.context.id) sgl_set_context(sgl_default_context());
        sgl_destroy_context(r.context);
        r.context.id = 0;
    }
}


MaskPassFlags draw_mask_passes(const FrameView& view, int width, int height) {
    MaskPassFlags flags;
    // During box selection, and outside tool mode, both flags stay false: nothing is composited
    // and the idle count goes on.
    if (!view.tool_mode || view.box_selection_active) return flags;
    if (!view.selected_entity_ids.empty() || !view.selected_paths.empty()) {
        draw_mask_pass(selection_outline(), kSelection, view, view.selected_entity_ids, view.selected_paths, width,
                       height);
        flags.selection = true;
    }
    const bool drop_entity = view.drop_target_is_entity;
    if (drop_entity || !view.drop_target_path.empty()) {
        // The drop target is wrapped in one-element lists so that it goes through the same code as
        // the selection. The lists are passed on as spans, so they must outlive the call.
        std::vector<StableEntityId> ids;
        if (drop_entity) ids.push_back(view.drop_target_entity);
        std::vector<std::string> paths;
        if (!view.drop_target_path.empty()) paths.push_back(view.drop_target_path);
        draw_mask_pass(drop_hover_overlay(), kDropHover, view, ids, paths, width, height);
        flags.drop_hover = true;
    }
    return flags;
}

void draw_mask_composites(const MaskPassFlags& flags) {
    // The fill goes first, so the outline stays on top where an item is both selected and hovered.
    if (flags.drop_hover) composite(drop_hover_overlay(), drop_hover_overlay().fill_pipeline, false);
    if (flags.selection) composite(selection_outline(), selection_outline().outline_pipeline, true);
}

void release_idle_mask_targets(const MaskPassFlags& flags) {
    release_if_idle(selection_outline(), flags.selection);
    release_if_idle(drop_hover_overlay(), flags.drop_hover);
}

// Reads the framebuffer colour format from the frame state, so that has to be set beforehand. The
// pipelines keep this format until they are destroyed and created again.
void create_retained_mask_pipelines() {
    RetainedMaskObjects& objects = retained_mask_objects();
    const sg_shader_desc plain = make_pick_shader_desc("vorn-retained-mask-shader");
    objects.shader = sg_make_shader(&plain);
    const sg_shader_desc skinned = make_pick_skinned_shader_desc("vorn-retained-gpu-skinned-mask-shader");
    objects.skinned_shader = sg_make_shader(&skinned);
    // The masks' depth images are DEPTH_STENCIL whatever the host's depth
    // format is, so the pipelines drawing into them use it too.
    const GeometryPipelineStyle style{renderer_frame_state().formats.framebuffer_color, SG_PIXELFORMAT_DEPTH_STENCIL,
                                      true, false, sg_blend_state{}};
    // Four pipelines cover the combinations of a submission's indexed and skinned flags, since a
    // pipeline fixes both its index type and its vertex layout. The skinned layout has to go with
    // the skinned shader.
    auto& p = objects.pipelines;
    p.retained = make_geometry_pipeline(objects.shader, VertexLayout::packed, false, style, "vorn-retained-mask-pipeline");
    p.indexed =
        make_geometry_pipeline(objects.shader, VertexLayout::packed, true, style, "vorn-retained-mask-indexed-pipeline");
    p.skinned = make_geometry_pipeline(objects.skinned_shader, VertexLayout::packed_skinned, false, style,
                                       "vorn-retained-gpu-skinned-mask-pipeline");
    p.skinned_indexed = make_geometry_pipeline(objects.skinned_shader, VertexLayout::packed_skinned, true, style,
                                               "vorn-retained-gpu-skinned-mask-indexed-pipeline");
}

// The static object holds bare handles that aren't freed on exit, so this has to be called while
// the graphics library is still running. Pipelines go before the shaders they were built from.
void destroy_retained_mask_pipelines() {
    RetainedMaskObjects& objects = retained_mask_objects();
    destroy_geometry_pipeline_set(objects.pipelines);
    destroy_handle(objects.skinned_shader, sg_destroy_shader);
    destroy_handle(objects.shader, sg_destroy_shader);
}

} // namespace tovel::runtime
