/*
 * Produces a screen-space ambient occlusion texture from the frame's geometry. One pass rasterises
 * normals and linear depth, a second searches that image for horizons and writes raw visibility,
 * and a third smooths it without crossing edges. The pipelines must be created before the pass
 * runs, while the targets are made on demand at the planned size. Both live in function-local
 * statics, and a flag in the renderer frame state records whether the filtered result may be used.
 * Readers get the texture through current_ambient_occlusion_view, which falls back to another view
 * when that flag is off.
 */
#include "engine/render/passes/ambient_occlusion_pass.hpp"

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
#include "engine/render/state/vector_math.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace tovel::runtime {

namespace {

// Packs the normal into rgb as n * 0.5 + 0.5 and the depth along the camera's forward axis into
// alpha, divided by clip_far.x: a depth of 50 with 200 there stores 0.25. The depth is linear, so
// the later stages rebuild positions with a multiplication. A near-zero normal becomes straight
// up, as normalising it would divide by zero. The uniform block u and the version line are
// prepended when the pipelines are created.
const char* const kGeometryFragment = R"(
in vec3 v_world;
in vec3 v_normal;
layout(location = 0) out vec4 frag_color;
void main() {
    vec3 n = dot(v_normal, v_normal) < 0.000001 ? vec3(0.0, 1.0, 0.0) : normalize(v_normal);
    float view_depth = dot(v_world - u.camera_eye.xyz, u.camera_forward_near.xyz);
    frag_color = vec4(n * 0.5 + 0.5, clamp(view_depth / max(u.clip_far.x, 0.0001), 0.0, 1.0));
}
)";

// Shared by the evaluate and denoise stages.
const char* const kOcclusionCommon = R"(#version 450 core
in vec2 uv;
layout(location = 0) out vec4 frag_color;
layout(std140, binding = 0) uniform AmbientOcclusionUniforms {
    vec4 camera_right_aspect;
    vec4 camera_up_tan_half_fov;
    vec4 camera_forward_near;
    vec4 clip_far;
    vec4 target_size;
    vec4 effect_params;
} ao;

float fast_acos(float x) {
    float t = abs(clamp(x, -1.0, 1.0));
    float r = (-0.156583 * t + 1.570796) * sqrt(max(0.0, 1.0 - t));
    return x >= 0.0 ? r : 3.141593 - r;
}

vec2 octahedral_encode(vec3 n) {
    n /= max(abs(n.x) + abs(n.y) + abs(n.z), 0.00001);
    vec2 e = n.xy;
    if (n.z < 0.0) e = (vec2(1.0) - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return e * 0.5 + vec2(0.5);
}

vec3 octahedral_decode(vec2 v) {
    vec2 e = v * 2.0 - 1.0;
    vec3 n = vec3(e.x, e.y, 1.0 - abs(e.x) - abs(e.y));
    float fold = max(-n.z, 0.0);
    n.x += n.x >= 0.0 ? -fold : fold;
    n.y += n.y >= 0.0 ? -fold : fold;
    return normalize(n);
}

vec3 view_position(vec2 p, float d) {
    float depth = d * ao.clip_far.x;
    vec2 ndc = vec2(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y);
    if (ao.clip_far.y > 0.5) {
        float h = max(ao.clip_far.z, 0.0001);
        return vec3(ndc.x * h * ao.camera_right_aspect.w, ndc.y * h, depth);
    }
    float t = max(ao.camera_up_tan_half_fov.w, 0.0001);
    return vec3(ndc.x * depth * t * ao.camera_right_aspect.w, ndc.y * depth * t, depth);
}
)";

// Integrates visibility over three slices, each sampling up to three steps both ways. The radius R
// becomes pixels: depth 10, tan 0.5 and height 1000 make a pixel 0.01 wide, so R = 0.5 spans 50.
// Below 1.5 pixels the point counts as open. Horizons start at the normal's hemisphere limits;
// samples raise them, with weight fading to zero at R. With n = 0 and no occluder the two
// integrals give 0.5 each, so the slice is fully visible. Output is visibility, depth and
// octahedral normal, which the denoise stage needs.
const char* const kEvaluateMain = R"(
layout(binding = 0) uniform sampler2D ao_geometry_sampler;
const float PI = 3.14159265;

