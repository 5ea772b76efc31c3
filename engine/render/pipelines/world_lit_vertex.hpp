#pragma once

// The 80-byte vertex of streamed geometry and of the built-in shapes; its
// bytes are uploaded unchanged and read through the full vertex layout.

#include <array>
#include <vector>

namespace tovel::runtime {

struct WorldLitVertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    // Surface kind, roughness, metallic, vertex-colour mode; w = 0 lets the
    // item's uniform record decide.
    std::array<float, 4> material{0.0f, 0.55f, 0.0f, 0.0f};
    std::array<float, 2> texcoord{};
    std::array<float, 4> tangent{1.0f, 0.0f, 0.0f, 1.0f};
};
static_assert(sizeof(WorldLitVertex) == 80);

// Appends a vertex with its normal normalised and the tangent made
// orthogonal to it (a tangent parallel to the normal is replaced by any
// perpendicular unit vector).
void append_world_lit_vertex(std::vector<WorldLitVertex>& out, std::array<float, 3> position,
                             std::array<float, 3> normal, std::array<float, 2> texcoord,
                             std::array<float, 3> tangent, float tangent_sign,
                             std::array<float, 4> color = {1.0f, 1.0f, 1.0f, 1.0f},
                             std::array<float, 4> material = {0.0f, 0.55f, 0.0f, 0.0f});

} // namespace tovel::runtime
