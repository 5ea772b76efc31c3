/*
 * Draws the shadow map and hands it to later passes. Pipelines are created first; then
 * run_shadow_map_pass, once a frame, readies the targets, fits the frame and redraws only when the
 * signature changed or a skinned mesh is present. Readers use fresh_shadow_frame and
 * current_shadow_map_view until end_shadow_frame closes the frame. Targets, state and GPU objects
 * live in three function statics, and the drawn content outlasts the frame so that a still scene
 * costs no draw.
 */
#include "engine/render/passes/shadow_map_pass.hpp"

#include "engine/render/geometry/dynamic_geometry.hpp"
#include "engine/render/pipelines/pass_pipelines.hpp"
#include "engine/render/geometry/primitive_shapes.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/passes/render_targets.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/geometry/retained_mesh_draws.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/geometry/skinning_uniforms.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/render/pipelines/world_lit_uniforms.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace tovel::runtime {

namespace {

// Projects straight onto the cascade's axes without a matrix: a point 2 along right with an extent
// of 4 lands at x = 0.5. Depth is clamped to 0..1, so a caster outside the range is flattened onto
// its near or far end instead of being clipped away. Only element 0 of the shadow arrays is read.
const char* const kShadowVertexMain = R"(
layout(location = 0) in vec3 a_position;
out float v_depth;

void main() {
    vec3 p = a_position;
    vec3 world = u.model_origin.xyz + u.model_x.xyz * p.x + u.model_y.xyz * p.y + u.model_z.xyz * p.z;
    vec3 rel = world - u.shadow_origin_far[0].xyz;
    float x = dot(rel, u.shadow_right_extent[0].xyz) / max(u.shadow_right_extent[0].w, 0.0001);
    float y = dot(rel, u.shadow_up_extent[0].xyz) / max(u.shadow_up_extent[0].w, 0.0001);
    float depth = clamp(dot(rel, u.shadow_forward_bias[0].xyz) / max(u.shadow_origin_far[0].w, 0.0001), 0.0, 1.0);
    v_depth = depth;
    gl_Position = vec4(x, y, depth, 1.0);
}
)";

// Same projection as the plain shader, after the joints have moved the point. The two must stay in
// step, or skinned and rigid casters would disagree in the map.
const char* const kSkinnedShadowVertexMain = R"(
layout(location = 0) in vec3 a_position;
layout(location = 6) in uvec4 a_joints;
layout(location = 7) in vec4 a_weights;
out float v_depth;

void main() {
    vec3 p = skinned_point(a_position, a_joints, a_weights);
    vec3 world = u.model_origin.xyz + u.model_x.xyz * p.x + u.model_y.xyz * p.y + u.model_z.xyz * p.z;
    vec3 rel = world - u.shadow_origin_far[0].xyz;
    float x = dot(rel, u.shadow_right_extent[0].xyz) / max(u.shadow_right_extent[0].w, 0.0001);
    float y = dot(rel, u.shadow_up_extent[0].xyz) / max(u.shadow_up_extent[0].w, 0.0001);
    float depth = clamp(dot(rel, u.shadow_forward_bias[0].xyz) / max(u.shadow_origin_far[0].w, 0.0001), 0.0, 1.0);
    v_depth = depth;
    gl_Position = vec4(x, y, depth, 1.0);
}
)";

// Depth goes into the colour target as well, because the colour texture is the one handed to later
// passes.
const char* const kShadowFragment = R"(#version 450 core
in float v_depth;
layout(location = 0) out vec4 frag_color;
void main() { frag_color = vec4(v_depth, v_depth, v_depth, 1.0); }
)";

// The source strings are members so that the c_str pointers in the shader descriptions stay valid.
// The vertex buffer starts empty and is made by the first map that has dynamic vertices.
struct ShadowObjects {
    std::string vertex_source;
    std::string skinned_vertex_source;
    sg_shader shader{};
    sg_shader skinned_shader{};
    GeometryPipelineSet pipelines{};
    sg_buffer vertex_buffer{}; // shadow_map_vertex_buffer
    std::size_t vertex_buffer_capacity = 0;
};

ShadowObjects& shadow_objects() {
    static ShadowObjects objects;
    return objects;
}