float pixel_hash(uvec2 p, uint seed) {
    uint s = p.x * 747796405u + p.y * 2891336453u + seed;
    s = (s >> ((s >> 28u) + 4u)) ^ s;
    s *= 277803737u;
    s = (s >> 22u) ^ s;
    return float(s) / 4294967296.0;
}

float horizon_integral(float a, float c, float n) { return (c + 2.0 * a * sin(n) - cos(2.0 * a - n)) * 0.25; }

void main() {
    vec4 g = textureLod(ao_geometry_sampler, uv, 0.0);
    if (g.a >= 0.9999) {
        frag_color = vec4(1.0, 1.0, 0.0, 1.0);
        return;
    }
    vec3 world_normal = normalize(g.rgb * 2.0 - 1.0);
    vec3 N = normalize(vec3(dot(world_normal, ao.camera_right_aspect.xyz), dot(world_normal, ao.camera_up_tan_half_fov.xyz),
                            dot(world_normal, ao.camera_forward_near.xyz)));
    float d = g.a;
    vec3 P = view_position(uv, d);
    bool orthographic = ao.clip_far.y > 0.5;
    vec3 V = orthographic ? vec3(0.0, 0.0, -1.0) : normalize(-P);
    float R = max(ao.effect_params.x, 0.01);
    float falloff_start = clamp(ao.effect_params.y, 0.05, 0.95);
    float falloff_range = max(R * (1.0 - falloff_start), 0.0001);
    float pixel_world = orthographic
        ? 2.0 * max(ao.clip_far.z, 0.0001) / max(ao.target_size.y, 1.0)
        : 2.0 * max(P.z, ao.camera_forward_near.w) * max(ao.camera_up_tan_half_fov.w, 0.0001) / max(ao.target_size.y, 1.0);
    float screen_radius = clamp(R / max(pixel_world, 0.00001), 1.0, 96.0);
    if (screen_radius < 1.5) {
        frag_color = vec4(1.0, d, octahedral_encode(N));
        return;
    }
    uvec2 pixel = uvec2(floor(gl_FragCoord.xy));
    float slice_noise = pixel_hash(pixel, 277803737u);
    float sample_noise = pixel_hash(pixel, 1597334677u);
    float min_sample = 1.3 / screen_radius;
    float visibility = 0.0;
    for (int s = 0; s < 3; ++s) {
        float phi = (float(s) + slice_noise) * PI / 3.0;
        vec2 screen_direction = vec2(cos(phi), -sin(phi)) * screen_radius;
        vec3 direction = vec3(cos(phi), sin(phi), 0.0);
        vec3 D = direction - dot(direction, V) * V;
        vec3 axis = normalize(cross(D, V));
        vec3 Np = N - axis * dot(N, axis);
        float L = max(length(Np), 0.001);
        float sgn = dot(D, Np) >= 0.0 ? 1.0 : -1.0;
        float c = clamp(dot(Np, V) / L, 0.0, 1.0);
        float n = sgn * fast_acos(c);
        float l0 = cos(n + PI / 2.0);
        float l1 = cos(n - PI / 2.0);
        float hz0 = l0;
        float hz1 = l1;
        for (int t = 0; t < 3; ++t) {
            float step_noise = fract(sample_noise + float(s + 3 * t) * 0.61803399);
            float f = pow((float(t) + step_noise) / 3.0, 2.0) + min_sample;
            vec2 offset = round(f * screen_direction);
            if (dot(offset, offset) < 0.25) continue;
            vec2 offset_uv = offset * ao.target_size.zw;
            for (int side = 0; side < 2; ++side) {
                vec2 p = side == 0 ? uv + offset_uv : uv - offset_uv;
                if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) continue;
                vec4 sg = textureLod(ao_geometry_sampler, p, 0.0);
                if (sg.a >= 0.9999) continue;
                vec3 delta = view_position(p, sg.a) - P;
                float distance = length(delta);
                if (distance <= 0.0001) continue;
                float weight = clamp((R - distance) / falloff_range, 0.0, 1.0);
                float horizon = dot(delta / distance, V);
                if (side == 0) {
                    hz0 = max(hz0, mix(l0, horizon, weight));
                } else {
                    hz1 = max(hz1, mix(l1, horizon, weight));
                }
            }
        }
        L = mix(L, 1.0, 0.05);
        float a0 = -fast_acos(hz1);
        float a1 = fast_acos(hz0);
        visibility += L * (horizon_integral(a0, c, n) + horizon_integral(a1, c, n));
    }
    visibility = pow(clamp(visibility / 3.0, 0.0, 1.0), max(ao.effect_params.z, 0.1));
    frag_color = vec4(clamp(visibility, 0.04, 1.0), d, octahedral_encode(N));
}
)";

