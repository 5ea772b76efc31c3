#pragma once

// Which assets of a cooked snapshot a runtime actually needs: the roots its
// entities' components name, closed over the assets' dependency lists; and the
// snapshot operations built on that (first-load compaction, early meshes,
// carrying complete closures forward while dependencies are regenerated).

#include "engine/core/scene/cooked_scene.hpp"

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace tovel {

struct RuntimeAssetClosure {
    std::vector<StableAssetId> asset_ids;   // reached and held by the snapshot; ascending, unique
    std::vector<StableAssetId> missing;     // reached but not held; ascending, unique
    std::vector<StableAssetId> incomplete;  // held but with unfinished dependency lists; also in asset_ids

    friend bool operator==(const RuntimeAssetClosure&, const RuntimeAssetClosure&) = default;
};

using RuntimeAssetRoots = std::unordered_set<StableAssetId>;

// The assets the entities name directly: mesh, collider, material, sound, UI
// image and font ids, assets a script property names by name, source or
// decimal id, the scripts of the entities' script modules, and every material
// when a mesh root is a scene-prim mesh without dependencies. Components whose
// payload does not decode contribute nothing.
[[nodiscard]] RuntimeAssetRoots runtime_asset_roots(const CookedSceneSnapshot& snapshot);

// Walks the dependency lists from `roots`. Never fails: ids the snapshot lacks
// go to `missing`, and incomplete assets are listed but not followed.
[[nodiscard]] RuntimeAssetClosure resolve_runtime_asset_closure(const CookedSceneSnapshot& snapshot,
                                                                const RuntimeAssetRoots& roots);

// The snapshot with only the assets of its closure, in their original order.
// Throws "runtime asset dependency generation is incomplete; missing <ids>
// incomplete: <ids>" (each id preceded by one blank) when the closure has
// missing or incomplete assets.
[[nodiscard]] CookedSceneSnapshot compact_runtime_bootstrap(const CookedSceneSnapshot& snapshot);

// Up to `limit` distinct mesh asset ids in first-use order.
[[nodiscard]] std::vector<StableAssetId> runtime_visual_mesh_roots(const CookedSceneSnapshot& snapshot,
                                                                   std::size_t limit);

// Replaces each incomplete asset of `next` that `previous` holds complete by
// the previous one, pulls in the previous complete closure behind it, and
// sorts `next`'s assets by id.
void retain_previous_complete_asset_closures(const CookedSceneSnapshot& previous, CookedSceneSnapshot& next);

}  // namespace tovel
