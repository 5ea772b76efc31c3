/*
 * Exercises how GPU texture sizes are kept per content key: one active entry in the cache, up to
 * two fallback tiers beside it, and a retired list whose entries are destroyed some frames later.
 * Uploads, demand swaps and memory pressure move entries between these three shared containers, so
 * the fixture empties them after each test. Frame numbers are passed in by hand, which makes the
 * delays exact.
 */
#include "engine/assets/texture_tiers.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

// Entries without GPU handles: placement and swaps never touch the device.
TextureGpuEntry entry(std::uint32_t size, std::uint64_t hash = 9) {
    TextureGpuEntry e;
    e.content_hash = hash;
    e.width = size;
    e.height = size / 2;
    e.gpu_bytes = std::uint64_t{size} * size * 4;
    return e;
}

// Looks the key up with find, so checking a key does not create an entry; a key without tiers
// gives an empty list.
std::vector<std::uint32_t> tier_sizes(const TextureGpuKey& key) {
    std::vector<std::uint32_t> sizes;
    const auto found = texture_gpu_fallback_tiers().find(key);
    if (found != texture_gpu_fallback_tiers().end()) {
        for (const auto& t : found->second) sizes.push_back(t.size());
    }
    return sizes;
}

class TextureTiersTest : public ::testing::Test {
protected:
    void TearDown() override {
        texture_gpu_cache().clear();
        texture_gpu_fallback_tiers().clear();
        retired_texture_gpu_entries().clear();
    }
    const TextureGpuKey key_{9, 1};
};

TEST_F(TextureTiersTest, UploadPlacementKeepsAtMostTwoTiers) {
    struct Step {
        std::uint32_t upload;
        std::uint32_t active;
        std::vector<std::uint32_t> tiers;
        std::size_t retired;
    };
    const Step steps[] = {
        {256, 256, {}, 0},
        {1024, 1024, {256}, 0},
        {64, 1024, {256, 64}, 0},         // smaller: appended without sorting
        {64, 1024, {256, 64}, 1},         // a tier of that size exists: retired at once
        {4096, 4096, {256, 1024}, 2},     // sorted, the third (64) retired
        {4096, 4096, {256, 1024}, 3},     // same size: the old active is retired
    };
    std::uint64_t frame = 100;
    for (const Step& step : steps) {
        place_uploaded_texture_locked(key_, entry(step.upload), ++frame);
        EXPECT_EQ(texture_gpu_cache()[key_].size(), step.active) << step.upload;
        EXPECT_EQ(tier_sizes(key_), step.tiers) << step.upload;
        EXPECT_EQ(retired_texture_gpu_entries().size(), step.retired) << step.upload;
    }
    // The counter is raised before each call, so the first retirement, in the fourth step, happens
    // at frame 104 and falls due three frames later.
    EXPECT_EQ(retired_texture_gpu_entries().front().destroy_frame, 104u + 3u);
    destroy_due_retired_texture_entries(106);
    EXPECT_EQ(retired_texture_gpu_entries().size(), 3u);
    // The due frame itself counts: 107 destroys the first entry, while those retired at frames 105
    // and 106 stay.
    destroy_due_retired_texture_entries(107);
    EXPECT_EQ(retired_texture_gpu_entries().size(), 2u);
}

TEST_F(TextureTiersTest, CachedTiersSwapInForDemand) {
    place_uploaded_texture_locked(key_, entry(256), 1);
    place_uploaded_texture_locked(key_, entry(1024), 2);
    EXPECT_FALSE(activate_cached_texture_tier_locked(key_, 2048, true, 3)); // nothing large enough
    EXPECT_FALSE(activate_cached_texture_tier_locked(key_, 256, false, 3)); // downgrade not allowed
    EXPECT_TRUE(activate_cached_texture_tier_locked(key_, 256, true, 4));
    EXPECT_EQ(texture_gpu_cache()[key_].size(), 256u);
    EXPECT_EQ(texture_gpu_cache()[key_].last_used_frame, 4u);
    // The swap puts the old active entry among the tiers instead of retiring it, so it can come
    // back without an upload.
    EXPECT_EQ(tier_sizes(key_), (std::vector<std::uint32_t>{1024}));
    EXPECT_TRUE(activate_cached_texture_tier_locked(key_, 512, false, 5)); // smallest tier of at least 512
    EXPECT_EQ(texture_gpu_cache()[key_].size(), 1024u);
    EXPECT_TRUE(retired_texture_gpu_entries().empty());
}

