/*
 * Builds world-space triangles on the CPU for render items and draws them as one vertex stream.
 * Each item becomes a primitive shape or, while its mesh is not drawable, a translucent box shell.
 * One emitter serves two paths: vertices collected for GPU lighting, or immediate drawing with
 * colours lit per vertex. For the GPU path, build_world_lit_vertices puts non-blended items first
 * and blended ones after, and draw_world_lit_vertices then uploads the stream and draws it pass by
 * pass. The buffer is written once per frame, so the passes of a frame must share one geometry,
 * and the items must outlive it because its ranges point at them.
 */
#include "engine/render/geometry/dynamic_geometry.hpp"

#include "engine/render/state/render_geometry.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/passes/ambient_occlusion_pass.hpp"
#include "engine/render/passes/shadow_map_pass.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/render/pipelines/world_lit_variants.hpp"
#include "libs/varev/gl.h"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

constexpr float kPi = 3.14159265358979f;

// Lengths up to 1e-6 give the zero vector instead of a division by almost nothing. A zero normal
// then receives no light from cpu_lit_color, only ambient.
Vec3 normalized_or_zero(Vec3 v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return length <= 1e-6f ? Vec3{0.0f, 0.0f, 0.0f} : Vec3{v[0] / length, v[1] / length, v[2] / length};
}

// Emits the world-space triangles of one item, either into a vertex vector
// (lit on the GPU: the vertex carries colour, normal and material record) or
// into the current varev_gl context (lit here, per vertex).
class ShapeEmitter {
public:
    // The item is held by reference and the lights as a span, so both must outlive the emitter.
    ShapeEmitter(std::vector<WorldLitVertex>* out, const RenderItem& item, std::array<float, 4> color,
                 std::array<float, 4> material, std::span<const LightItem> lights)
        : out_(out), item_(item), color_(color), material_(material), lights_(lights) {
        // The absolute value turns a dimension of 2 with scale -1.5 into an extent of 3. A
        // negative scale therefore does not mirror the shape or flip its normals.
        for (int i = 0; i < 3; ++i) extent_[i] = std::fabs(item.shape_dimensions[i] * item.scale[i]);
    }

    // Unit-shape coordinates run from -0.5 to 0.5, so with an extent of 3 a local 0.5 lands 1.5
    // from the centre. Scaling comes before rotation, which keeps the extents on the item's own
    // axes.
    Vec3 world_point(Vec3 local) const {
        return transform_point({local[0] * extent_[0], local[1] * extent_[1], local[2] * extent_[2]}, item_.position,
                               item_.rotation);
    }

    // Dividing by the extent keeps normals perpendicular on stretched shapes. With extents (2, 1,
    // 1), a normal along (1, 1, 0) becomes (0.5, 1, 0), about (0.447, 0.894, 0) once normalized. A
    // flat axis divides by 1 to avoid a division by zero.
    Vec3 world_normal(Vec3 local_normal) const {
        Vec3 n{};
        for (int i = 0; i < 3; ++i) n[i] = local_normal[i] / (extent_[i] <= 1e-6f ? 1.0f : extent_[i]);
        return normalized_or_zero(rotate_quat_normalized(n, quat_from_array(item_.rotation)));
    }

    // A vertex at a unit-shape point with a unit-shape normal and shade.
    void vertex(Vec3 local, Vec3 local_normal, float shade) {
        const Vec3 p = world_point(local);
        emit(p, world_normal(local_normal), p, shade);
    }

    // A flat quad lit at its centre (the box faces).
    void flat_quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, float shade) {
        // The middle of the a-c diagonal is the centre of the quad only when its corners form a
        // parallelogram, as the box faces do.
        const Vec3 centre{(a[0] + c[0]) / 2, (a[1] + c[1]) / 2, (a[2] + c[2]) / 2};
        const Vec3 lit_at = world_point(centre);
        const Vec3 normal = world_normal(n);
        // Splits the quad into triangles abc and acd. All six vertices share one normal and one
        // lighting point, so the CPU path gives the face a single colour.
        for (const Vec3& p : {a, b, c, a, c, d}) emit(world_point(p), normal, lit_at, shade);
    }