// Images and texture of the right size are kept, and the answer then depends on whether both
// attachments exist. Otherwise the whole set is rebuilt, which also discards the drawn content.
// False means the pass can't draw this frame.
bool ensure_targets(int side) {
    ShadowMapTargets& t = shadow_map_targets();
    if (t.size == side && t.color_image.id != 0 && t.depth_image.id != 0 && t.color_texture.id != 0) {
        return t.color_attachment.id != 0 && t.depth_attachment.id != 0;
    }
    destroy_shadow_map_targets();
    // Set after the destroy call, which zeroes it.
    t.size = side;
    const RendererFormats& formats = renderer_frame_state().formats;
    t.color_image = make_target_image(side, side, formats.shadow_color, false, "tovel-shadow-map-color");
    t.depth_image = make_target_image(side, side, formats.framebuffer_depth, true, "tovel-shadow-map-depth");
    t.color_attachment = make_attachment_view(t.color_image, false, "tovel-shadow-map-color-attachment");
    t.color_texture = make_texture_view(t.color_image, "tovel-shadow-map-color-texture");
    t.depth_attachment = make_attachment_view(t.depth_image, true, "tovel-shadow-map-depth-attachment");
    return t.color_image.id != 0 && t.depth_image.id != 0 && t.color_attachment.id != 0 && t.depth_attachment.id != 0 &&
           t.color_texture.id != 0;
}

// Withdraws the shadow for this frame: readers get no frame and the fallback view. Clearing
// content_valid also forces a redraw when shadows return, even if the scene is the same as before.
void no_frame() {
    ShadowMapState& s = shadow_map_state();
    s.frame = ShadowFrame{};
    s.fresh = false;
    s.content_valid = false;
    s.signature = 0;
}

void apply_world(const WorldLitUniforms& uniforms) {
    const sg_range range{&uniforms, sizeof uniforms};
    sg_apply_uniforms(0, &range);
}

// Draws three kinds of caster in turn: the dynamic vertex stream, primitive shapes from shared
// buffers, and retained meshes. It runs once per cascade inside the open pass, with viewport and
// scissor already set to the cascade's tile.
void draw_cascade(const FrameView& view, const ShadowCascade& cascade, bool dynamic_uploaded) {
    const ShadowObjects& o = shadow_objects();
    WorldLitUniforms base;
    // Whatever the cascade's number, it goes into element 0, the one the shadow shaders read.
    base.shadow_right_extent[0] = {cascade.right[0], cascade.right[1], cascade.right[2], cascade.extent_x};
    base.shadow_up_extent[0] = {cascade.up[0], cascade.up[1], cascade.up[2], cascade.extent_y};
    base.shadow_forward_bias[0] = {cascade.forward[0], cascade.forward[1], cascade.forward[2], cascade.depth_bias};
    base.shadow_origin_far[0] = {cascade.origin[0], cascade.origin[1], cascade.origin[2], cascade.depth_range};

    const DynamicWorldLitGeometry& geometry = view.dynamic_geometry;
    if (dynamic_uploaded) {
        sg_apply_pipeline(o.pipelines.plain);
        sg_bindings b{};
        b.vertex_buffers[0] = o.vertex_buffer;
        sg_apply_bindings(&b);
        // The base vertices carry no item here, so they can't be culled and go into every cascade;
        // the ranges after them are tested one by one.
        if (geometry.base_vertex_count > 0) {
            apply_world(base);
            sg_draw(0, geometry.base_vertex_count, 1);
        }
        for (const DynamicWorldLitDrawRange& range : geometry.transparent_ranges) {
            if (range.vertex_count < 1 || range.item == nullptr) continue;
            if (!shadow_cascade_contains_item(cascade, *range.item)) continue;
            // The stream's vertices are already in world space.
            apply_world(world_space_item_uniforms(base, render_item_for_material_slot(*range.item, range.material_slot)));
            sg_draw(range.first_vertex, range.vertex_count, 1);
        }
    }

    // The pipeline is applied at the first shape that survives the tests, so a cascade without
    // shapes doesn't switch. The stream above can't be relied on for it, since it may have been
    // skipped.
    bool plain_applied = false;
    for (const RenderItem& item : view.render_items) {
        // Decals are left out, so a primitive used as a decal casts no shadow from this loop.
        if (!is_primitive_shape(item) || item.material.is_decal() || !shadow_cascade_contains_item(cascade, item)) continue;
        const RetainedPrimitiveBuffer* shape = retained_primitive_buffer(item.shape_kind);
        if (shape == nullptr || shape->vertex_count < 1) continue;
        if (!plain_applied) {
            sg_apply_pipeline(o.pipelines.plain);
            plain_applied = true;
        }
        sg_bindings b{};
        b.vertex_buffers[0] = shape->buffer;
        sg_apply_bindings(&b);
        apply_world(world_lit_uniforms_for_item(base, item));
        sg_draw(0, shape->vertex_count, 1);
    }

    // The predicate gives retained meshes the same sphere test as the primitives above.
    draw_retained_geometry_submeshes(view.retained_submissions, o.pipelines, base, false, 1,
                                     [&](const RenderItem& item) { return shadow_cascade_contains_item(cascade, item); });
}

