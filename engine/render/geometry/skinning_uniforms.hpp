#pragma once

// The per-draw skinning block of GPU-skinned meshes: which two palette
// frames to blend (and, during a crossfade, which two of the previous clip),
// by how much, and whether skinning is on at all.

#include "engine/assets/retained_mesh_buffers.hpp"
#include "engine/render/state/render_records.hpp"

#include <array>
#include <cstdint>

namespace tovel::runtime {

struct SkinUniforms {
    std::array<std::uint32_t, 4> frames_and_joint_count{}; // frame a, frame b, joint count, enabled
    std::array<std::uint32_t, 4> transition_frames{};      // previous a, previous b, transition enabled, 0
    std::array<float, 4> blend{};                          // a..b fraction, previous fraction, current weight, 0
};
static_assert(sizeof(SkinUniforms) == 48);

// Skinning stays off (bind pose) when the buffer has no joints or frames or
// the item has no animation playback. A clip id the mesh lacks is reported
// once per (mesh, clip) on standard error and falls back to the first clip.
[[nodiscard]] SkinUniforms gpu_skinning_uniforms_for_item(const RenderItem& item, const RetainedMeshBuffer& buffer);

} // namespace tovel::runtime