private:
    void emit(Vec3 position, Vec3 normal, Vec3 lit_at, float shade) {
        // The GPU path stores the unlit colour and leaves out lit_at and shade, which matter only
        // when lighting happens here.
        if (out_ != nullptr) {
            WorldLitVertex v;
            v.position = position;
            v.normal = normal;
            v.color = color_;
            v.material = material_;
            // Streamed vertices all carry the same texture coordinate and tangent, so a texture
            // cannot vary across these shapes by coordinate.
            v.texcoord = {0.0f, 0.0f};
            v.tangent = {1.0f, 0.0f, 0.0f, 1.0f};
            out_->push_back(v);
            return;
        }
        // In the selection mask the value itself is the output, so lighting and item colour are
        // bypassed and would corrupt it.
        if (const RendererFrameState& frame = renderer_frame_state(); frame.rendering_selection_mask) {
            const float value = frame.selection_mask_value;
            sgl_c4f(value, value, value, 1.0f);
        } else {
            const std::array<float, 4> c = cpu_lit_color(color_, lit_at, normal, lights_, shade);
            sgl_c4f(c[0], c[1], c[2], c[3]);
        }
        // The colour is set before the position because the vertex call records whatever colour is
        // current.
        sgl_v3f(position[0], position[1], position[2]);
    }

    std::vector<WorldLitVertex>* out_;
    const RenderItem& item_;
    std::array<float, 4> color_;
    std::array<float, 4> material_;
    std::span<const LightItem> lights_;
    Vec3 extent_{};
};

void emit_box(ShapeEmitter& e) {
    const float h = 0.5f;
    e.flat_quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1}, 1.0f);
    e.flat_quad({h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {0, 0, -1}, 0.68f);
    e.flat_quad({-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0}, 0.76f);
    e.flat_quad({h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}, {1, 0, 0}, 0.82f);
    e.flat_quad({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0}, 1.16f);
    e.flat_quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0}, 0.56f);
}

// Point i of a 64-step circle of radius 0.5: i = 16 is a quarter turn, at about (0, y, 0.5). Index
// 64 is accepted and lands back on point 0 up to rounding, so callers can pass i + 1 without
// wrapping.
Vec3 rim_point(int i, float y) {
    const float theta = static_cast<float>(i) / 64.0f * 2.0f * kPi;
    return {0.5f * std::cos(theta), y, 0.5f * std::sin(theta)};
}

void emit_cone(ShapeEmitter& e) {
    for (int i = 0; i < 64; ++i) {
        const float t0 = static_cast<float>(i) / 64.0f * 2.0f * kPi;
        const float t1 = static_cast<float>(i + 1) / 64.0f * 2.0f * kPi;
        // The 0.5 in y comes from the slope: with radius 0.5 and height 1, the side's normal rises
        // 0.5 for each unit it points outwards.
        const Vec3 n0 = normalized_or_zero({std::cos(t0), 0.5f, std::sin(t0)});
        const Vec3 n1 = normalized_or_zero({std::cos(t1), 0.5f, std::sin(t1)});
        e.vertex(rim_point(i, -0.5f), n0, 0.82f);
        e.vertex(rim_point(i + 1, -0.5f), n1, 0.82f);
        // Each segment emits its own apex with the average of its two rim normals, since the tip
        // has no single normal that suits all sides.
        e.vertex({0.0f, 0.5f, 0.0f}, normalized_or_zero({n0[0] + n1[0], n0[1] + n1[1], n0[2] + n1[2]}), 1.08f);
        // The base repeats the rim positions with a downward normal, which keeps the edge between
        // side and base sharp.
        e.vertex({0.0f, -0.5f, 0.0f}, {0, -1, 0}, 0.56f);
        e.vertex(rim_point(i + 1, -0.5f), {0, -1, 0}, 0.56f);
        e.vertex(rim_point(i, -0.5f), {0, -1, 0}, 0.56f);
    }
}