void render_map(const FrameView& view, const ShadowFrame& frame, int side) {
    TimedScope timing("draw-shadow-map");
    PerformanceTraceScope trace("rendering", "Shadow map");
    sg_push_debug_group("Vorn Shadow Map");
    ShadowObjects& o = shadow_objects();
    const ShadowMapTargets& t = shadow_map_targets();
    if (frame.enabled != 0 && o.pipelines.plain.id != 0 && t.color_attachment.id != 0 && t.depth_attachment.id != 0) {
        const DynamicWorldLitGeometry& geometry = view.dynamic_geometry;
        bool dynamic_uploaded = false;
        // The stream is uploaded once, before the pass opens, and shared by all cascades. If the
        // buffer can't be provided, only the stream's casters are missing; shapes and retained
        // meshes are still drawn.
        if (!geometry.vertices.empty()) {
            const std::size_t bytes = geometry.vertices.size() * sizeof(WorldLitVertex);
            if (ensure_stream_vertex_buffer(o.vertex_buffer, o.vertex_buffer_capacity, bytes,
                                            "tovel-shadow-map-dynamic-vertices")) {
                const sg_range data{geometry.vertices.data(), bytes};
                sg_update_buffer(o.vertex_buffer, &data);
                dynamic_uploaded = true;
            }
        }
        sg_pass pass{};
        pass.attachments.colors[0] = t.color_attachment;
        pass.attachments.depth_stencil = t.depth_attachment;
        pass.action.colors[0].load_action = SG_LOADACTION_CLEAR;
        // Clearing colour and depth to 1, the far end, makes a texel that no caster touched read
        // as unshadowed. The clear covers the whole atlas, including the tile no cascade uses.
        pass.action.colors[0].clear_value = {1.0f, 1.0f, 1.0f, 1.0f};
        pass.action.depth.load_action = SG_LOADACTION_CLEAR;
        pass.action.depth.clear_value = 1.0f;
        pass.label = "tovel-shadow-map-pass";
        sg_begin_pass(&pass);
        // For a side of 2048 an atlas scale of 0.5 gives tiles of 1024, and a scale of 1 gives the
        // single frame the whole map.
        const int tile = std::max(1, static_cast<int>(std::lround(static_cast<float>(side) * frame.atlas_scale)));
        for (int i = 0; i < frame.cascade_count && i < 4; ++i) {
            const ShadowCascade& cascade = frame.cascades[static_cast<std::size_t>(i)];
            sg_apply_viewport(cascade.tile_x * tile, cascade.tile_y * tile, tile, tile, true);
            // The scissor matches the viewport so that no cascade writes into its neighbour's
            // tile. In a 2048 map cascade 2 occupies x 0 to 1024 and y 1024 to 2048.
            sg_apply_scissor_rect(cascade.tile_x * tile, cascade.tile_y * tile, tile, tile, true);
            draw_cascade(view, cascade, dynamic_uploaded);
        }
        sg_end_pass();
        // Counts maps really drawn; frames that reuse the old content leave it alone.
        shadow_map_state().render_count += 1;
    }
    sg_pop_debug_group();
}

} // namespace

ShadowMapTargets& shadow_map_targets() {
    static ShadowMapTargets targets;
    return targets;
}

ShadowMapState& shadow_map_state() {
    static ShadowMapState state;
    return state;
}

// A plan of 100 gives 256 and one of 8192 gives 4096. The lower bound also keeps the side above
// zero, which build_shadow_frame divides by.
int shadow_map_side(int plan_size) { return std::clamp(plan_size, 256, 4096); }

// Views go before the images they refer to. The content flag and signature are reset too, because
// the drawn texels are gone and a matching signature would otherwise skip the redraw into new
// images.
void destroy_shadow_map_targets() {
    ShadowMapTargets& t = shadow_map_targets();
    destroy_handle(t.color_texture, sg_destroy_view);
    destroy_handle(t.color_attachment, sg_destroy_view);
    destroy_handle(t.depth_attachment, sg_destroy_view);
    destroy_handle(t.color_image, sg_destroy_image);
    destroy_handle(t.depth_image, sg_destroy_image);
    t.size = 0;
    shadow_map_state().content_valid = false;
    shadow_map_state().signature = 0;
}

// Each early exit goes through no_frame, so a frame without shadows never shows the previous
// one's. Skinned pipelines are not part of the check; the plain and indexed ones are.
void run_shadow_map_pass(const FrameView& view, const RenderPassPlan& plan, float aspect) {
    const ShadowObjects& o = shadow_objects();
    if (!plan.enabled || o.pipelines.plain.id == 0 || o.pipelines.indexed.id == 0) return no_frame();
    const int side = shadow_map_side(static_cast<int>(plan.width));
    if (!ensure_targets(side)) return no_frame();
    const std::optional<ShadowFrame> frame = build_shadow_frame(view.render_items, view.lights, view.camera, aspect, side);
    if (!frame) return no_frame();
    ShadowMapState& s = shadow_map_state();
    // The frame is published before the reuse test, so readers get this frame's values even when
    // the texels are kept from an earlier one.
    s.frame = *frame;
    s.fresh = true;
    // The index is valid here because it was chosen from this same span of lights.
    const std::uint64_t signature =
        shadow_scene_signature(side, *frame, view.lights[frame->light_index], view.render_items);
    // Joint movement doesn't show in the signature, so one skinned submission is enough to redraw
    // the map each frame.
    const bool skinned = std::any_of(view.retained_submissions.begin(), view.retained_submissions.end(),
                                     [](const RetainedMeshDrawSubmission& sub) { return sub.skinned; });
    if (s.content_valid && signature == s.signature && !skinned) return;
    render_map(view, *frame, side);
    // Stored after drawing, so the signature describes what the map now holds.
    s.signature = signature;
    s.content_valid = true;
}

