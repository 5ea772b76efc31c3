#pragma once

// Brings a cooked snapshot forward by a live-edit patch, so that a runtime
// that joins later starts from what the others have after the patch.

#include "engine/core/scene/cooked_scene.hpp"

namespace tovel::server {

void apply_patch_to_snapshot(CookedSceneSnapshot& snapshot, const LiveEditPatch& patch);

}  // namespace tovel::server