void emit_sphere(ShapeEmitter& e) {
    // i runs from the south pole at 0 through the equator at 12 to the north pole at 24, and j
    // goes once around in 48 steps. The result has unit length, so it doubles as the normal.
    const auto point = [](int i, int j) {
        const float phi = (static_cast<float>(i) / 24.0f - 0.5f) * kPi;
        const float theta = static_cast<float>(j) / 48.0f * 2.0f * kPi;
        return Vec3{std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta)};
    };
    const auto emit = [&](int i, int j) {
        const Vec3 n = point(i, j);
        // Shade is 0.74 on the lower half and rises to 1.12 at the top; a normal with y = 0.5 gets
        // 0.93.
        e.vertex({0.5f * n[0], 0.5f * n[1], 0.5f * n[2]}, n, 0.74f + 0.38f * std::max(n[1], 0.0f));
    };
    // Gives 24 x 48 cells of two triangles, 6912 vertices in total. In the rows next to the poles
    // one triangle of each cell collapses to almost no area, which adds nothing visible.
    for (int i = 0; i < 24; ++i) {
        for (int j = 1; j <= 48; ++j) {
            emit(i, j - 1);
            emit(i, j);
            emit(i + 1, j);
            emit(i, j - 1);
            emit(i + 1, j);
            emit(i + 1, j - 1);
        }
    }
}

void emit_cylinder(ShapeEmitter& e) {
    for (int i = 0; i < 64; ++i) {
        const float t0 = static_cast<float>(i) / 64.0f * 2.0f * kPi;
        const float t1 = static_cast<float>(i + 1) / 64.0f * 2.0f * kPi;
        const Vec3 b0 = rim_point(i, -0.5f), b1 = rim_point(i + 1, -0.5f);
        const Vec3 top0 = rim_point(i, 0.5f), top1 = rim_point(i + 1, 0.5f);
        // Side normals have no y part because the wall is vertical; neighbouring segments share
        // them, so the wall shades as a smooth curve.
        const Vec3 n0{std::cos(t0), 0.0f, std::sin(t0)}, n1{std::cos(t1), 0.0f, std::sin(t1)};
        e.vertex(b0, n0, 0.82f);
        e.vertex(b1, n1, 0.82f);
        e.vertex(top1, n1, 0.82f);
        e.vertex(b0, n0, 0.82f);
        e.vertex(top1, n1, 0.82f);
        e.vertex(top0, n0, 0.82f);
    }
    // The caps use vertices of their own with straight up or down normals. Reusing the wall's
    // normals would round off the rims.
    for (int i = 0; i < 64; ++i) {
        e.vertex({0.0f, 0.5f, 0.0f}, {0, 1, 0}, 1.12f);
        e.vertex(rim_point(i, 0.5f), {0, 1, 0}, 1.12f);
        e.vertex(rim_point(i + 1, 0.5f), {0, 1, 0}, 1.12f);
        e.vertex({0.0f, -0.5f, 0.0f}, {0, -1, 0}, 0.56f);
        e.vertex(rim_point(i + 1, -0.5f), {0, -1, 0}, 0.56f);
        e.vertex(rim_point(i, -0.5f), {0, -1, 0}, 0.56f);
    }
}

void emit_proxy_shell(std::vector<WorldLitVertex>* out, const RenderItem& item, std::array<float, 4> material,
                      std::span<const LightItem> lights, float time_seconds) {
    RenderItem copy = item;
    copy.mesh_pending = true;
    // The bounds count only if all three sizes are positive; a mesh with unknown or flat bounds is
    // shown with its proxy dimensions instead.
    const bool has_bounds = item.is_mesh && item.bounds_size[0] > 0.0f && item.bounds_size[1] > 0.0f &&
                            item.bounds_size[2] > 0.0f;
    if (has_bounds) {
        Vec3 offset{};
        for (int i = 0; i < 3; ++i) {
            // Scale is left out here because the emitter multiplies it in later. A bounds size of
            // 4 with a shape dimension of 0.5 gives 2, and the 0.02 floor keeps thin meshes
            // visible.
            copy.shape_dimensions[i] = std::max(item.bounds_size[i] * item.shape_dimensions[i], 0.02f);
            // Unlike the dimensions, the offset needs the scale now, as it goes straight into a
            // world position. It shifts the shell when the mesh is not centred on its origin.
            offset[i] = item.bounds_center[i] * item.shape_dimensions[i] * item.scale[i];
        }
        copy.position = transform_point(offset, item.position, item.rotation);
    } else {
        copy.shape_dimensions = item.proxy_dimensions;
    }
    const std::array<float, 4> colour =
        item.mesh_unavailable ? unavailable_shell_color() : proxy_shell_color(item.entity_id.value, time_seconds);
    ShapeEmitter e(out, copy, colour, material, lights);
    emit_box(e);
}

