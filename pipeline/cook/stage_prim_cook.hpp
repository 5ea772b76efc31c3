#pragma once

// The cook of a mesh the scene itself defines ("usdprim:", "usdsubset:" and
// "usdsubset-complement:" sources): the prim composed as a stage of the
// scene file without payloads shows it once the mesh's payloads are loaded.
//
// Where loading the mesh would change nothing, the scene's held editable
// stage (pipeline/stage_cache) shows the same prim, and the cook reads that
// one instead of composing and tearing down a stage of its own: when no
// prim above, at or below the mesh has payloads, no instance, instance
// proxy or prototype takes part, and the held stage is opened as a stage of
// its own would be (the root layer this thread's registry finds, an empty
// session layer, the default resolver context, nothing loaded). It is read
// under the scene's lock, taken only when free or already held by this
// thread, so a cook never waits on the scene's operations; the cook's side
// files are written after the lock is given back.

#include "pipeline/scene/source_scene.hpp"

#include "engine/core/mesh/mesh_geometry.hpp"

#include <optional>
#include <string>

namespace tovel {

enum class StagePrimRoute {
    prim,                // the mesh at the path
    subset,              // the faces of the GeomSubset at the path
    subset_complement,   // the mesh's faces no bound subset holds
};

// The geometry of the prim `prim_text` names in the stage of
// `asset.resolved_path`, written with its composition index and material
// dependencies; none when the prim is missing, not a mesh where the route
// needs one, or keeps no face. The recipe of what was read goes to
// `recipe_read` and names the side files: the held prim's (held_prim_recipe)
// when the read was from the held stage and a content key covers it, the
// layer files' otherwise, whatever the held stage shows by then.
[[nodiscard]] std::optional<MeshGeometry> cook_stage_prim(const SourceAsset& asset, const std::string& prim_text,
                                                          StagePrimRoute route, std::string* recipe_read = nullptr);

// The content key (held_prim_content_key) of a stage-prim source's mesh as
// the scene's held stage shows it, where the cook would read that stage and
// the lock is free or this thread's; none otherwise, and for other sources.
[[nodiscard]] std::optional<std::string> held_stage_prim_key(const SourceAsset& asset);

}  // namespace tovel
