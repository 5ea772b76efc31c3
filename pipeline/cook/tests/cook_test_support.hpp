#pragma once

// Small geometry fixtures shared by the cook tests.

#include "engine/core/mesh/mesh_geometry.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tovel::test {

// A flat, unindexed-style geometry: each listed triangle gets three vertices
// of its own and consecutive indices, like the cooks produce.
inline MeshGeometry flat_geometry(std::initializer_list<std::array<std::array<float, 3>, 3>> triangles) {
    MeshGeometry geometry;
    for (const auto& triangle : triangles) {
        for (const auto& p : triangle) {
            MeshVertex v;
            v.position = p;
            geometry.indices.push_back(static_cast<std::uint32_t>(geometry.vertices.size()));
            geometry.vertices.push_back(v);
        }
    }
    return geometry;
}

// Whether an encoded mesh (none when empty) has a vertex at x: how a cook
// test tells which version of a mesh's points was cooked.
inline bool has_point_x(const std::vector<std::byte>& payload, float x) {
    if (payload.empty()) return false;
    for (const MeshVertex& vertex : decode_mesh_geometry_payload(payload).vertices)
        if (vertex.position[0] == x) return true;
    return false;
}

}  // namespace tovel::test