bool ensure_stream_buffer(std::size_t bytes) {
    RendererGpu& gpu = renderer_gpu();
    if (gpu.world_lit_vertex_buffer.id != 0 && gpu.world_lit_vertex_buffer_capacity >= bytes) return true;
    // Forgets the upload stamp before the buffer is replaced, because the new buffer is empty.
    // Stamps written by upload_world_lit_vertices start at 1, so 0 cannot match a frame and the
    // data is written again.
    gpu.world_lit_vertex_buffer_upload = 0;
    return ensure_stream_vertex_buffer(gpu.world_lit_vertex_buffer, gpu.world_lit_vertex_buffer_capacity, bytes,
                                       "tovel-world-lit-vertices");
}

} // namespace

namespace {

// The shell's colour at a point of its pulse, 0 (faintest) to 1.
std::array<float, 4> shell_color(float pulse) { return {0.24f, 0.72f + 0.08f * pulse, 1.0f, 0.22f + 0.24f * pulse}; }

} // namespace

// Pulses about once every 1.75 seconds, with alpha between 0.22 and 0.46. The id shifts the phase
// so that shells do not all pulse together, and the modulo keeps the number small enough for an
// exact float.
std::array<float, 4> proxy_shell_color(std::uint64_t entity_id, float time_seconds) {
    return shell_color(0.5f + 0.5f * std::sin(time_seconds * 3.6f + static_cast<float>(entity_id % 997) * 0.013f));
}

// Held at the faintest point of the pulse, so a mesh that is unavailable looks still while a
// loading one moves.
std::array<float, 4> unavailable_shell_color() { return shell_color(0.0f); }

// Plain primitives do not qualify. An item with ready geometry does when it is not retained, but
// emit_item then adds no vertices for it.
bool item_uses_dynamic_geometry(const RenderItem& item, bool retained_resident) {
    return !retained_resident && (item.mesh_geometry || item.mesh_pending || item.is_mesh);
}

namespace {

void emit_item(std::vector<WorldLitVertex>* out, const RenderItem& item, std::array<float, 4> material,
               std::span<const LightItem> lights, float time_seconds) {
    if (item.mesh_geometry) {
        // Ready geometry is not drawn as a shell, so nothing is emitted and the caller sees a
        // vertex count of zero.
        if (item.mesh_geometry_ready) return;
        emit_proxy_shell(out, item, material, lights, time_seconds);
        return;
    }
    if (item.mesh_pending || item.is_mesh) {
        emit_proxy_shell(out, item, material, lights, time_seconds);
        return;
    }
    ShapeEmitter e(out, item, item.material.base_color, material, lights);
    switch (static_cast<RenderShape::Kind>(item.shape_kind)) {
    case RenderShape::Kind::cone: emit_cone(e); break;
    case RenderShape::Kind::sphere: emit_sphere(e); break;
    case RenderShape::Kind::cylinder: emit_cylinder(e); break;
    // Any kind without a case of its own is drawn as a box.
    default: emit_box(e); break;
    }
}

} // namespace

