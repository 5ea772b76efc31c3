#pragma once

// The building blocks with which the mesh cooks assemble a MeshGeometry: a
// running bounding box, appending one triangle with its corner attributes,
// uniquely named material slots, regrouping indices into per-slot submeshes,
// the final pass (tangents, bounds, surface topology), and the per-corner
// lookups of primvar-style attribute sources.
//
// Matrices follow the row-vector convention: a point times the matrix,
// sixteen doubles row by row, translation in elements 12, 13 and 14.
// Cooked meshes are flat: every triangle owns its three vertices.

#include "engine/core/mesh/mesh_geometry.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

using CookVec2 = std::array<float, 2>;
using CookVec3 = std::array<float, 3>;
using CookMatrix = std::array<double, 16>;

inline constexpr CookMatrix kIdentityCookMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct CookBounds {
    CookVec3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
    CookVec3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                 -std::numeric_limits<float>::max()};
    bool valid = false;  // true once a triangle was appended
};

// Up to four joint influences of one vertex, heaviest first.
struct VertexSkinInfluence {
    std::array<std::uint32_t, 4> joint_indices{0, 0, 0, 0};
    std::array<float, 4> joint_weights{0.0f, 0.0f, 0.0f, 0.0f};
};

// The three corners of a triangle to append. Absent normals take the face
// normal, absent influences no joints, absent texture coordinates (0, 0).
struct TriangleCorners {
    std::array<CookVec3, 3> points{};
    std::array<std::optional<CookVec3>, 3> normals{};
    std::array<std::optional<VertexSkinInfluence>, 3> influences{};
    std::array<std::optional<CookVec2>, 3> texcoords{};
};

// Appends three vertices and three indices and grows the bounds. Throws
// "composed USD mesh is too large to cook" and changes nothing when the
// geometry would leave the cook budget.
void append_triangle(MeshGeometry& io_geometry, CookBounds& io_bounds, const CookMatrix& matrix,
                     const TriangleCorners& corners, const std::array<float, 4>& color);

// Skin data survives only whole: frames, each holding one matrix per joint,
// and a positive animation duration; otherwise every vertex's influences,
// the joints, frames and clips and the timing are cleared.
void keep_valid_skin_data(MeshGeometry& io_geometry);

// Appends a slot named `name` ("Default Material" when empty), made unique by
// " 2", " 3", ... appended to the given name; returns its index.
std::uint32_t append_material_slot(MeshGeometry& io_geometry, std::string_view name);

// Regroups the indices by slot: one submesh per non-empty list, in slot
// order. When the lists do not cover the index list exactly, the slots and
// submeshes are cleared instead and the indices are left alone.
void finalize_material_submeshes(MeshGeometry& io_geometry, const std::vector<std::vector<std::uint32_t>>& slot_indices);

// Sets the geometry's bounds centre and dimensions from the box `lo` to `hi`,
// each dimension at least `min_dimension`. Taken in double and clamped to
// the float range: a box reaching the float limits (points at x = 3e38)
// would otherwise give an infinite centre or size.
void set_mesh_geometry_bounds(MeshGeometry& io_geometry, const CookVec3& lo, const CookVec3& hi,
                              float min_dimension = 0.0f);

// The final pass: per-triangle tangents, bounds (each dimension at least
// 0.001) and surface topology. None when nothing was appended.
[[nodiscard]] std::optional<MeshGeometry> preserve_authored_mesh_geometry(MeshGeometry geometry,
                                                                          const CookBounds& bounds);

// A per-element attribute with its interpolation token ("constant",
// "uniform", "faceVarying", "vertex", ...). The scene reader fills these from
// the primvars of a mesh.
template <class T>
struct MeshPrimvarSource {
    std::vector<T> values;
    std::string interpolation;
};
using MeshNormalSource = MeshPrimvarSource<CookVec3>;
using MeshTexcoordSource = MeshPrimvarSource<CookVec2>;

// Which element of a source a corner reads: "constant" 0, "uniform" the face,
// "faceVarying" the corner, anything else the point. None for a negative point.
[[nodiscard]] std::optional<std::uint64_t> mesh_corner_element_index(std::string_view interpolation,
                                                                     std::int32_t point_index,
                                                                     std::uint64_t corner_index,
                                                                     std::uint64_t face_index);

// RGB from the colour source and alpha from the opacity source, each element
// falling back to white and opaque when absent or out of range.
[[nodiscard]] std::array<float, 4> display_color_for_mesh_corner(
    const std::optional<MeshPrimvarSource<CookVec3>>& colors, const std::optional<MeshPrimvarSource<float>>& opacities,
    std::int32_t point_index, std::uint64_t corner_index, std::uint64_t face_index);

// The corner's normal, normalised ((0, 1, 0) when too short); none when out of range.
[[nodiscard]] std::optional<CookVec3> normal_for_mesh_corner(const std::optional<MeshNormalSource>& normals,
                                                             std::int32_t point_index, std::uint64_t corner_index,
                                                             std::uint64_t face_index);

// `v` normalised, or (0, 1, 0) when its length is at most 1e-6 (or not a number).
[[nodiscard]] CookVec3 normalized_or_up(const std::array<double, 3>& v);

}  // namespace tovel