// Blurs visibility over 5x5 texels, with Gaussian weights cut down where depth or normal differs.
// At z = 10 with no slope depth_scale is 0.02, so a tap 0.02 nearer or farther keeps a quarter of
// its weight; the gradient term widens this on slanted surfaces. Perpendicular normals contribute
// nothing. The derivatives are taken before the early return because GLSL leaves them undefined in
// non-uniform control flow. Background taps are skipped, and if almost no weight remains the
// centre value is kept.
const char* const kDenoiseMain = R"(
layout(binding = 0) uniform sampler2D raw_ao_sampler;

void main() {
    vec4 c = textureLod(raw_ao_sampler, uv, 0.0);
    float z = c.g * ao.clip_far.x;
    float gradient = min(max(abs(dFdx(z)), abs(dFdy(z))), max(0.05, z * 0.01));
    if (c.g >= 0.9999) {
        frag_color = vec4(1.0, 1.0, 0.0, 1.0);
        return;
    }
    vec3 centre_normal = octahedral_decode(c.ba);
    float depth_scale = max(0.02, z * 0.0015 + gradient * 2.5);
    const float weights[5] = float[5](0.06136, 0.24477, 0.38774, 0.24477, 0.06136);
    float sum = 0.0;
    float total = 0.0;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            vec4 tap = textureLod(raw_ao_sampler, uv + vec2(x, y) * ao.target_size.zw, 0.0);
            if (tap.g >= 0.9999) continue;
            float depth_weight = exp2(-2.0 * abs(tap.g * ao.clip_far.x - z) / depth_scale);
            float normal_weight = pow(max(dot(centre_normal, octahedral_decode(tap.ba)), 0.0), 12.0);
            float w = weights[x + 2] * weights[y + 2] * depth_weight * normal_weight;
            sum += tap.r * w;
            total += w;
        }
    }
    float visibility = total > 0.00001 ? sum / total : c.r;
    frag_color = vec4(clamp(visibility, 0.04, 1.0), c.g, c.ba);
}
)";

// Holds the generated shader text together with the GPU handles built from it. A handle with id 0
// means the object does not exist, which run_ambient_occlusion_pass tests before drawing.
struct OcclusionObjects {
    std::string geometry_fragment;
    std::string evaluate_fragment;
    std::string denoise_fragment;
    sg_shader geometry_shader{};
    sg_shader skinned_geometry_shader{};
    GeometryPipelineSet geometry_pipelines{};
    sg_shader evaluate_shader{};
    sg_pipeline evaluate_pipeline{};
    sg_shader denoise_shader{};
    sg_pipeline denoise_pipeline{};
};

OcclusionObjects& occlusion_objects() {
    static OcclusionObjects objects;
    return objects;
}

// Targets and pipelines both take their colour format from here, since sokol requires a pipeline's
// format to match the attachment it draws to.
sg_pixel_format occlusion_format() { return renderer_frame_state().formats.ambient_occlusion_color; }

// The depth image has an attachment view but no texture view, because the shaders read depth from
// the geometry image's alpha instead.
bool all_made(const AmbientOcclusionTargets& t) {
    for (const sg_image i : {t.geometry_image, t.depth_image, t.raw_image, t.filtered_image}) {
        if (i.id == 0) return false;
    }
    for (const sg_view v : {t.geometry_attachment, t.depth_attachment, t.geometry_texture, t.raw_attachment,
                            t.raw_texture, t.filtered_attachment, t.filtered_texture}) {
        if (v.id == 0) return false;
    }
    return true;
}

