#pragma once

// Small geometry fixtures shared by the cook tests.

#include "engine/core/mesh/mesh_geometry.hpp"

#include <array>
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

}  // namespace tovel::test
