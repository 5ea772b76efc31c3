#pragma once

// The material half of the view rebuild: a drawable's bound material (with
// the editor's binding and material previews) resolved into its record, each
// mesh material slot resolved in slot order, and the materials a newly
// loaded mesh depends on built ahead of it, so their textures are requested
// while the mesh itself loads.
//
// State mutex held.

#include "engine/core/mesh/mesh_geometry.hpp"
#include "engine/interaction/mesh_material_report.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <optional>
#include <string>

namespace tovel::runtime {

// The material an entity draws with: the material-binding preview (its path
// made an asset id) over the authored MaterialBinding; none without either.
struct BoundMaterial {
    StableAssetId asset;
    std::string path; // the preview key of the material's previews; empty: the material's own name
};
[[nodiscard]] std::optional<BoundMaterial> bound_material_locked(const RuntimeAppState& state, StableEntityId entity);

// Fills the item's material fields from the bound material: the binding
// flag, asset id and content hash always; the material block when the
// material decodes (its textures requested at 64).
void apply_bound_material_locked(RuntimeAppState& state, RenderItem& item, const BoundMaterial& bound);

// One mesh slot's record (an empty record when its material does not
// resolve, so slot indexes stay aligned with the submeshes), counted in
// `counts`; an unresolved slot is reported.
[[nodiscard]] RenderMaterial mesh_slot_material_locked(RuntimeAppState& state, const MeshMaterialSlot& slot,
                                                       MeshMaterialCounts& counts);

// Builds every material the mesh asset depends on (which requests their
// textures) before the mesh's own load starts.
void prepare_mesh_dependency_materials_locked(RuntimeAppState& state, StableAssetId mesh);

} // namespace tovel::runtime
