#pragma once

// The draw description of a resident mesh, shared by every render item that
// draws it: bounds, material slots, submesh ranges, baked animation clips,
// the palette frame count and whether the mesh is GPU-skinned.

#include "engine/core/mesh/mesh_geometry.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tovel::runtime {

struct MeshDrawMetadata {
    std::array<float, 3> bounds_center{0.0f, 0.0f, 0.0f};
    std::array<float, 3> bounds_size{0.0f, 0.0f, 0.0f};
    std::vector<MeshMaterialSlot> material_slots;
    std::vector<MeshSubmesh> submeshes;
    std::vector<MeshAnimationClip> animation_clips;
    std::uint32_t palette_frame_count = 0;
    bool skinned = false;
};

} // namespace tovel::runtime