std::array<float, 4> cpu_lit_color(std::array<float, 4> color, Vec3 point, Vec3 normal, std::span<const LightItem> lights,
                                   float shade) {
    Vec3 sum{};
    // With no lights the shade alone scales the colour. As soon as there is one light, shade is
    // ignored and ambient becomes the starting sum.
    if (lights.empty()) {
        sum = {shade, shade, shade};
    } else {
        const std::array<float, 3>& ambient = renderer_frame_state().lighting.ambient_color;
        sum = {ambient[0], ambient[1], ambient[2]};
        for (const LightItem& light : lights) {
            float w = 0.0f;
            if (light.directional()) {
                const Vec3 d = light.direction;
                // The direction is used as pointing from the surface towards the light: a positive
                // dot product brightens, and faces turned away get 0.
                w = 0.85f * light.intensity * std::max(normal[0] * d[0] + normal[1] * d[1] + normal[2] * d[2], 0.0f);
            } else {
                const Vec3 offset{light.position[0] - point[0], light.position[1] - point[1], light.position[2] - point[2]};
                const float dist = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
                // A point that coincides with the light is skipped, as the facing term below
                // divides by the distance.
                if (dist > 1e-4f) {
                    // Falls off to zero at the light's range. At distance 5 with range 10, a is
                    // 0.5, so intensity 1 seen face-on adds 1.8 * 0.25 = 0.45. The floor on range
                    // avoids dividing by zero.
                    const float a = std::clamp(1.0f - dist / std::max(light.range, 1e-4f), 0.0f, 1.0f);
                    const float facing = (normal[0] * offset[0] + normal[1] * offset[1] + normal[2] * offset[2]) / dist;
                    w = 1.8f * a * a * light.intensity * std::max(facing, 0.0f);
                }
            }
            for (int i = 0; i < 3; ++i) sum[i] += light.color[i] * w;
        }
    }
    // Colour channels are clamped because several lights can add up past 1; alpha is passed
    // through as given.
    return {std::clamp(sum[0] * color[0], 0.0f, 1.0f), std::clamp(sum[1] * color[1], 0.0f, 1.0f),
            std::clamp(sum[2] * color[2], 0.0f, 1.0f), color[3]};
}

void emit_render_item(std::vector<WorldLitVertex>& out, const RenderItem& item, std::array<float, 4> material,
                      float time_seconds) {
    // The lights stay empty because the vertex path does no lighting here.
    emit_item(&out, item, material, {}, time_seconds);
}

void draw_render_item(const RenderItem& item, std::span<const LightItem> lights, float time_seconds) {
    sgl_begin_triangles();
    // The null output selects immediate drawing, which does not read the material record passed
    // here.
    emit_item(nullptr, item, {0.0f, 0.55f, 0.0f, 1.0f}, lights, time_seconds);
    sgl_end();
}

DynamicWorldLitGeometry build_world_lit_vertices(std::span<const RenderItem> items,
                                                 std::span<const RetainedMeshDrawSubmission> retained,
                                                 float time_seconds) {
    std::vector<bool> retained_resident(items.size(), false);
    for (const RetainedMeshDrawSubmission& s : retained) {
        // Submissions are matched by address, so they must have been resolved from this same item
        // array. Ones that point elsewhere, including null, are ignored.
        if (s.item >= items.data() && s.item < items.data() + items.size()) {
            retained_resident[static_cast<std::size_t>(s.item - items.data())] = true;
        }
    }
    DynamicWorldLitGeometry geometry;
    bool any = false;
    for (std::size_t i = 0; i < items.size(); ++i) any = any || item_uses_dynamic_geometry(items[i], retained_resident[i]);
    if (!any) return geometry;
    // Only a starting guess, capped at 262144 vertices, to avoid repeated growth; the vector can
    // still grow beyond it.
    geometry.vertices.reserve(std::min<std::size_t>(items.size() * 384, 262144));
    // One sweep handles one transparency group, which keeps that group's vertices contiguous in
    // the stream.
    const auto sweep = [&](bool transparent, std::vector<DynamicWorldLitDrawRange>& ranges) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const RenderItem& item = items[i];
            if (!item_uses_dynamic_geometry(item, retained_resident[i])) continue;
            if ((item.material.transparency() == TransparencyMode::blend) != transparent) continue;
            const auto first = static_cast<std::int32_t>(geometry.vertices.size());
            emit_render_item(geometry.vertices, item, world_lit_material_params(item.material), time_seconds);
            const auto count = static_cast<std::int32_t>(geometry.vertices.size()) - first;
            // Items that emitted nothing get no range. The range stores the item's address, so the
            // item array must stay in place while the geometry is in use.
            if (count > 0) ranges.push_back({&item, std::nullopt, first, count});
        }
    };
    sweep(false, geometry.ranges);
    // Has to be taken between the sweeps, as it marks where blended vertices begin. Two opaque
    // shells and one blended give a base count of 72 and a transparent range of 36 vertices
    // starting at 72.
    geometry.base_vertex_count = static_cast<std::int32_t>(geometry.vertices.size());
    sweep(true, geometry.transparent_ranges);
    return geometry;
}

