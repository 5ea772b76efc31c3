/*
 * Draws the frame's items a second time with their identity tokens in place of colours and queues
 * the requested rectangle for readback. A pass first numbers the items, then makes sure that
 * targets and pipelines exist at the requested size, and then draws dynamic geometry, primitive
 * shapes and retained meshes against one shared depth buffer, so the nearest surface decides each
 * texel. The targets and pipelines persist between picks in one function static, which the draw
 * helpers read directly; they must therefore run only after ensure_resources has succeeded and
 * inside the open pass.
 */
#include "engine/render/passes/gpu_pick_pass.hpp"

#include "engine/render/geometry/dynamic_geometry.hpp"
#include "engine/render/passes/gpu_pick_identity.hpp"
#include "engine/render/pick/gpu_pick_backend.hpp"
#include "engine/render/pipelines/pick_shader.hpp"
#include "engine/render/geometry/primitive_shapes.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/passes/render_targets.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/geometry/skinning_uniforms.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"

#include <algorithm>
#include <iostream>
#include <string>

namespace tovel::runtime {

namespace {

bool valid(sg_resource_state state) { return state == SG_RESOURCESTATE_VALID; }

// Of the pipelines only the plain one is required. The others are tested draw by draw in
// draw_retained_meshes, so a failed skinned pipeline costs the skinned meshes but not the whole
// pick.
bool drawable(const GpuPickingResources& r) {
    return valid(sg_query_image_state(r.color_image)) && valid(sg_query_image_state(r.depth_image)) &&
           valid(sg_query_view_state(r.color_attachment)) && valid(sg_query_view_state(r.depth_attachment)) &&
           valid(sg_query_pipeline_state(r.pipelines.plain));
}

void create_resources(GpuPickingResources& r, int width, int height) {
    r.width = width;
    r.height = height;
    r.color_image = make_varev_gpu_pick_color_image(width, height);
    r.depth_image = make_target_image(width, height, renderer_frame_state().formats.framebuffer_depth, true,
                                      "vorn-editor-gpu-pick-depth");
    r.color_attachment = make_attachment_view(r.color_image, false, "vorn-editor-gpu-pick-color-attachment");
    r.depth_attachment = make_attachment_view(r.depth_image, true, "vorn-editor-gpu-pick-depth-attachment");
    const sg_shader_desc shader = make_pick_shader_desc("vorn-editor-gpu-pick-shader");
    r.pick_shader = sg_make_shader(&shader);
    const sg_shader_desc skinned = make_pick_skinned_shader_desc("vorn-editor-gpu-pick-skinned-shader");
    r.skinned_pick_shader = sg_make_shader(&skinned);
    // The formats repeat those of the pass's attachments, which a pipeline has to match. The blend
    // state stays at its default because tokens must reach the target unmixed: an even blend of
    // tokens 3 and 5 would read as 4, another entity.
    const GeometryPipelineStyle style{SG_PIXELFORMAT_RGBA32F, renderer_frame_state().formats.framebuffer_depth, true,
                                      false, sg_blend_state{}};
    r.pipelines = make_geometry_pipeline_set(
        r.pick_shader, r.skinned_pick_shader, style,
        {"vorn-editor-gpu-pick-pipeline", "vorn-editor-gpu-pick-indexed-pipeline", "vorn-editor-gpu-pick-skinned-pipeline",
         "vorn-editor-gpu-pick-skinned-indexed-pipeline"});
}

// Whether the resources are ready to draw at `width` x `height`, creating
// them when they are not; marks picking unavailable for good when they
// cannot be made.
bool ensure_resources(int width, int height) {
    GpuPickingResources& r = gpu_picking();
    if (r.unavailable) return false;
    // The images have a fixed size, so a new extent means starting over. This destroys the
    // pipelines too, and create_resources then builds everything again. A width of 0 means that
    // nothing is held yet.
    if (r.width != 0 && (r.width != width || r.height != height)) destroy_gpu_picking_resources();
    if (drawable(r)) return true;
    if (!sg_query_pixelformat(SG_PIXELFORMAT_RGBA32F).render) {
        r.unavailable = true;
        return false;
    }
    // Releases whatever an incomplete set still holds, since create_resources overwrites the
    // handles without looking at them.
    destroy_gpu_picking_resources();
    create_resources(r, width, height);
    if (drawable(r) && valid(sg_query_shader_state(r.pick_shader))) return true;
    destroy_gpu_picking_resources();
    // Set after the cleanup, and from then on the first test above returns false without trying to
    // create anything again.
    r.unavailable = true;
    return false;
}

// Slot 0 takes the camera and item block, slot 1 the token. Both are sent for each draw, after the
// pipeline has been applied; skinned draws add slot 2 themselves.
void apply_pick_uniforms(const WorldLitUniforms& uniforms, float token) {
    const sg_range world{&uniforms, sizeof uniforms};
    sg_apply_uniforms(0, &world);
    PickUniforms pick;
    pick.token[0] = token;
    const sg_range pick_range{&pick, sizeof pick};
    sg_apply_uniforms(1, &pick_range);
}

// Tallies for the log line. Only draw_retained_meshes fills them, so dynamic geometry and
// primitive shapes do not show up in the numbers.
struct PickDrawCounts {
    int static_draws = 0;
    int skinned_draws = 0;
    int skipped_draws = 0;
    int unresolved_draws = 0;
};

// The request's excluded entities, and the drop preview: it has no identity
// and rests on the very surface a drop pick looks for.
bool left_out_of_pick(const FrameView& view, const GpuPickPassRequest& request, const RenderItem& item) {
    // The preview is the last render item and is recognised by address, so callers must pass a
    // reference into view.render_items; a copy of the item would not be left out here.
    if (view.drop_preview_item && !view.render_items.empty() && &item == &view.render_items.back()) return true;
    return request.excluded_entities.contains(item.entity_id);
}

void draw_dynamic_geometry(const FrameView& view, const GpuPickPassRequest& request, const GpuGpuPickTargetMap& map,
                           const WorldLitUniforms& camera_uniforms) {
    const DynamicWorldLitGeometry& geometry = view.dynamic_geometry;
    // Without vertices, or when the upload fails, this part of the scene is absent from the pick
    // while the other two helpers still draw.
    if (geometry.vertices.empty() || !upload_world_lit_vertices(geometry)) return;
    const GpuPickingResources& r = gpu_picking();
    sg_apply_pipeline(r.pipelines.plain);
    sg_bindings b{};
    b.vertex_buffers[0] = renderer_gpu().world_lit_vertex_buffer;
    sg_apply_bindings(&b);
    // Opaque ranges one by one, so that each gets its own token; the leading
    // vertices are in world space under the camera uniforms.
    for (const DynamicWorldLitDrawRange& range : geometry.ranges) {
        if (range.vertex_count < 1) continue;
        if (range.item != nullptr && left_out_of_pick(view, request, *range.item)) continue;
        // A range without an item is still drawn, with token 0: it covers what lies behind it, so
        // a pick there finds nothing instead of an entity hidden by that surface.
        apply_pick_uniforms(camera_uniforms, range.item != nullptr ? map.token_for(*range.item) : 0.0f);
        sg_draw(range.first_vertex, range.vertex_count, 1);
    }
    for (const DynamicWorldLitDrawRange& range : geometry.transparent_ranges) {
        // Unlike the opaque ranges, a transparent one without an item is left out, because its
        // uniforms are built from the item.
        if (range.vertex_count < 1 || range.item == nullptr) continue;
        if (left_out_of_pick(view, request, *range.item)) continue;
        apply_pick_uniforms(world_space_item_uniforms(camera_uniforms, *range.item), map.token_for(*range.item));
        sg_draw(range.first_vertex, range.vertex_count, 1);
    }
}

void draw_primitive_shapes(const FrameView& view, const GpuPickPassRequest& request, const GpuGpuPickTargetMap& map,
                           const WorldLitUniforms& camera_uniforms) {
    const GpuPickingResources& r = gpu_picking();
    // One pipeline serves all shapes, as they are drawn from a vertex buffer without indices. It
    // is applied again here so that this helper does not depend on draw_dynamic_geometry, which
    // can return before applying it.
    sg_apply_pipeline(r.pipelines.plain);
    for (const RenderItem& item : view.render_items) {
        if (!is_primitive_shape(item) || left_out_of_pick(view, request, item)) continue;
        const RetainedPrimitiveBuffer* shape = retained_primitive_buffer(item.shape_kind);
        if (shape == nullptr || shape->vertex_count < 1) continue;
        sg_bindings b{};
        b.vertex_buffers[0] = shape->buffer;
        sg_apply_bindings(&b);
        apply_pick_uniforms(world_lit_uniforms_for_item(camera_uniforms, item), map.token_for(item));
        sg_draw(0, shape->vertex_count, 1);
    }
}

void draw_retained_meshes(const FrameView& view, const GpuPickPassRequest& request, const GpuGpuPickTargetMap& map,
                          const WorldLitUniforms& camera_uniforms, PickDrawCounts& counts) {
    const GpuPickingResources& r = gpu_picking();
    // The kind of pipeline applied last, as indexed and skinned flags. It starts empty because the
    // pipeline left by the helpers before this one is not tracked, so the first drawable
    // submission applies its own. Two static indexed meshes followed by a skinned indexed one cost
    // two pipeline changes, not three.
    std::optional<std::pair<bool, bool>> applied;
    for (const RetainedMeshDrawSubmission& s : view.retained_submissions) {
        if (left_out_of_pick(view, request, *s.item)) continue;
        const sg_pipeline pipeline = retained_pipeline_for(r.pipelines, s.indexed, s.skinned);
        // A skipped submission leaves the remembered flags alone, which still describe the
        // pipeline in force.
        if (pipeline.id == 0 || !valid(sg_query_pipeline_state(pipeline))) {
            counts.skipped_draws += 1;
            continue;
        }
        if (!applied || *applied != std::pair{s.indexed, s.skinned}) {
            sg_apply_pipeline(pipeline);
            applied = std::pair{s.indexed, s.skinned};
        }
        sg_bindings b{};
        bind_retained_submission(b, s);
        sg_apply_bindings(&b);
        const float token = map.token_for(*s.item);
        apply_pick_uniforms(world_lit_uniforms_for_item(camera_uniforms, *s.item), token);
        if (s.skinned) {
            const SkinUniforms skin = gpu_skinning_uniforms_for_item(*s.item, *s.buffer);
            const sg_range skin_range{&skin, sizeof skin};
            sg_apply_uniforms(2, &skin_range);
        }
        const std::uint32_t count = s.indexed ? s.buffer->index_count : s.buffer->vertex_count;
        sg_draw(0, static_cast<int>(count), 1);
        (s.skinned ? counts.skinned_draws : counts.static_draws) += 1;
        // Such a mesh has been drawn and hides what is behind it, but its texels name nothing.
        // This happens, for example, to an item with neither an entity id nor a path.
        if (token <= 0.0f) counts.unresolved_draws += 1;
    }
}

void log_pick_counts(const PickDrawCounts& counts) {
    // Quiet unless a mesh was skipped or drew without an identity, so an ordinary pick logs
    // nothing. The pipeline states are printed as their raw enum numbers.
    if (!runtime_logs_enabled() || (counts.skipped_draws == 0 && counts.unresolved_draws == 0)) return;
    const GpuPickingResources& r = gpu_picking();
    std::string line = "[gpu-pick] static-pipeline=" +
                       std::to_string(static_cast<int>(sg_query_pipeline_state(r.pipelines.indexed))) +
                       " skinned-pipeline=" +
                       std::to_string(static_cast<int>(sg_query_pipeline_state(r.pipelines.skinned_indexed))) +
                       " static-draws=" + std::to_string(counts.static_draws) +
                       " skinned-draws=" + std::to_string(counts.skinned_draws) +
                       " skipped-draws=" + std::to_string(counts.skipped_draws) +
                       " unresolved-identity-draws=" + std::to_string(counts.unresolved_draws) + "\n";
    std::cerr << line;
}

} // namespace

GpuPickingResources& gpu_picking() {
    static GpuPickingResources resources;
    return resources;
}

// Views go before their images and pipelines before their shaders, so nothing is released while
// something held here still refers to it. It also runs on partly created sets, from
// ensure_resources.
void destroy_gpu_picking_resources() {
    GpuPickingResources& r = gpu_picking();
    r.width = 0;
    r.height = 0;
    destroy_handle(r.color_attachment, sg_destroy_view);
    destroy_handle(r.depth_attachment, sg_destroy_view);
    destroy_handle(r.color_image, sg_destroy_image);
    destroy_handle(r.depth_image, sg_destroy_image);
    destroy_geometry_pipeline_set(r.pipelines);
    destroy_handle(r.pick_shader, sg_destroy_shader);
    destroy_handle(r.skinned_pick_shader, sg_destroy_shader);
}

std::optional<std::vector<GpuPickTarget>> draw_gpu_pick_pass(const FrameView& view, const GpuPickPassRequest& request) {
    GpuGpuPickTargetMap map = GpuGpuPickTargetMap::build(view.render_items);
    // At least one texel each way, which also keeps the aspect ratio below from dividing by zero.
    const int width = std::max(request.target_width, 1);
    const int height = std::max(request.target_height, 1);
    // Without a region the request is for a single texel, whatever its region size says.
    const int region_width = request.region ? request.region_width : 1;
    const int region_height = request.region ? request.region_height : 1;
    if (!ensure_resources(width, height)) return std::nullopt;
    const GpuPickingResources& r = gpu_picking();

    // The view comes from the request's camera, and the aspect ratio from the pick target rather
    // than the window.
    const WorldLitUniforms camera_uniforms = world_lit_uniforms_for_camera(
        request.camera, {}, static_cast<float>(width) / static_cast<float>(height), current_world_lit_frame_inputs());
    sg_push_debug_group("Vorn Editor GPU Pick");
    sg_pass pass{};
    pass.attachments.colors[0] = r.color_attachment;
    pass.attachments.depth_stencil = r.depth_attachment;
    pass.action.colors[0].load_action = SG_LOADACTION_CLEAR;
    // Token 0 and depth 1, so a texel that no draw reaches reads as nothing at the far end of the
    // depth range.
    pass.action.colors[0].clear_value = {0.0f, 1.0f, 0.5f, 0.5f};
    pass.action.depth.load_action = SG_LOADACTION_CLEAR;
    pass.action.depth.clear_value = 1.0f;
    pass.label = "vorn-editor-gpu-pick-pass";
    sg_begin_pass(&pass);
    // The viewport spans the whole target so that the projection stays that of the full picture;
    // only the scissor narrows drawing to the rectangle that is read back.
    sg_apply_viewport(0, 0, width, height, true);
    sg_apply_scissor_rect(request.pick_x, request.pick_y, region_width, region_height, true);
    PickDrawCounts counts;
    draw_dynamic_geometry(view, request, map, camera_uniforms);
    draw_primitive_shapes(view, request, map, camera_uniforms);
    draw_retained_meshes(view, request, map, camera_uniforms, counts);
    log_pick_counts(counts);
    sg_end_pass();
    sg_pop_debug_group();
    // Queued after the pass has ended, when the target's contents are complete. The rectangle is
    // the one given to the scissor; texels outside it hold only the clear value.
    enqueue_varev_gpu_pick_readback(r.color_image, request.request_id, request.pick_x, request.pick_y, region_width,
                                    region_height, width, height);
    // Has to stay behind the draws, which still look up tokens in the map.
    return map.take_targets();
}

} // namespace tovel::runtime