// Reuses the targets while the size is unchanged and otherwise rebuilds them all. Returns false if
// a handle is missing, and the caller then skips the pass. Sizes below 1 are raised to 1 first, so
// a zero-sized plan still gives a valid image.
bool ensure_targets(int width, int height) {
    AmbientOcclusionTargets& t = ambient_occlusion_targets();
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (t.width == width && t.height == height && t.geometry_image.id != 0 && t.depth_image.id != 0 &&
        t.geometry_texture.id != 0 && t.raw_texture.id != 0 && t.filtered_texture.id != 0) {
        return all_made(t);
    }
    destroy_ambient_occlusion_targets();
    // Stored after the destroy call, which resets both to 0; the other order would lose the size
    // and force a rebuild on the next call.
    t.width = width;
    t.height = height;
    const sg_pixel_format format = occlusion_format();
    t.geometry_image = make_target_image(width, height, format, false, "tovel-ambient-occlusion-geometry");
    t.geometry_attachment = make_attachment_view(t.geometry_image, false, "tovel-ambient-occlusion-geometry-attachment");
    t.geometry_texture = make_texture_view(t.geometry_image, "tovel-ambient-occlusion-geometry-texture");
    t.depth_image = make_target_image(width, height, renderer_frame_state().formats.framebuffer_depth, true,
                                      "tovel-ambient-occlusion-depth");
    t.depth_attachment = make_attachment_view(t.depth_image, true, "tovel-ambient-occlusion-depth-attachment");
    t.raw_image = make_target_image(width, height, format, false, "tovel-ambient-occlusion-raw");
    t.raw_attachment = make_attachment_view(t.raw_image, false, "tovel-ambient-occlusion-raw-attachment");
    t.raw_texture = make_texture_view(t.raw_image, "tovel-ambient-occlusion-raw-texture");
    t.filtered_image = make_target_image(width, height, format, false, "tovel-ambient-occlusion-filtered");
    t.filtered_attachment = make_attachment_view(t.filtered_image, false, "tovel-ambient-occlusion-filtered-attachment");
    t.filtered_texture = make_texture_view(t.filtered_image, "tovel-ambient-occlusion-filtered-texture");
    return all_made(t);
}

// The vertex and fragment stages each declare their own block, so the same data goes to slots 0
// and 1. Sokol needs a pipeline applied before this.
void apply_world(const WorldLitUniforms& uniforms) {
    const sg_range range{&uniforms, sizeof uniforms};
    sg_apply_uniforms(0, &range);
    sg_apply_uniforms(1, &range);
}

// Must run inside the geometry pass. Draws the dynamic stream, then primitive shapes, then
// retained meshes, all into the same normal and depth image. The aspect has to be the one later
// given to ambient_occlusion_uniforms, or the positions rebuilt from screen coordinates would be
// skewed.
void draw_geometry(const FrameView& view, float aspect) {
    const OcclusionObjects& o = occlusion_objects();
    const WorldLitUniforms camera_uniforms = world_lit_uniforms_for_camera(view.camera, {}, aspect);
    const DynamicWorldLitGeometry& geometry = view.dynamic_geometry;
    // If the upload fails, the stream is left out and the other geometry is still drawn.
    if (!geometry.vertices.empty() && upload_world_lit_vertices(geometry)) {
        sg_apply_pipeline(o.geometry_pipelines.plain);
        sg_bindings b{};
        b.vertex_buffers[0] = renderer_gpu().world_lit_vertex_buffer;
        sg_apply_bindings(&b);
        // The first base_vertex_count vertices need no per-item data, so one draw with the camera
        // uniforms covers them.
        if (geometry.base_vertex_count >= 1) {
            apply_world(camera_uniforms);
            sg_draw(0, geometry.base_vertex_count, 1);
        }
        for (const DynamicWorldLitDrawRange& range : geometry.transparent_ranges) {
            if (range.vertex_count < 1 || range.item == nullptr) continue;
            // The stream's vertices are already in world space.
            apply_world(world_space_item_uniforms(camera_uniforms, render_item_for_material_slot(*range.item, range.material_slot)));
            sg_draw(range.first_vertex, range.vertex_count, 1);
        }
    }
    // The stream block above may have been skipped or may have left its own state, so the pipeline
    // is applied again, once, at the first shape that is really drawn.
    bool plain_applied = false;
    for (const RenderItem& item : view.render_items) {
        // Decals are left out so that they do not write normals or depth of their own over the
        // surface they lie on.
        if (!is_primitive_shape(item) || item.material.is_decal()) continue;
        const RetainedPrimitiveBuffer* shape = retained_primitive_buffer(item.shape_kind);
        if (shape == nullptr || shape->vertex_count < 1) continue;
        if (!plain_applied) {
            sg_apply_pipeline(o.geometry_pipelines.plain);
            plain_applied = true;
        }
        sg_bindings b{};
        b.vertex_buffers[0] = shape->buffer;
        sg_apply_bindings(&b);
        apply_world(world_lit_uniforms_for_item(camera_uniforms, item));
        sg_draw(0, shape->vertex_count, 1);
    }
    // The predicate accepts every item, so no retained submission is filtered out by it.
    draw_retained_geometry_submeshes(view.retained_submissions, o.geometry_pipelines, camera_uniforms, true, 2,
                                     [](const RenderItem&) { return true; });
}

