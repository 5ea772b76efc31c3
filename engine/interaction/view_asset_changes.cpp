#include "engine/interaction/view_asset_changes.hpp"

#include <algorithm>

namespace tovel::runtime {

namespace {

bool followed_kind(AssetKind kind) {
    return kind == AssetKind::material || kind == AssetKind::mesh || kind == AssetKind::sound ||
           kind == AssetKind::texture;
}

// An asset the world does not hold yet was read by no item's content, only
// named by components, which the readers record.
bool held_kind_followed(const RuntimeAppState& state, StableAssetId asset) {
    const CookedAssetBlob* held = state.world.asset(asset);
    return held == nullptr || followed_kind(held->kind);
}

}  // namespace

bool view_follows_patch_assets_locked(const RuntimeAppState& state, const LiveEditPatch& patch) {
    // The world's settings are the frame's to read (its background, ambient
    // light, shadows and occlusion): no draw item holds them.
    return std::all_of(patch.delete_assets.begin(), patch.delete_assets.end(),
                       [&](StableAssetId asset) { return held_kind_followed(state, asset); }) &&
           std::all_of(patch.replace_assets.begin(), patch.replace_assets.end(), [&](const CookedAssetBlob& blob) {
               return followed_kind(blob.kind) && held_kind_followed(state, blob.asset_id);
           });
}

PatchChangeSet with_patch_asset_readers_locked(const RuntimeAppState& state, const LiveEditPatch& patch,
                                               PatchChangeSet changes) {
    for (const StableAssetId asset : patch.delete_assets) {
        state.view_asset_readers.add_readers_of_asset(asset, changes.entities);
    }
    for (const CookedAssetBlob& blob : patch.replace_assets) {
        state.view_asset_readers.add_readers_of_asset(blob.asset_id, changes.entities);
    }
    changes.whole_world = false;
    return changes;
}

}  // namespace tovel::runtime
