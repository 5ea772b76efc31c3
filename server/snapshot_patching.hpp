#pragma once

// Brings a cooked snapshot forward by a live-edit patch, so that a runtime
// that joins later starts from what the others have after the patch.

#include "engine/core/scene/cooked_scene.hpp"

#include <vector>

namespace tovel::server {

// With `records` (a patch of subtrees read again, whose other assets are
// unchanged): the patch's assets the snapshot holds stay as it holds them,
// and `records`, the read assets as a whole cook exports them, go in at
// their place by id.
void apply_patch_to_snapshot(CookedSceneSnapshot& snapshot, const LiveEditPatch& patch,
                             const std::vector<CookedAssetBlob>* records = nullptr);

}  // namespace tovel::server