// Runs one full-target shader in a pass of its own. The source must be a different image from the
// attachment, since a pass cannot sample what it is writing; the callers go from geometry to raw
// and from raw to filtered.
void fullscreen_step(sg_view attachment, sg_pipeline pipeline, sg_view source, const AmbientOcclusionUniforms& uniforms,
                     const char* label) {
    sg_pass pass{};
    pass.attachments.colors[0] = attachment;
    pass.action.colors[0].load_action = SG_LOADACTION_CLEAR;
    // Equals what both shaders write for background: visibility 1 and depth 1.
    pass.action.colors[0].clear_value = {1.0f, 1.0f, 0.0f, 1.0f};
    pass.label = label;
    sg_begin_pass(&pass);
    sg_apply_pipeline(pipeline);
    sg_bindings b{};
    b.views[0] = source;
    b.samplers[0] = renderer_gpu().ambient_occlusion_sampler;
    sg_apply_bindings(&b);
    const sg_range range{&uniforms, sizeof uniforms};
    sg_apply_uniforms(0, &range);
    // Three vertices with no vertex buffer bound; the vertex shader has to derive their positions
    // itself.
    sg_draw(0, 3, 1);
    sg_end_pass();
}

// Both fullscreen shaders share this layout: one texture, one sampler and one uniform block, all
// in slot 0 of the fragment stage. fullscreen_step binds to exactly these slots, so a change here
// must be repeated there.
sg_shader make_fullscreen_shader(const std::string& fragment, const char* sampler_name, const char* label) {
    sg_shader_desc d{};
    d.vertex_func.source = kFullscreenVertexSource;
    d.fragment_func.source = fragment.c_str();
    d.views[0].texture.stage = SG_SHADERSTAGE_FRAGMENT;
    d.samplers[0].stage = SG_SHADERSTAGE_FRAGMENT;
    // The name must match the sampler2D declared in the fragment source, as it ties the GLSL
    // sampler to texture slot 0 and sampler slot 0.
    d.texture_sampler_pairs[0] = {SG_SHADERSTAGE_FRAGMENT, 0, 0, sampler_name};
    d.uniform_blocks[0] = {SG_SHADERSTAGE_FRAGMENT, sizeof(AmbientOcclusionUniforms)};
    d.label = label;
    return sg_make_shader(&d);
}

sg_pipeline make_fullscreen_pipeline(sg_shader shader, const char* label) {
    sg_pipeline_desc d{};
    d.shader = shader;
    d.colors[0].pixel_format = occlusion_format();
    // The fullscreen passes attach no depth buffer, and sokol rejects a pipeline whose depth
    // format disagrees with the pass.
    d.depth.pixel_format = SG_PIXELFORMAT_NONE;
    d.sample_count = 1;
    d.label = label;
    return sg_make_pipeline(&d);
}

} // namespace

AmbientOcclusionTargets& ambient_occlusion_targets() {
    static AmbientOcclusionTargets targets;
    return targets;
}

// Also called by ensure_targets on a resize. Views go before the images they refer to. Zeroing the
// size makes the next ensure_targets rebuild, and clearing the flag makes readers use the fallback
// instead of a destroyed texture.
void destroy_ambient_occlusion_targets() {
    AmbientOcclusionTargets& t = ambient_occlusion_targets();
    for (sg_view* v : {&t.geometry_attachment, &t.depth_attachment, &t.geometry_texture, &t.raw_attachment, &t.raw_texture,
                       &t.filtered_attachment, &t.filtered_texture}) {
        destroy_handle(*v, sg_destroy_view);
    }
    for (sg_image* i : {&t.geometry_image, &t.depth_image, &t.raw_image, &t.filtered_image}) destroy_handle(*i, sg_destroy_image);
    t.width = 0;
    t.height = 0;
    renderer_frame_state().lighting.ambient_occlusion_available = false;
}

