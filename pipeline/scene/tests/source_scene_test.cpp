/*
 * Checks that a scene replaces records whole, lists its ids in order and keeps pointers valid, and
 * that the content hash gives known values. Two small helpers build the records, setting only the
 * few fields the tests need.
 */
#include "pipeline/scene/source_scene.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovel {
namespace {

// The id is the number given, not one made from the path, so a test can pick ids freely.
SourceEntity entity(std::uint64_t id, std::vector<std::string> component_names) {
    SourceEntity e;
    e.id = StableEntityId{id};
    e.path = "/World/E" + std::to_string(id);
    for (auto& name : component_names) e.components.push_back({name, {std::byte{1}}, true});
    return e;
}

SourceAsset asset(std::uint64_t id) {
    SourceAsset a;
    a.id = StableAssetId{id};
    a.active = true;
    return a;
}

TEST(SourceScene, UpsertReplacesTheWholeEntity) {
    SourceScene scene;
    scene.upsert(entity(7, {"Name", "Transform"}));
    scene.upsert(entity(7, {"Light"}));
    ASSERT_NE(scene.find(StableEntityId{7}), nullptr);
    // One component, not three: a merge would have kept Name and Transform beside Light.
    ASSERT_EQ(scene.find(StableEntityId{7})->components.size(), 1u);
    EXPECT_EQ(scene.find(StableEntityId{7})->components[0].type_name, "Light");
}

TEST(SourceScene, AbsentIdsFindNothingAndEraseChangesNothing) {
    SourceScene scene;
    scene.upsert(entity(1, {}));
    scene.upsert_asset(asset(2));
    EXPECT_EQ(scene.find(StableEntityId{9}), nullptr);
    EXPECT_EQ(scene.find_asset(StableAssetId{9}), nullptr);
    // Erasing ids that were never stored must leave both sizes at 1.
    scene.erase(StableEntityId{9});
    scene.erase_asset(StableAssetId{9});
    EXPECT_EQ(scene.entities.size(), 1u);
    EXPECT_EQ(scene.assets.size(), 1u);
    scene.erase(StableEntityId{1});
    scene.erase_asset(StableAssetId{2});
    EXPECT_TRUE(scene.entities.empty());
    EXPECT_TRUE(scene.assets.empty());
}

TEST(SourceScene, IdsComeOutAscendingByUnsignedValue) {
    SourceScene scene;
    EXPECT_TRUE(scene.entity_ids().empty());
    EXPECT_TRUE(scene.asset_ids().empty());
    // The last id has only its top bit set. Compared as a signed number it would be negative and
    // come out first; it has to come out last.
    for (std::uint64_t id : {5ull, 1ull, 3ull, 0x8000000000000000ull}) {
        scene.upsert(entity(id, {}));
        scene.upsert_asset(asset(id));
    }
    const std::vector<StableEntityId> entities{StableEntityId{1}, StableEntityId{3}, StableEntityId{5},
                                               StableEntityId{0x8000000000000000ull}};
    const std::vector<StableAssetId> assets{StableAssetId{1}, StableAssetId{3}, StableAssetId{5},
                                            StableAssetId{0x8000000000000000ull}};
    EXPECT_EQ(scene.entity_ids(), entities);
    EXPECT_EQ(scene.asset_ids(), assets);
}

TEST(SourceScene, PointersSurviveOtherInsertions) {
    SourceScene scene;
    scene.upsert_asset(asset(1));
    SourceAsset* first = scene.find_asset(StableAssetId{1});
    // Adding 1,998 more assets makes the map rehash. That moves no nodes, so the pointer taken
    // before must still be the record's address.
    for (std::uint64_t id = 2; id < 2000; ++id) scene.upsert_asset(asset(id));
    EXPECT_EQ(first, scene.find_asset(StableAssetId{1}));
    first->name = "kept";
    EXPECT_EQ(scene.find_asset(StableAssetId{1})->name, "kept");
}

TEST(SourceScene, NewSceneAndNewAssetDefaults) {
    SourceScene scene;
    EXPECT_EQ(scene.world_settings, WorldSettings{});
    EXPECT_FLOAT_EQ(scene.world_settings.ambient_occlusion_strength, 1.65f);
    EXPECT_TRUE(scene.world_settings.shadows_enabled);
    const SourceAsset fresh;
    EXPECT_TRUE(fresh.dependency_generation_complete);
    EXPECT_FALSE(fresh.double_sided);
    WorldSettings settings;
    settings.shadows_enabled = false;
    scene.set_world_settings(settings);
    EXPECT_FALSE(scene.world_settings.shadows_enabled);
}

TEST(CookedAssetContentHash, EmptyInputIsTheOffsetBasisAndNothingHashesToZero) {
    // With no bytes FNV-1a takes no step, so the result is its starting value.
    EXPECT_EQ(cooked_asset_content_hash({}), 0xcbf29ce484222325ull);
    const std::string text = "a";
    // One step for the byte 0x61: the starting value is xored with it, then multiplied by the FNV
    // prime, keeping the low 64 bits.
    EXPECT_EQ(cooked_asset_content_hash(std::as_bytes(std::span(text))), 0xaf63dc4c8601ec8cull);
}

}  // namespace
}  // namespace tovel
