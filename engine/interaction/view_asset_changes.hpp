#pragma once

// The view's share of a live edit that replaces or deletes assets: the
// entities whose items were made from those assets, rather than every entity.
//
// State mutex held.

#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/patch_change_set.hpp"

namespace tovel::runtime {

// Whether the view can follow what the patch does to assets and the world's
// settings through the entities that read them: every asset it replaces or
// deletes is, before and after, a material, a mesh, a sound or a texture (a
// script or a font is read by more than the view's items record); world
// settings no item reads. Asked before the patch is applied.
[[nodiscard]] bool view_follows_patch_assets_locked(const RuntimeAppState& state, const LiveEditPatch& patch);

// The world's change set for the patch with the readers of every asset it
// replaces or deletes added; it then reaches those entities, not the whole
// world.
[[nodiscard]] PatchChangeSet with_patch_asset_readers_locked(const RuntimeAppState& state, const LiveEditPatch& patch,
                                                             PatchChangeSet changes);

}  // namespace tovel::runtime
