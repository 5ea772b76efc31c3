#pragma once

// The surface topology that every cooked mesh carries next to its triangles:
// the triangle across each edge, what kind of edge it is, and a division of
// the surface into small connected patches with a summary per patch and for
// the whole mesh (node 0).
//
// Triangles come from the index list, or from consecutive vertex triples
// without one. Edge k of a triangle runs from corner (k+1)%3 to (k+2)%3.
// Edges match by quantised position, so vertices split for normals, UVs or
// material slots still connect.

#include "engine/core/mesh/mesh_geometry.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace tovel {

enum SurfaceEdgeFlag : std::uint8_t {
    surface_edge_open = 1,           // no other triangle uses the edge
    surface_edge_non_manifold = 2,   // three or more triangles use it
    surface_edge_crease = 4,         // the two normals differ by more than the crease angle
    surface_edge_material_seam = 8,  // the two triangles lie in different material slots
    surface_edge_degenerate = 16,    // the triangle is degenerate or indexes past the vertices
};

struct SurfaceTopologyCookOptions {
    std::uint32_t max_patch_triangles = 64;
    float crease_angle_degrees = 60.0f;
};

// The options every mesh cook passes.
inline constexpr SurfaceTopologyCookOptions kDefaultSurfaceTopologyOptions{64, 60.0f};

struct SurfaceCoordinate {
    std::uint32_t triangle = 0;
    std::array<float, 3> barycentric{0.0f, 0.0f, 0.0f};  // weights of corners 0, 1, 2
};

// Rebuilds `io_geometry.surface_topology` from its positions, indices, bounds
// and submeshes; changes nothing else. Fewer than 3 or 3 x 2^32 or more
// indices give an empty topology of version 1.
void cook_mesh_surface_topology(MeshGeometry& io_geometry, const SurfaceTopologyCookOptions& options);

// Index count / 3, or vertex count / 3 without indices.
[[nodiscard]] std::uint64_t mesh_triangle_count(const MeshGeometry& geometry);

// The same surface point on the triangle across `edge`, by least-squares
// barycentric weights on that triangle (they may fall outside 0..1). None
// when the edge has no neighbour or anything it needs is out of range.
[[nodiscard]] std::optional<SurfaceCoordinate> cross_surface_edge(const MeshGeometry& geometry,
                                                                  const SurfaceCoordinate& from, std::uint8_t edge);

}  // namespace tovel
