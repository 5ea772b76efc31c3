#pragma once

// The four built-in shapes (radius 0.5, height 1, centred on the origin) and
// their shared immutable vertex buffers. Index 0 sphere, 1 cylinder, 2 cone,
// 3 cube; RenderShape kinds 1, 2, 3 map to 0, 1, 2 and every other kind to
// the cube.

#include "engine/render/pipelines/world_lit_vertex.hpp"
#include "libs/varev/gfx.h"

#include <cstdint>
#include <vector>

namespace tovel::runtime {

inline constexpr int kPrimitiveSphere = 0;
inline constexpr int kPrimitiveCylinder = 1;
inline constexpr int kPrimitiveCone = 2;
inline constexpr int kPrimitiveCube = 3;

[[nodiscard]] int primitive_index_for_shape_kind(std::uint32_t shape_kind);
[[nodiscard]] std::vector<WorldLitVertex> build_primitive_vertices(int primitive_index);

struct RetainedPrimitiveBuffer {
    sg_buffer buffer{};
    int vertex_count = 0;
};

// Built on first use; null while the buffer cannot be made (retried next call).
[[nodiscard]] const RetainedPrimitiveBuffer* retained_primitive_buffer(std::uint32_t shape_kind);
void destroy_retained_primitive_buffers();

} // namespace tovel::runtime
