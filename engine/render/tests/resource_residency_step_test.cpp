#include "engine/render/resource_residency_step.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovel::runtime {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;

RuntimeResourceKey texture_key(std::uint64_t hash) { return {1, hash, 1}; }

class ResourceResidencyStepTest : public ::testing::Test {
protected:
    ResourceResidencyStepTest() {
        RenderItem item;
        item.entity_id = StableEntityId{1};
        item.material.texture_content_hashes[0] = 0x100; // drawn
        item.material_asset_id = StableAssetId{7};
        item.mesh_asset_id = StableAssetId{9};
        state_.render_items.push_back(item);
        CookedAssetBlob& material = state_.world.assets[StableAssetId{7}];
        material.asset_id = StableAssetId{7};
        material.kind = AssetKind::material;
        material.content_hash = 0x700;
    }
    std::vector<RuntimeResourceKey> step(std::uint64_t frame, const RuntimeResourceBudget& budget = kRendererResourceBudget) {
        return run_resource_residency_step_locked(state_, materials_, textures_, {textures_bytes_, &meshes_}, frame,
                                                  budget);
    }
    void add_mesh(std::uint64_t asset, std::uint64_t hash, std::size_t bytes) {
        MeshCacheEntry& entry = meshes_.mesh_cache[StableAssetId{asset}];
        entry.content_hash = hash;
        entry.vertex_stream = std::make_shared<std::vector<std::byte>>(bytes);
    }

    RuntimeAppState state_;
    MaterialResidency materials_;
    TextureResidency textures_;
    MeshResidency meshes_;
    std::vector<ResidentTextureBytes> textures_bytes_;
};

TEST_F(ResourceResidencyStepTest, UnusedTexturesOverBudgetGoAfterTheMinimumAgeDrawnOnesStay) {
    textures_bytes_ = {{texture_key(0x100), 700 * kMiB}, {texture_key(0x200), 300 * kMiB}, {texture_key(0x300), 200 * kMiB}};
    add_mesh(9, 0x900, 4096);
    EXPECT_TRUE(step(1).empty());

    const RuntimeResourceTotals totals = state_.resource_residency.totals();
    EXPECT_EQ(totals.gpu_bytes, 1200 * kMiB);
    EXPECT_EQ(totals.cpu_bytes, mesh_cpu_bytes(meshes_.mesh_cache.at(StableAssetId{9})));
    EXPECT_EQ(totals.resident_count, 4u);
    // The drawn texture and mesh are pinned, the material referenced.
    EXPECT_EQ(totals.referenced_count, 3u);
    EXPECT_EQ(state_.resource_residency.record({6, 0x700, 0})->references, 1u);
    EXPECT_TRUE(state_.resource_broker.is_resident({1, 0x200, 0}));

    EXPECT_TRUE(step(60).empty()); // 1.2 x the budget: age 59 is too young
    // Equal last use: the larger one goes first and brings the total under budget.
    EXPECT_EQ(step(61), std::vector<RuntimeResourceKey>{texture_key(0x200)});
    EXPECT_FALSE(state_.resource_residency.record(texture_key(0x200)));
    EXPECT_FALSE(state_.resource_broker.is_resident(texture_key(0x200)));
    EXPECT_TRUE(state_.resource_residency.record(texture_key(0x100)));
}

TEST_F(ResourceResidencyStepTest, AtMostEightTexturesOrMaterialsAFrameAndNoMeshes) {
    for (std::uint64_t hash = 0x1000; hash < 0x100C; ++hash) textures_bytes_.push_back({texture_key(hash), kMiB});
    add_mesh(10, 0xA00, 8 * kMiB); // not drawn, the largest and oldest candidate
    const RuntimeResourceBudget tight{1, 1, 0};
    const auto first = step(1, tight);
    ASSERT_EQ(first.size(), kMaxEvictionsPerFrame);
    EXPECT_TRUE(std::none_of(first.begin(), first.end(), [](const RuntimeResourceKey& k) { return k.kind != 1; }));
    EXPECT_TRUE(state_.resource_residency.record({2, 0xA00, 0}));
    // The rest leave next frame (the caches still report all of them here).
    textures_bytes_.erase(std::remove_if(textures_bytes_.begin(), textures_bytes_.end(),
                                         [&](const ResidentTextureBytes& t) {
                                             return std::find(first.begin(), first.end(), t.key) != first.end();
                                         }),
                          textures_bytes_.end());
    EXPECT_EQ(step(2, tight).size(), 4u);
}

} // namespace
} // namespace tovel::runtime
