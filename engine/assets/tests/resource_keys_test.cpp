/*
 * Checks how resource_key_for_asset_locked turns an asset id, a kind and a variant into a
 * RuntimeResourceKey, and how keys hash, order and report completeness. One test fills the app
 * state and the two residencies, then runs a table of lookups that all read them. The other test
 * builds keys directly and needs no state.
 */
#include "engine/assets/resource_keys.hpp"

#include "engine/assets/tests/asset_record_test_support.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

TEST(ResourceKeys, KeysFollowTheRecordTheKindAskedForAndKnownTextureHashes) {
    RuntimeAppState state;
    MeshResidency meshes;
    TextureResidency textures;
    const auto add = [&](std::uint64_t id, AssetKind kind, std::uint64_t hash) {
        test::add_asset_record(state, id, kind, hash);
    };
    add(1, AssetKind::mesh, 10);
    add(2, AssetKind::texture, 0);
    add(3, AssetKind::texture, 0);
    add(4, AssetKind::material, 40);
    // Asset 3 has record hash 0 and two known hashes, under 5 and 7. A lookup with variant 1
    // matches neither and still has to give 35.
    textures.known_content_hashes[{StableAssetId{3}, 5}] = 35;
    textures.known_content_hashes[{StableAssetId{3}, 7}] = 37;
    meshes.drop_preview_mesh_assets[StableAssetId{9}].content_hash = 90;

    struct Case {
        std::uint64_t asset;
        AssetKind kind;
        std::uint64_t variant;
        // Kind number, content hash, variant: {2, 10, 4} is a mesh with hash 10 asked for with
        // variant 4. An empty key means nothing was found.
        RuntimeResourceKey expected;
    };
    const Case cases[] = {
        {1, AssetKind::mesh, 0, {2, 10, 0}},
        {1, AssetKind::unknown, 4, {2, 10, 4}},
        {1, AssetKind::texture, 0, {}},           // another kind than asked
        {2, AssetKind::unknown, 3, {1, 0, 3}},    // texture without any known hash
        {3, AssetKind::texture, 1, {1, 35, 1}},   // the first known hash, whatever its semantic
        {4, AssetKind::unknown, 0, {6, 40, 0}},
        {9, AssetKind::mesh, 0, {2, 90, 0}},      // only the drop preview knows it
        {9, AssetKind::unknown, 0, {2, 90, 0}},
        {9, AssetKind::texture, 0, {}},
        {8, AssetKind::unknown, 0, {}},           // nowhere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resource_key_for_asset_locked(state, meshes, textures, StableAssetId{c.asset}, c.kind, c.variant),
                  c.expected)
            << c.asset << " kind " << static_cast<int>(c.kind);
    }
}

TEST(ResourceKeys, HashMixesEveryField) {
    const RuntimeResourceKeyHash hash;
    // Both keys hold 1, 2 and 3, so a plain sum or xor of the fields would fail here.
    EXPECT_NE(hash({1, 2, 3}), hash({1, 3, 2}));
    EXPECT_NE(hash({1, 2, 3}), hash({2, 2, 3}));
    // Kind and hash must both be nonzero, while variant 0 is allowed.
    EXPECT_FALSE((RuntimeResourceKey{0, 5, 0}).complete());
    EXPECT_FALSE((RuntimeResourceKey{1, 0, 0}).complete());
    EXPECT_TRUE((RuntimeResourceKey{1, 5, 0}).complete());
    EXPECT_LT((RuntimeResourceKey{1, 9, 9}), (RuntimeResourceKey{2, 0, 0}));
}

} // namespace
} // namespace tovel::runtime