// Packs the camera basis into the xyz parts and scalars into the w parts, in the order of the
// shader's std140 block. The order of the vectors must stay in step with the GLSL declaration.
AmbientOcclusionUniforms ambient_occlusion_uniforms(const CameraView& camera, float aspect, int width, int height) {
    const CameraBasis b = camera_basis(camera);
    AmbientOcclusionUniforms u;
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    u.camera_right_aspect = {b.right[0], b.right[1], b.right[2], aspect};
    // Multiplying by pi / 360 converts degrees to radians and halves the angle: 90 degrees becomes
    // pi / 4, whose tangent is 1.
    u.camera_up_tan_half_fov = {b.up[0], b.up[1], b.up[2], std::tan(camera.fov_degrees * 3.14159265358979f / 360.0f)};
    u.camera_forward_near = {b.forward[0], b.forward[1], b.forward[2], camera.near_plane};
    // The shaders compare y with 0.5 to choose orthographic reconstruction, which uses z as half
    // the view height instead of the tangent.
    u.clip_far = {camera.far_plane, camera.orthographic ? 1.0f : 0.0f, camera.orthographic_half_height, 0.0f};
    // The last two values are the size of one texel in uv units, used to step between neighbours;
    // the clamp above keeps them finite.
    u.target_size = {w, h, 1.0f / w, 1.0f / h};
    return u;
}

// Needs the pipelines created beforehand; without them it draws nothing. Geometry, evaluation and
// denoising must run in this order, as each step samples the image written by the one before.
void run_ambient_occlusion_pass(const FrameView& view, const RenderPassPlan& plan, float aspect) {
    // Cleared first, so each early return leaves readers on the fallback and not on an earlier
    // frame's result.
    renderer_frame_state().lighting.ambient_occlusion_available = false;
    if (!plan.enabled) return;
    if (!ensure_targets(static_cast<int>(plan.width), static_cast<int>(plan.height))) return;
    TimedScope timing("draw-ambient-occlusion-geometry");
    PerformanceTraceScope trace("rendering", "Ambient occlusion");
    sg_push_debug_group("Vorn Ambient Occlusion");
    const OcclusionObjects& o = occlusion_objects();
    const AmbientOcclusionTargets& t = ambient_occlusion_targets();
    // A condition instead of an early return, so that the debug group opened above is still
    // popped.
    if (o.geometry_pipelines.plain.id != 0 && o.evaluate_pipeline.id != 0 && o.denoise_pipeline.id != 0) {
        sg_pass pass{};
        pass.attachments.colors[0] = t.geometry_attachment;
        pass.attachments.depth_stencil = t.depth_attachment;
        pass.action.colors[0].load_action = SG_LOADACTION_CLEAR;
        // Alpha 1 marks pixels no geometry covers; the evaluate shader treats 0.9999 and above as
        // background and leaves them unoccluded.
        pass.action.colors[0].clear_value = {0.5f, 0.5f, 1.0f, 1.0f};
        pass.action.depth.load_action = SG_LOADACTION_CLEAR;
        pass.action.depth.clear_value = 1.0f;
        pass.label = "tovel-ambient-occlusion-geometry-pass";
        sg_begin_pass(&pass);
        draw_geometry(view, aspect);
        sg_end_pass();
        // Uses the stored target size, not the plan's, because ensure_targets may have raised it
        // to 1.
        const AmbientOcclusionUniforms uniforms = ambient_occlusion_uniforms(view.camera, aspect, t.width, t.height);
        fullscreen_step(t.raw_attachment, o.evaluate_pipeline, t.geometry_texture, uniforms,
                        "tovel-ambient-occlusion-evaluate-pass");
        fullscreen_step(t.filtered_attachment, o.denoise_pipeline, t.raw_texture, uniforms,
                        "tovel-ambient-occlusion-denoise-pass");
        // Set once all three passes have been recorded, so the filtered texture is not offered
        // half finished.
        renderer_frame_state().lighting.ambient_occlusion_available = true;
    }
    sg_pop_debug_group();
}

// Call it after run_ambient_occlusion_pass in a frame; before that, the flag still describes the
// previous run.
sg_view current_ambient_occlusion_view() {
    const AmbientOcclusionTargets& t = ambient_occlusion_targets();
    const bool available = renderer_frame_state().lighting.ambient_occlusion_available;
    if (available && t.filtered_texture.id != 0) return t.filtered_texture;
    return renderer_gpu().ambient_occlusion_fallback_view;
}

