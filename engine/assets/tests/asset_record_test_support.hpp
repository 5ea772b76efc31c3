#pragma once

// Asset records placed straight into a test's world.

#include "engine/render/state/runtime_app_state.hpp"

#include <cstdint>

namespace tovel::runtime::test {

inline CookedAssetBlob& add_asset_record(RuntimeAppState& state, std::uint64_t id, AssetKind kind,
                                         std::uint64_t content_hash) {
    CookedAssetBlob& blob = state.world.assets[StableAssetId{id}];
    blob.asset_id = StableAssetId{id};
    blob.kind = kind;
    blob.content_hash = content_hash;
    return blob;
}

} // namespace tovel::runtime::test