// The pointer leads into the shared state: the next run_shadow_map_pass overwrites what it points
// to, so it shouldn't be kept past the frame. Null means that there is no shadow to apply.
const ShadowFrame* fresh_shadow_frame() {
    const ShadowMapState& s = shadow_map_state();
    return s.fresh && s.frame.enabled != 0 ? &s.frame : nullptr;
}

// Falls back to a substitute view when there is no fresh frame, no valid content or no texture, so
// that a shader expecting a shadow map still has one to bind.
sg_view current_shadow_map_view() {
    const ShadowMapState& s = shadow_map_state();
    const ShadowMapTargets& t = shadow_map_targets();
    if (fresh_shadow_frame() != nullptr && s.content_valid && t.color_texture.id != 0) return t.color_texture;
    return renderer_gpu().shadow_map_fallback_view;
}

// Only freshness ends here; signature and content stay, which lets the next frame reuse the map.
void end_shadow_frame() { shadow_map_state().fresh = false; }

// The renderer's formats must be set beforehand, since the pipelines take their colour and depth
// formats from them, the same ones ensure_targets uses for the images.
void create_shadow_map_pipelines() {
    ShadowObjects& o = shadow_objects();
    // GLSL wants the version line first, so it is put in front of the generated uniform block.
    // Block numbers 0 and 1 in the sources must match the uniform_blocks entries below.
    o.vertex_source = "#version 450 core\n" + world_uniform_block_glsl(0, "WorldUniformsVertex") + kShadowVertexMain;
    o.skinned_vertex_source = "#version 450 core\n" + world_uniform_block_glsl(0, "WorldUniformsVertex") +
                              skinning_glsl(1) + kSkinnedShadowVertexMain;
    sg_shader_desc plain{};
    plain.vertex_func.source = o.vertex_source.c_str();
    plain.fragment_func.source = kShadowFragment;
    plain.uniform_blocks[0] = {SG_SHADERSTAGE_VERTEX, sizeof(WorldLitUniforms)};
    plain.label = "tovel-shadow-map-shader";
    o.shader = sg_make_shader(&plain);
    // Copying the plain description keeps the fragment stage and block 0 identical; the skinned
    // shader adds its joint block and palette buffer to them.
    sg_shader_desc skinned = plain;
    skinned.vertex_func.source = o.skinned_vertex_source.c_str();
    skinned.uniform_blocks[1] = {SG_SHADERSTAGE_VERTEX, sizeof(SkinUniforms)};
    skinned.views[kJointPaletteSlot].storage_buffer = {SG_SHADERSTAGE_VERTEX, true};
    skinned.label = "vorn-shadow-map-gpu-skinned-shader";
    o.skinned_shader = sg_make_shader(&skinned);
    const RendererFormats& formats = renderer_frame_state().formats;
    const GeometryPipelineStyle style{formats.shadow_color, formats.framebuffer_depth, true, false, sg_blend_state{}};
    o.pipelines = make_geometry_pipeline_set(o.shader, o.skinned_shader, style,
                                             {"tovel-shadow-map-pipeline", "tovel-shadow-map-indexed-pipeline",
                                              "vorn-shadow-map-gpu-skinned-pipeline",
                                              "vorn-shadow-map-gpu-skinned-indexed-pipeline"},
                                             VertexLayout::full_positions);
}

// Pipelines are released before the shaders they were built from. The targets have their own
// function, but resetting the state means that whatever they hold no longer counts as valid.
void destroy_shadow_map_pipelines() {
    ShadowObjects& o = shadow_objects();
    destroy_handle(o.vertex_buffer, sg_destroy_buffer);
    // Must be reset along with the buffer, or a later upload could take the old capacity for a
    // buffer that no longer exists.
    o.vertex_buffer_capacity = 0;
    destroy_geometry_pipeline_set(o.pipelines);
    destroy_handle(o.skinned_shader, sg_destroy_shader);
    destroy_handle(o.shader, sg_destroy_shader);
    shadow_map_state() = ShadowMapState{};
}

} // namespace tovel::runtime