TEST_F(TextureTiersTest, DemandRisesAtOnceFallsAfterQuietAndDecays) {
    TextureDemandState demand;
    note_texture_demand(demand, 1024, 10);
    EXPECT_EQ(demand.effective_dimension, 1024u);
    note_texture_demand(demand, 256, 20);
    // The lower demand was first seen at frame 20 and must hold for 120 frames, so 139 is one too
    // early.
    note_texture_demand(demand, 256, 139);
    EXPECT_EQ(demand.effective_dimension, 1024u);
    note_texture_demand(demand, 256, 140);
    EXPECT_EQ(demand.effective_dimension, 256u);
    note_texture_demand(demand, 4096, 141);
    EXPECT_EQ(demand.effective_dimension, 4096u);

    EXPECT_FALSE(decay_texture_demand(demand, 141 + 180)); // not yet unseen for more than 180
    EXPECT_FALSE(decay_texture_demand(demand, 141 + 181)); // candidate becomes 64
    EXPECT_EQ(demand.candidate_dimension, 64u);
    EXPECT_FALSE(decay_texture_demand(demand, 141 + 181 + 119));
    // The fall to 64 needs its own quiet time: the candidate was set at frame 322, so it takes
    // effect at 442.
    EXPECT_TRUE(decay_texture_demand(demand, 141 + 181 + 120));
    EXPECT_EQ(demand.effective_dimension, 64u);
    // Already at 64, so there is no change to report.
    EXPECT_FALSE(decay_texture_demand(demand, 10000));
}

TEST_F(TextureTiersTest, PressureFallsBackToCachedTiersLargestSavingFirst) {
    const TextureGpuKey big{1, 1};
    const TextureGpuKey small{2, 1};
    const TextureGpuKey none{3, 1};
    place_uploaded_texture_locked(big, entry(256, 1), 1);
    place_uploaded_texture_locked(big, entry(4096, 1), 1);
    place_uploaded_texture_locked(small, entry(64, 2), 1);
    place_uploaded_texture_locked(small, entry(1024, 2), 1);
    place_uploaded_texture_locked(none, entry(2048, 3), 1);
    TextureDimensionCap cap;

    // Just over budget: the largest saving alone brings it under.
    auto changed = downgrade_texture_tiers_under_pressure_locked(kTextureResidentByteBudget + 1, cap, 8192, 50);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].key, big);
    EXPECT_EQ(changed[0].new_size, 256u);
    EXPECT_EQ(texture_gpu_cache()[big].size(), 256u);
    // The only tier became active and the 4096 entry was retired, not kept as a tier, since
    // keeping it would save no memory.
    EXPECT_EQ(texture_gpu_fallback_tiers().count(big), 0u);
    EXPECT_EQ(texture_gpu_cache()[small].size(), 1024u);
    EXPECT_EQ(retired_texture_gpu_entries().size(), 1u);
    EXPECT_EQ(cap.dimension, 256u);
    EXPECT_EQ(cap.until_frame, 170u);

    EXPECT_TRUE(downgrade_texture_tiers_under_pressure_locked(1, cap, 8192, 169).empty());
    EXPECT_EQ(cap.dimension, 256u);
    // At frame 170 the hold is over and the cap returns to 4096, or to the device limit if that is
    // lower, as the 2048 case shows.
    downgrade_texture_tiers_under_pressure_locked(1, cap, 8192, 170);
    EXPECT_EQ(cap.dimension, 4096u);
    downgrade_texture_tiers_under_pressure_locked(1, cap, 2048, 171);
    EXPECT_EQ(cap.dimension, 2048u);
}

} // namespace
} // namespace tovel::runtime