// Grows the buffer by replacing it, so its old contents are lost and the caller must upload again.
// Returns true at once when the present buffer is large enough.
bool ensure_stream_vertex_buffer(sg_buffer& buffer, std::size_t& capacity, std::size_t bytes, const char* label) {
    if (buffer.id != 0 && capacity >= bytes) return true;
    if (buffer.id != 0) sg_destroy_buffer(buffer);
    // Handle and capacity are reset before creation, so a failed attempt leaves no stale handle
    // and the next call tries again.
    buffer = {};
    capacity = 0;
    // Doubling from a fixed start means few replacements as scenes grow: a request for 700000
    // bytes passes 655360 and settles on 1310720.
    std::size_t size = 327680;
    while (size < bytes) size *= 2;
    sg_buffer_desc desc{};
    desc.size = size;
    desc.usage.vertex_buffer = true;
    desc.usage.stream_update = true;
    desc.label = label;
    buffer = sg_make_buffer(&desc);
    if (buffer.id == 0) return false;
    capacity = size;
    return true;
}

bool upload_world_lit_vertices(const DynamicWorldLitGeometry& geometry) {
    const std::size_t bytes = geometry.vertices.size() * sizeof(WorldLitVertex);
    if (!ensure_stream_buffer(bytes)) return false;
    RendererGpu& gpu = renderer_gpu();
    // A stream buffer takes one update per frame: the first pass that draws
    // the stream writes it, the later ones draw what it wrote.
    const std::uint64_t frame = sg_frame_count() + 1;
    // A later call in the same frame returns true without writing its own data, so it must be
    // given the same geometry. The stamp is the frame count plus one, which keeps it clear of the
    // reset value 0.
    if (gpu.world_lit_vertex_buffer_upload != frame) {
        const sg_range data{geometry.vertices.data(), bytes};
        sg_update_buffer(gpu.world_lit_vertex_buffer, &data);
        gpu.world_lit_vertex_buffer_upload = frame;
    }
    return true;
}

// The streamed vertices are already in world space, so the model and normal rows come from a
// default record instead of the item. Using the item's own transform would apply it a second time.
WorldLitUniforms world_space_item_uniforms(const WorldLitUniforms& camera_uniforms, const RenderItem& item) {
    WorldLitUniforms u = world_lit_uniforms_for_item(camera_uniforms, item);
    const WorldLitUniforms identity;
    u.model_x = identity.model_x;
    u.model_y = identity.model_y;
    u.model_z = identity.model_z;
    u.model_origin = identity.model_origin;
    u.normal_x = identity.normal_x;
    u.normal_y = identity.normal_y;
    u.normal_z = identity.normal_z;
    return u;
}

