/*
 * Builds cooked meshes triangle by triangle and finishes them for use. A cook looks up each
 * corner's colour and normal, appends transformed triangles while the bounds grow, and may regroup
 * the indices by material slot. The final pass then replaces the placeholder tangents, stores the
 * bounds and computes the surface topology. Vector work is done in double and narrowed to float
 * when stored. The helpers keep no state of their own: everything lives in the geometry and bounds
 * that the caller passes along, so the final pass must come after the last triangle.
 */
#include "pipeline/cook/mesh_geometry_builder.hpp"

#include "pipeline/cook/mesh_cook_budget.hpp"
#include "pipeline/cook/mesh_surface_topology.hpp"

#include <algorithm>
#include <cmath>

namespace tovel {

namespace {

using Vec3d = std::array<double, 3>;

Vec3d sub(const Vec3d& a, const Vec3d& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3d scaled(const Vec3d& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3d& a, const Vec3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3d cross(const Vec3d& a, const Vec3d& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3d to_double(const CookVec3& v) { return {v[0], v[1], v[2]}; }

// Multiplies the point as a row vector and divides by w. With the identity matrix and element 12
// set to 5, (1, 2, 3) becomes (6, 2, 3) with w = 1. A w of exactly zero is replaced by 1 so that
// the division stays defined.
CookVec3 transform_point(const CookMatrix& m, const CookVec3& p) {
    const double x = p[0], y = p[1], z = p[2];
    double w = x * m[3] + y * m[7] + z * m[11] + m[15];
    if (w == 0.0) w = 1.0;
    return {static_cast<float>((x * m[0] + y * m[4] + z * m[8] + m[12]) / w),
            static_cast<float>((x * m[1] + y * m[5] + z * m[9] + m[13]) / w),
            static_cast<float>((x * m[2] + y * m[6] + z * m[10] + m[14]) / w)};
}

// Uses only the upper 3x3 part, because translation must not move a direction. The result is not
// of unit length when the matrix scales, so the caller normalises it.
Vec3d transform_direction(const CookMatrix& m, const CookVec3& n) {
    const double x = n[0], y = n[1], z = n[2];
    return {x * m[0] + y * m[4] + z * m[8], x * m[1] + y * m[5] + z * m[9], x * m[2] + y * m[6] + z * m[10]};
}

Vec3d normalized_d(const Vec3d& v) {
    const double len = std::sqrt(dot(v, v));
    // The negated comparison also catches a length that is not a number, which `len <= 1e-6` would
    // let through to the division.
    if (!(len > 1e-6)) return {0.0, 1.0, 0.0};
    return scaled(v, 1.0 / len);
}

}  // namespace

CookVec3 normalized_or_up(const std::array<double, 3>& v) {
    const double len = std::sqrt(dot(v, v));
    if (!(len > 1e-6)) return {0.0f, 1.0f, 0.0f};
    return {static_cast<float>(v[0] / len), static_cast<float>(v[1] / len), static_cast<float>(v[2] / len)};
}

void append_triangle(MeshGeometry& io_geometry, CookBounds& io_bounds, const CookMatrix& matrix,
                     const TriangleCorners& corners, const std::array<float, 4>& color) {
    // Checked before anything is touched, so a refused triangle leaves geometry and bounds as they
    // were. The budget also keeps vertex numbers far below the 32-bit limit, which the cast of
    // `first` relies on.
    require_mesh_cook_budget(io_geometry.vertices.size() + 3, io_geometry.indices.size() + 3, kComposedMeshTooLarge);
    std::array<CookVec3, 3> q{};
    for (int k = 0; k < 3; ++k) q[k] = transform_point(matrix, corners.points[k]);
    // Taken from the transformed points, so it needs no transform of its own. Points (0,0,0),
    // (1,0,0), (0,1,0) give (0,0,1), and swapping the last two turns it to (0,0,-1). A triangle
    // without area gets (0,1,0).
    const CookVec3 face_normal =
        normalized_or_up(cross(sub(to_double(q[1]), to_double(q[0])), sub(to_double(q[2]), to_double(q[0]))));
    const auto first = static_cast<std::uint32_t>(io_geometry.vertices.size());
    for (int k = 0; k < 3; ++k) {
        MeshVertex vertex;
        vertex.position = q[k];
        vertex.normal = corners.normals[k] ? normalized_or_up(transform_direction(matrix, *corners.normals[k]))
                                           : face_normal;
        vertex.color = color;
        vertex.uv = corners.texcoords[k].value_or(CookVec2{0.0f, 0.0f});
        // A placeholder that preserve_authored_mesh_geometry overwrites once all triangles are
        // present.
        vertex.tangent = {1.0f, 0.0f, 0.0f, 1.0f};
        if (corners.influences[k]) {
            vertex.joints = corners.influences[k]->joint_indices;
            vertex.weights = corners.influences[k]->joint_weights;
        } else {
            vertex.joints = {0, 0, 0, 0};
            vertex.weights = {0.0f, 0.0f, 0.0f, 0.0f};
        }
        io_geometry.vertices.push_back(vertex);
    }
    io_geometry.indices.insert(io_geometry.indices.end(), {first, first + 1, first + 2});
    for (const auto& p : q) {
        for (int a = 0; a < 3; ++a) {
            io_bounds.min[a] = std::min(io_bounds.min[a], p[a]);
            io_bounds.max[a] = std::max(io_bounds.max[a], p[a]);
        }
    }
    io_bounds.valid = true;
}

// Names are compared exactly against the slots already present. With "Wood" and "Wood 2" taken,
// another "Wood" tries k = 2, then k = 3, and is stored as "Wood 3". Every call adds a slot, so a
// caller wanting to reuse one must keep the returned index.
std::uint32_t append_material_slot(MeshGeometry& io_geometry, std::string_view name) {
    const std::string base = name.empty() ? std::string("Default Material") : std::string(name);
    auto taken = [&](const std::string& candidate) {
        return std::any_of(io_geometry.material_slots.begin(), io_geometry.material_slots.end(),
                           [&](const MeshMaterialSlot& slot) { return slot.name == candidate; });
    };
    std::string candidate = base;
    // Always suffixed to the given name, never to an earlier candidate.
    for (std::uint64_t k = 2; taken(candidate); ++k) candidate = base + " " + std::to_string(k);
    io_geometry.material_slots.push_back(MeshMaterialSlot{candidate, StableAssetId{}, std::string()});
    return static_cast<std::uint32_t>(io_geometry.material_slots.size() - 1);
}

// The position of a list in `slot_indices` is its slot number. Lists {0,1,2,6,7,8}, {} and {3,4,5}
// give the index order 0,1,2,6,7,8,3,4,5 with two submeshes: start 0, count 6, slot 0, and start
// 6, count 3, slot 2. The empty slot 1 keeps its entry in the material slots, so later slot
// numbers stay valid.
void finalize_material_submeshes(MeshGeometry& io_geometry,
                                 const std::vector<std::vector<std::uint32_t>>& slot_indices) {
    // Without any lists the geometry is left untouched, material slots included.
    if (slot_indices.empty()) return;
    std::vector<MeshSubmesh> submeshes;
    std::vector<std::uint32_t> indices;
    indices.reserve(io_geometry.indices.size());
    for (std::size_t slot = 0; slot < slot_indices.size(); ++slot) {
        const auto& list = slot_indices[slot];
        if (list.empty()) continue;
        submeshes.push_back(MeshSubmesh{static_cast<std::uint32_t>(indices.size()),
                                        static_cast<std::uint32_t>(list.size()), static_cast<std::uint32_t>(slot)});
        indices.insert(indices.end(), list.begin(), list.end());
    }
    // Coverage is judged by the number of indices, so callers must place each index of the mesh in
    // exactly one list.
    if (indices.size() == io_geometry.indices.size()) {
        io_geometry.indices = std::move(indices);
        io_geometry.submeshes = std::move(submeshes);
    } else {
        io_geometry.material_slots.clear();
        io_geometry.submeshes.clear();
    }
}

void set_mesh_geometry_bounds(MeshGeometry& io_geometry, const CookVec3& lo, const CookVec3& hi, float min_dimension) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    for (int a = 0; a < 3; ++a) {
        // In float, lo + hi overflows once both are past half the range, and
        // hi - lo once they lie on either side of zero far enough out.
        const double center = (static_cast<double>(lo[a]) + hi[a]) * 0.5;
        // For lo = -3e38 and hi = 3e38 the size is 6e38 in double and is clamped to the largest
        // float, about 3.4e38. A flat axis has size 0 and is raised to `min_dimension`.
        const double size = static_cast<double>(hi[a]) - lo[a];
        io_geometry.bounds_center[a] = static_cast<float>(std::clamp(center, -kLargest, kLargest));
        io_geometry.bounds_dimensions[a] = static_cast<float>(std::clamp(size, double(min_dimension), kLargest));
    }
}

std::optional<MeshGeometry> preserve_authored_mesh_geometry(MeshGeometry geometry, const CookBounds& bounds) {
    if (geometry.vertices.empty() || !bounds.valid) return std::nullopt;
    const std::size_t vertex_count = geometry.vertices.size();
    // Written as `i + 2 < size` because `size - 2` would wrap around for an empty index list. An
    // incomplete group at the end is ignored.
    for (std::size_t i = 0; i + 2 < geometry.indices.size(); i += 3) {
        const std::array<std::uint32_t, 3> ids{geometry.indices[i], geometry.indices[i + 1], geometry.indices[i + 2]};
        if (ids[0] >= vertex_count || ids[1] >= vertex_count || ids[2] >= vertex_count) continue;
        const auto& v0 = geometry.vertices[ids[0]];
        const auto& v1 = geometry.vertices[ids[1]];
        const auto& v2 = geometry.vertices[ids[2]];
        const Vec3d e1 = sub(to_double(v1.position), to_double(v0.position));
        const Vec3d e2 = sub(to_double(v2.position), to_double(v0.position));
        const double du1 = static_cast<double>(v1.uv[0]) - v0.uv[0];
        const double dv1 = static_cast<double>(v1.uv[1]) - v0.uv[1];
        const double du2 = static_cast<double>(v2.uv[0]) - v0.uv[0];
        const double dv2 = static_cast<double>(v2.uv[1]) - v0.uv[1];
        // Twice the signed area of the triangle in texture space. Near zero the texture directions
        // cannot be solved for, as when all three corners have the default coordinates (0, 0).
        const double det = du1 * dv2 - dv1 * du2;
        Vec3d tangent;
        Vec3d bitangent;
        if (std::fabs(det) > 1e-6) {
            const double r = 1.0 / det;
            // Solves e1 = du1*T + dv1*B and e2 = du2*T + dv2*B. Edges (1,0,0) and (0,1,0) with
            // texture steps (1,0) and (0,1) give det = 1, T = (1,0,0) and B = (0,1,0).
            tangent = normalized_d(scaled(sub(scaled(e1, dv2), scaled(e2, dv1)), r));
            bitangent = normalized_d(scaled(sub(scaled(e2, du1), scaled(e1, du2)), r));
        } else {
            // Any direction in the triangle's plane will do here, so the first edge is used, and
            // the bitangent is built to match it and the first corner's normal.
            tangent = normalized_d(e1);
            bitangent = normalized_d(cross(to_double(v0.normal), tangent));
        }
        // Each corner is written separately because its normal may differ. This relies on
        // triangles owning their vertices: a shared vertex would keep the tangent of the last
        // triangle that used it.
        for (std::uint32_t id : ids) {
            auto& vertex = geometry.vertices[id];
            const Vec3d n = to_double(vertex.normal);
            // Removes the part of the tangent along the normal. For n = (0,0,1) and tangent
            // (0.6,0,0.8) the dot product is 0.8, which leaves (0.6,0,0) and normalises to
            // (1,0,0).
            const CookVec3 t = normalized_or_up(sub(tangent, scaled(n, dot(n, tangent))));
            // Records whether the texture is mirrored. With n = (0,0,1), T = (-1,0,0) and B =
            // (0,1,0), cross(n, T) is (0,-1,0), its dot product with B is -1, and the stored sign
            // is -1.
            const double handedness = dot(cross(n, to_double(t)), bitangent) < 0.0 ? -1.0 : 1.0;
            vertex.tangent = {t[0], t[1], t[2], static_cast<float>(handedness)};
        }
    }
    set_mesh_geometry_bounds(geometry, bounds.min, bounds.max, 0.001f);
    cook_mesh_surface_topology(geometry, kDefaultSurfaceTopologyOptions);
    return geometry;
}

std::optional<std::uint64_t> mesh_corner_element_index(std::string_view interpolation, std::int32_t point_index,
                                                       std::uint64_t corner_index, std::uint64_t face_index) {
    if (interpolation == "constant") return 0;
    if (interpolation == "uniform") return face_index;
    if (interpolation == "faceVarying") return corner_index;
    // Only the point-based case can fail; the three tokens above return before the point is looked
    // at. The test must precede the cast, which would turn -1 into a huge index.
    if (point_index < 0) return std::nullopt;
    return static_cast<std::uint64_t>(point_index);
}

namespace {

// Gives a pointer into the source's own values, valid only while that source lives and its vector
// is unchanged. A null result covers an absent source, a negative point and an element past the
// end, so callers need one test.
template <class T>
const T* corner_value(const std::optional<MeshPrimvarSource<T>>& source, std::int32_t point_index,
                      std::uint64_t corner_index, std::uint64_t face_index) {
    if (!source) return nullptr;
    const auto element = mesh_corner_element_index(source->interpolation, point_index, corner_index, face_index);
    if (!element || *element >= source->values.size()) return nullptr;
    return &source->values[*element];
}

}  // namespace

std::array<float, 4> display_color_for_mesh_corner(const std::optional<MeshPrimvarSource<CookVec3>>& colors,
                                                   const std::optional<MeshPrimvarSource<float>>& opacities,
                                                   std::int32_t point_index, std::uint64_t corner_index,
                                                   std::uint64_t face_index) {
    std::array<float, 4> rgba{1.0f, 1.0f, 1.0f, 1.0f};
    if (const auto* color = corner_value(colors, point_index, corner_index, face_index)) {
        rgba[0] = (*color)[0];
        rgba[1] = (*color)[1];
        rgba[2] = (*color)[2];
    }
    // Looked up apart from the colour, so the two sources may interpolate differently: one
    // "constant" opacity can go with "faceVarying" colours.
    if (const auto* opacity = corner_value(opacities, point_index, corner_index, face_index)) rgba[3] = *opacity;
    return rgba;
}

std::optional<CookVec3> normal_for_mesh_corner(const std::optional<MeshNormalSource>& normals,
                                               std::int32_t point_index, std::uint64_t corner_index,
                                               std::uint64_t face_index) {
    const auto* normal = corner_value(normals, point_index, corner_index, face_index);
    if (normal == nullptr) return std::nullopt;
    return normalized_or_up(to_double(*normal));
}

void keep_valid_skin_data(MeshGeometry& io_geometry) {
    bool keep = !io_geometry.skinning_frames.empty() && io_geometry.animation_duration_seconds > 0.0f;
    // One frame of the wrong size is enough to drop everything: with 2 joints, a frame holding 1
    // matrix makes the whole animation invalid.
    for (const auto& frame : io_geometry.skinning_frames)
        if (frame.joint_matrices.size() != io_geometry.joints.size()) keep = false;
    if (keep) return;
    // Influences are reset together with the joints, so that no vertex is left pointing into the
    // joint list emptied below.
    for (auto& vertex : io_geometry.vertices) {
        vertex.joints = {0, 0, 0, 0};
        vertex.weights = {0, 0, 0, 0};
    }
    io_geometry.joints.clear();
    io_geometry.skinning_frames.clear();
    io_geometry.animation_clips.clear();
    io_geometry.animation_duration_seconds = 0.0f;
    io_geometry.animation_frames_per_second = 0.0f;
}

}  // namespace tovel