// The formats in renderer_frame_state must be set by now, since they are baked into the pipelines.
// Calling this again without destroy_ambient_occlusion_pipelines would overwrite the held handles
// and leak their objects.
void create_ambient_occlusion_pipelines() {
    OcclusionObjects& o = occlusion_objects();
    // GLSL wants the version line first, then the uniform block that the fragment code reads as u.
    // Block 1 here corresponds to uniform_blocks[1] below and to slot 1 in apply_world.
    o.geometry_fragment = "#version 450 core\n" + world_uniform_block_glsl(1, "WorldUniformsFragment") + kGeometryFragment;
    o.evaluate_fragment = std::string(kOcclusionCommon) + kEvaluateMain;
    o.denoise_fragment = std::string(kOcclusionCommon) + kDenoiseMain;
    sg_shader_desc geometry{};
    geometry.vertex_func.source = world_lit_vertex_source().c_str();
    geometry.fragment_func.source = o.geometry_fragment.c_str();
    geometry.uniform_blocks[0] = {SG_SHADERSTAGE_VERTEX, sizeof(WorldLitUniforms)};
    geometry.uniform_blocks[1] = {SG_SHADERSTAGE_FRAGMENT, sizeof(WorldLitUniforms)};
    geometry.label = "tovel-ambient-occlusion-geometry-shader";
    o.geometry_shader = sg_make_shader(&geometry);
    // Copying keeps the fragment stage and the first two uniform blocks identical, so skinned and
    // rigid meshes write the same encoding. Just the vertex source, the skin data and the label
    // differ.
    sg_shader_desc skinned = geometry;
    skinned.vertex_func.source = world_lit_skinned_vertex_source().c_str();
    skinned.uniform_blocks[2] = {SG_SHADERSTAGE_VERTEX, sizeof(SkinUniforms)};
    // The true marks the joint palette as a read-only storage buffer.
    skinned.views[kJointPaletteSlot].storage_buffer = {SG_SHADERSTAGE_VERTEX, true};
    skinned.label = "vorn-ambient-occlusion-gpu-skinned-geometry-shader";
    o.skinned_geometry_shader = sg_make_shader(&skinned);
    // These formats have to equal those ensure_targets gives the geometry and depth images, as the
    // pipelines draw into both.
    const GeometryPipelineStyle style{occlusion_format(), renderer_frame_state().formats.framebuffer_depth, true, false,
                                      sg_blend_state{}};
    o.geometry_pipelines = make_geometry_pipeline_set(
        o.geometry_shader, o.skinned_geometry_shader, style,
        {"tovel-ambient-occlusion-geometry-pipeline", "tovel-ambient-occlusion-geometry-indexed-pipeline",
         "vorn-ambient-occlusion-gpu-skinned-pipeline", "vorn-ambient-occlusion-gpu-skinned-indexed-pipeline"});
    o.evaluate_shader = make_fullscreen_shader(o.evaluate_fragment, "ao_geometry_sampler", "tovel-ambient-occlusion-evaluate-shader");
    o.evaluate_pipeline = make_fullscreen_pipeline(o.evaluate_shader, "tovel-ambient-occlusion-evaluate-pipeline");
    o.denoise_shader = make_fullscreen_shader(o.denoise_fragment, "raw_ao_sampler", "tovel-ambient-occlusion-denoise-shader");
    o.denoise_pipeline = make_fullscreen_pipeline(o.denoise_shader, "tovel-ambient-occlusion-denoise-pipeline");
}

// Releases pipelines before the shaders they were built from. The targets are separate and need
// destroy_ambient_occlusion_targets.
void destroy_ambient_occlusion_pipelines() {
    OcclusionObjects& o = occlusion_objects();
    destroy_geometry_pipeline_set(o.geometry_pipelines);
    destroy_handle(o.evaluate_pipeline, sg_destroy_pipeline);
    destroy_handle(o.denoise_pipeline, sg_destroy_pipeline);
    destroy_handle(o.geometry_shader, sg_destroy_shader);
    destroy_handle(o.skinned_geometry_shader, sg_destroy_shader);
    destroy_handle(o.evaluate_shader, sg_destroy_shader);
    destroy_handle(o.denoise_shader, sg_destroy_shader);
}

} // namespace tovel::runtime
