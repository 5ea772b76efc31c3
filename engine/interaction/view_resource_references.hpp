#pragma once

// The resource half of the view rebuild: every entity, drawn or disabled,
// references the mesh, bound material (with its textures), sound and script
// it uses, so residency keeps them while the entity may come back. The
// counts go to `frame_resource_references`, the frame's residency input.
//
// State mutex held.

#include "engine/render/state/runtime_app_state.hpp"

namespace tovel::runtime {

// Maps the name and the source path (each when not empty) of every script
// asset with a content hash to its key {script, hash, 0}.
void rebuild_script_resource_keys_locked(RuntimeAppState& state);

// Counts the entity's MeshAsset, bound material and its textures,
// AudioSource sound and Script module (through the script table).
void count_entity_resource_references_locked(RuntimeAppState& state, StableEntityId entity);

// Counts one more reference of a mesh content (0: nothing).
void count_mesh_content_reference_locked(RuntimeAppState& state, std::uint64_t content_hash);

// Counts a material and its textures (a material slot, a mesh dependency).
void count_material_references_locked(RuntimeAppState& state, StableAssetId material);

} // namespace tovel::runtime
