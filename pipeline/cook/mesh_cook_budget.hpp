#pragma once

// The one size budget of every mesh cook. Cooked meshes are flat (each
// triangle owns three vertices of about a hundred bytes), so a source that
// asks for more is refused with a fixed text instead of being allowed to take
// all memory.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tovel {

inline constexpr std::uint64_t kMeshCookMaxVertices = std::uint64_t{1} << 25;
inline constexpr std::uint64_t kMeshCookMaxTriangles = std::uint64_t{1} << 25;
// Skinning matrices of one cook: joints times frames.
inline constexpr std::uint64_t kMeshCookMaxSkinningMatrices = std::uint64_t{1} << 24;
// Mesh source files above this size are not read.
inline constexpr std::uint64_t kMeshCookMaxSourceBytes = std::uint64_t{2} << 30;

inline constexpr const char* kComposedMeshTooLarge = "composed USD mesh is too large to cook";
inline constexpr const char* kDoubleSidedMeshTooLarge = "double-sided mesh is too large to cook";

// True when a geometry of these counts stays inside the budget.
[[nodiscard]] constexpr bool mesh_fits_cook_budget(std::uint64_t vertex_count, std::uint64_t index_count) {
    return vertex_count <= kMeshCookMaxVertices && index_count <= 3 * kMeshCookMaxTriangles;
}

// Throws std::runtime_error(message) unless the counts fit the budget.
inline void require_mesh_cook_budget(std::uint64_t vertex_count, std::uint64_t index_count, const char* message) {
    if (!mesh_fits_cook_budget(vertex_count, index_count)) throw std::runtime_error(message);
}

}  // namespace tovel
