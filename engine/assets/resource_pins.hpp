#pragma once

// What the frame pins in residency besides what it draws: content still on
// its way in (fetches and decodes in flight, decoded textures waiting for
// their upload, replacement meshes), the assets scripts asked to keep loaded,
// sounds queued or playing, the drop preview's mesh and the mesh of the
// preview item the state holds while a drag shows one. Pins are rebuilt every
// frame from these tables, so a pin ends by itself once its fetch or decode
// completes or fails.
//
// Main thread, state mutex held.

#include "engine/assets/audio_output.hpp"
#include "engine/assets/decode_workers.hpp"
#include "engine/assets/materials.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/sound_sources.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/runtime_resource_key.hpp"

#include <cstdint>
#include <vector>

namespace tovel::runtime {

struct ResourcePinSources {
    MaterialResidency* materials = nullptr;
    const MeshResidency* meshes = nullptr;
    const TextureResidency* textures = nullptr;
    const SoundResidency* sounds = nullptr;
    DecodeWorkerPool* pool = nullptr; // queued and finished decode work
    const AudioOutputState* audio = nullptr; // the sources its voices play
};

// One key per pin, possibly repeated; a texture key with variant 0 stands for
// every semantic of that content. Missing sources add nothing.
[[nodiscard]] std::vector<RuntimeResourceKey> frame_resource_pins_locked(const RuntimeAppState& state,
                                                                         const ResourcePinSources& sources);

// The drop preview keeps the dropped content resident while it is shown: pin
// with that content hash (0 clears), unpin when it ends. The preview item's
// own mesh is pinned from the state besides, which covers a cache entry that
// still holds an older content of the asset.
// A snapshot load ends the preview and its pin.
void pin_drop_preview_mesh_locked(MeshResidency& meshes, std::uint64_t content_hash);
void unpin_drop_preview_mesh_locked(MeshResidency& meshes);

} // namespace tovel::runtime
