#pragma once

#include "engine/core/mesh/mesh_geometry.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace tovel {

// The "MGRF" mesh geometry payload: positions quantised to 16 bits inside the
// bounds, packed normals and tangents, meshoptimizer-compressed vertex and
// index streams, and a trailing animation clip section.
//
// The encoder always writes version 9. With `include_surface_topology` the
// topology is stored and vertex and triangle order are kept; without it the
// topology is dropped and the encoder may reorder vertices and triangles for
// the GPU caches. It refuses any mesh the decoder would refuse, with the
// decoder's message.
[[nodiscard]] std::vector<std::byte> encode_mesh_geometry_payload(const MeshGeometry& geometry,
                                                                  bool include_surface_topology);

// Reads version 9, every older version (0 to 8 and 10) and the untagged
// layout. Throws std::runtime_error with a fixed message on bad input; never
// returns a partial mesh.
[[nodiscard]] MeshGeometry decode_mesh_geometry_payload(std::span<const std::byte> bytes);

}  // namespace tovel
