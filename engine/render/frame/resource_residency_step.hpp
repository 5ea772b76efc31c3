#pragma once

// The frame's residency bookkeeping, after the view copies: what the last
// view rebuild counted (every entity's mesh, materials with their textures,
// sound and script) is referenced, drawn meshes and textures
// (material layers and shown UI images included) and the given pins are
// pinned (a texture pin of variant 0 pins every semantic of its content),
// every cached texture, mesh, material, sound (its decoded pages), decode and
// world payload reports its bytes, and up to 8 unused resources over the byte
// budget are evicted.
//
// Main thread, state mutex held.

#include "engine/assets/decode_workers.hpp"
#include "engine/assets/materials.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/retained_mesh_buffers.hpp"
#include "engine/assets/sound_sources.hpp"
#include "engine/assets/texture_lifetimes.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <cstdint>
#include <vector>

namespace tovel::runtime {

inline constexpr std::size_t kMaxEvictionsPerFrame = 8;

struct ResourceResidencyInputs {
    std::vector<ResidentTextureBytes> textures; // GPU bytes per resident texture
    MeshResidency* meshes = nullptr;            // CPU bytes of decoded meshes; evicted meshes leave it
    SoundResidency* sounds = nullptr;           // decoded pages of cached sounds; evicted sounds leave it
    const RetainedMeshBufferMap* retained = nullptr; // GPU bytes of uploaded meshes
    DecodeWorkerPool* pool = nullptr;                // CPU bytes of queued and finished decodes
    std::vector<RuntimeResourceKey> pins;       // besides what is drawn (frame_resource_pins_locked)
};

// Returns the keys evicted this frame, in candidate order.
std::vector<RuntimeResourceKey> run_resource_residency_step_locked(RuntimeAppState& state, MaterialResidency& materials,
                                                                   const TextureResidency& textures,
                                                                   const ResourceResidencyInputs& inputs,
                                                                   std::uint64_t frame,
                                                                   const RuntimeResourceBudget& budget);

} // namespace tovel::runtime
