#pragma once

// Triangle geometry of the four analytic shapes (cube, sphere, cylinder,
// cone), appended to a MeshGeometry so a preview can show shape prims next to
// real meshes. Indices are absolute, so shapes can follow existing content.
//
// Winding before the transform: cube faces, cone sides and discs turn
// counter-clockwise seen from outside; sphere and cylinder sides clockwise.

#include "engine/core/mesh/mesh_geometry.hpp"

#include <array>
#include <cstdint>

namespace tovel {

// The numbering of the render shape kind.
enum class PrimitiveShapeKind : std::uint32_t { cube = 0, sphere = 1, cylinder = 2, cone = 3 };

// Appends the shape: `size` is its full extent along local X, Y and Z (Y is
// the height of cylinder and cone), `color` goes unchanged into every vertex,
// `transform` is row-major for row vectors (translation in 12, 13, 14; no
// perspective divide). Normals are transformed by the upper 3x3 and
// normalised unless they collapse to zero length. A kind outside the four
// appends nothing. Bounds, slots, submeshes and topology are not touched.
// Throws "composed USD mesh is too large to cook" when the shape would leave
// the cook budget.
void append_primitive_shape_geometry(MeshGeometry& io_geometry, PrimitiveShapeKind kind,
                                     const std::array<float, 3>& size, const std::array<float, 4>& color,
                                     const std::array<double, 16>& transform);

// Bounds from every vertex position; all zero without vertices. No minimum size.
void recompute_mesh_geometry_bounds(MeshGeometry& io_geometry);

}  // namespace tovel