void draw_world_lit_vertices(const DynamicWorldLitGeometry& geometry, std::span<const LightItem> lights,
                             const CameraView& camera, float aspect, RenderSurfacePass pass,
                             std::optional<std::int32_t> layer) {
    if (geometry.vertices.empty() || !world_lit_resources_ready()) return;
    if (!upload_world_lit_vertices(geometry)) return;
    const RendererGpu& gpu = renderer_gpu();
    const WorldLitUniforms camera_uniforms =
        world_lit_uniforms_for_camera(camera, lights, aspect, current_world_lit_frame_inputs());
    sg_bindings b{};
    b.vertex_buffers[0] = gpu.world_lit_vertex_buffer;
    b.views[kShadowMapSlot] = current_shadow_map_view();
    b.samplers[kShadowMapSlot] = gpu.shadow_map_sampler;
    b.views[kAmbientOcclusionSlot] = current_ambient_occlusion_view();
    b.samplers[kAmbientOcclusionSlot] = gpu.ambient_occlusion_sampler;
    const WorldLitVariant frame_features = world_lit_frame_features(camera_uniforms);
    // Every vertex carries its item's material record (which the uniforms'
    // stand in for where its vertex-colour mode is tint).
    const auto vertex_layers = [](const DynamicWorldLitDrawRange& range) {
        return range.item != nullptr && world_lit_kind_layered(world_lit_material_params(range.item->material)[0]);
    };
    // Remembers the pipeline in use so that equal neighbours do not apply it again; 0 means none
    // has been applied yet.
    std::uint32_t applied = 0;
    // The non-blended part of the stream goes out in one draw call, with no item's textures bound,
    // because colour and material travel with each vertex.
    if (pass == RenderSurfacePass::Opaque && geometry.base_vertex_count > 0) {
        bind_material_textures(b, nullptr);
        // One layered item is enough to choose the layered variant, since the whole batch shares a
        // single pipeline.
        const bool layers = std::any_of(geometry.ranges.begin(), geometry.ranges.end(), vertex_layers);
        const sg_pipeline pipeline =
            world_lit_pipeline(pass, world_lit_draw_variant(frame_features, camera_uniforms, b, layers),
                               WorldLitGeometry::streamed);
        sg_apply_pipeline(pipeline);
        applied = pipeline.id;
        sg_apply_bindings(&b);
        const sg_range range{&camera_uniforms, sizeof camera_uniforms};
        sg_apply_uniforms(0, &range);
        sg_apply_uniforms(1, &range);
        sg_draw(0, geometry.base_vertex_count, 1);
    }
    struct Entry {
        const DynamicWorldLitDrawRange* range;
        // A copy, because the material slot may replace the item's material; sorting, textures and
        // uniforms must all use that resolved material.
        RenderItem item;
        std::size_t index;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < geometry.transparent_ranges.size(); ++i) {
        const DynamicWorldLitDrawRange& r = geometry.transparent_ranges[i];
        if (r.vertex_count < 1 || r.item == nullptr) continue;
        RenderItem item = render_item_for_material_slot(*r.item, r.material_slot);
        // The blended ranges are offered to every pass, and each keeps only the items that belong
        // to it. A given layer narrows this further to one decal order.
        if (surface_pass_for_item(item) != pass) continue;
        if (layer && item.material.decal_order != *layer) continue;
        entries.push_back({&r, std::move(item), i});
    }
    if (pass == RenderSurfacePass::Transparent) {
        // Blending depends on what is already drawn, so the farthest item goes first: depth 8
        // before depth 3. The stable sort keeps equal depths in stream order, which avoids flicker
        // between frames.
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& c) {
            return camera_forward_depth(a.item, camera) > camera_forward_depth(c.item, camera);
        });
    } else if (pass != RenderSurfacePass::Opaque) {
        // These passes follow the authored decal order instead of depth, and the original index
        // settles ties.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& c) {
            return a.item.material.decal_order != c.item.material.decal_order ? a.item.material.decal_order < c.item.material.decal_order : a.index < c.index;
        });
    }
    for (const Entry& entry : entries) {
        // Textures differ between items and affect the variant chosen below, so they are bound
        // before the pipeline is picked.
        bind_material_textures(b, &entry.item);
        const WorldLitUniforms u = world_space_item_uniforms(camera_uniforms, entry.item);
        const sg_pipeline pipeline =
            world_lit_pipeline(pass, world_lit_draw_variant(frame_features, u, b, vertex_layers(*entry.range)),
                               WorldLitGeometry::streamed);
        if (applied != pipeline.id) {
            sg_apply_pipeline(pipeline);
            applied = pipeline.id;
        }
        // Bindings and uniforms are applied for each entry even when the pipeline stays the same,
        // and after it when it changes, because a new pipeline needs them set again.
        sg_apply_bindings(&b);
        const sg_range range{&u, sizeof u};
        sg_apply_uniforms(0, &range);
        sg_apply_uniforms(1, &range);
        sg_draw(entry.range->first_vertex, entry.range->vertex_count, 1);
    }
}

} // namespace tovel::runtime
