/*
 * Checks how render items on screen turn into texture size requests, and how those sizes fall
 * again under memory pressure or after a texture goes unseen. The tests feed hand-made items and
 * frame numbers to the demand functions, then read the outcome from the demand table, the recorded
 * fetches and the texture caches. Those caches are reached through free functions and outlive a
 * fixture, so a test must leave them empty for the next one. Two further tests cover the
 * startup-budget log line, once through the first textured mesh and once through the formatter
 * alone.
 */
#include "engine/assets/startup_budget.hpp"
#include "engine/assets/texture_demand.hpp"
#include "engine/assets/runtime_representations.hpp"

#include "engine/assets/tests/asset_record_test_support.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tovel::runtime {
namespace {

constexpr std::uint64_t MiB = 1ull << 20;

class TextureDemandTest : public ::testing::Test {
protected:
    TextureDemandTest() {
        TextureRuntimeCapabilities caps;
        caps.max_dimension_2d = 16384;
        textures_.capabilities = runtime_representation_capabilities("", caps);
        // The clock stands still, so results hang on the frame numbers passed in and not on the
        // speed of the machine.
        textures_.clock = [] { return std::int64_t{0}; };
        textures_.pool = &pool_;
        // Only records the asset id and query and delivers no pixels, so the tests write resident
        // textures into the cache themselves. The lambda holds this, which is sound because the
        // state is a member of the same fixture.
        state_.callbacks.fetch_cooked_texture = [this](std::uint64_t id, std::uint64_t, const std::string& query) {
            fetches_.push_back({id, query});
        };
    }
    ~TextureDemandTest() override {
        // These containers are not members of the fixture. Without the clearing, an entry for hash
        // 10 would still be resident in the next test that uses that hash.
        texture_gpu_cache().clear();
        texture_gpu_fallback_tiers().clear();
        retired_texture_gpu_entries().clear();
    }
    void add_texture(std::uint64_t id, std::uint64_t hash) { test::add_asset_record(state_, id, AssetKind::texture, hash); }
    static TextureGpuEntry entry(std::uint64_t hash, std::uint32_t size, std::uint64_t bytes) {
        TextureGpuEntry e;
        e.content_hash = hash;
        e.width = e.height = size;
        // The byte count is given by the caller and not derived from the size, so a test can state
        // whatever memory load it needs.
        e.gpu_bytes = bytes;
        return e;
    }
    // An item whose base colour is `texture`, with entity id `entity`.
    static RenderItem item_with(std::uint64_t entity, std::uint64_t texture, std::uint32_t alpha_mode = 0) {
        RenderItem item;
        item.entity_id = StableEntityId{entity};
        item.material.texture_asset_ids[0] = StableAssetId{texture};
        item.material.alpha_mode = alpha_mode;
        return item;
    }
    void demand(const RenderItem& item, std::uint64_t frame,
                std::optional<ItemScreenExtent> extent = ItemScreenExtent{10, 10, 50, 50}) {
        // The framebuffer is fixed at 800 x 600; the default extent lies well inside it, so tests
        // that don't care about visibility can leave it out.
        update_item_texture_demand_locked(state_, textures_, item, extent, 800, 600, frame);
    }
    std::uint32_t effective(std::uint64_t id, std::uint32_t semantic = 0) {
        // Indexing inserts a default entry when the key is absent. To prove that no demand was
        // made, use contains() first, as the first test does.
        return textures_.demand[{StableAssetId{id}, semantic}].effective_dimension;
    }

    DecodeWorkerPool pool_;
    RuntimeAppState state_;
    TextureResidency textures_;
    std::vector<std::pair<std::uint64_t, std::string>> fetches_;
};

TEST_F(TextureDemandTest, ItemsOnScreenAskForTheCappedSizeOneFrameInFour) {
    add_texture(1, 10);
    const RenderItem item = item_with(5, 1, 1);
    demand(item, 4); // 4 & 3 != 5 & 3: not this item's frame
    EXPECT_FALSE(textures_.demand.contains({StableAssetId{1}, 0}));
    demand(item, 5, std::nullopt); // no screen rectangle
    demand(item, 5, ItemScreenExtent{-50, 10, -1, 20}); // left of the framebuffer
    demand(item, 5, ItemScreenExtent{801, 10, 900, 20}); // right of it
    EXPECT_FALSE(textures_.demand.contains({StableAssetId{1}, 0}));
    demand(item, 5, ItemScreenExtent{-50, -50, 0, 0}); // touching the corner counts
    EXPECT_EQ(effective(1), 4096u);
    // Five calls have been made by now, but only the last one passed both the frame check and the
    // visibility check, so there is one fetch.
    ASSERT_EQ(fetches_.size(), 1u);
    EXPECT_NE(fetches_[0].second.find("&maximumDimension=4096&"), std::string::npos);
    EXPECT_NE(fetches_[0].second.find("alphaMode=coverage"), std::string::npos);

    // The device's maximum and the dimension cap lower the wish.
    add_texture(2, 20);
    // The fixture starts at 16384, where the limit of 4096 decided the size; with 2048 the device
    // becomes the smaller of the two.
    textures_.capabilities.texture.max_dimension_2d = 2048;
    // Entity and frame are equal here, so their low two bits match and the item has its turn.
    demand(item_with(6, 2), 6);
    EXPECT_EQ(effective(2), 2048u);
    add_texture(3, 30);
    textures_.cap.dimension = 32; // never below 64
    demand(item_with(7, 3), 7);
    EXPECT_EQ(effective(3), 64u);
}

// The item's own material comes first, then the valid entries of material_slots in order, each
// with its textures before its layer masks. The expected table depends on that order.
TEST_F(TextureDemandTest, EverySlotOfEveryMaterialIsAskedForWithItsSemantic) {
    RenderItem item = item_with(4, 1);
    item.material.texture_bindings[3].channel = 2; // packed metallic
    item.material.texture_asset_ids[3] = StableAssetId{2};
    RenderMaterial slot;
    slot.valid = true;
    slot.material.alpha_mode = 2;
    slot.material.texture_asset_ids[0] = StableAssetId{3};
    slot.material.texture_asset_ids[5] = StableAssetId{4};
    slot.material.material_layers[1].mask_texture = StableAssetId{5};
    RenderMaterial absent;
    absent.material.texture_asset_ids[1] = StableAssetId{6}; // not a present material: skipped
    item.material_slots = {slot, absent};
    const auto slots = item_texture_slots(item);
    struct Expected {
        std::uint64_t asset;
        std::uint32_t semantic, alpha;
    };
    // The third row shows alpha mode 2 reported as 1 for a base colour. The fourth comes from the
    // same material but reports 0, so alpha stays with the base colour. The second gets semantic 5
    // through channel 2 of its binding.
    const Expected expected[] = {{1, 0, 0}, {2, 5, 0}, {3, 0, 1}, {4, 4, 0}, {5, 5, 0}};
    ASSERT_EQ(slots.size(), std::size(expected));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].asset.value, expected[i].asset) << i;
        EXPECT_EQ(slots[i].semantic, expected[i].semantic) << i;
        EXPECT_EQ(slots[i].alpha_mode, expected[i].alpha) << i;
    }
}

TEST_F(TextureDemandTest, PressureDowngradesAndCapsVisibleDemandFor120Frames) {
    add_texture(1, 10);
    add_texture(2, 10); // same content, another asset
    add_texture(3, 30);
    texture_gpu_cache()[{10, 0}] = entry(10, 4096, 400 * MiB);
    // The smaller tier must already be cached: the downgrade swaps it in under the same key of
    // content hash and semantic.
    texture_gpu_fallback_tiers()[{10, 0}] = {entry(10, 1024, 100 * MiB)};
    textures_.demand[{StableAssetId{1}, 0}].effective_dimension = 4096;
    const std::uint64_t resident = 1229 * MiB; // about 1.2 GiB
    downgrade_textures_under_pressure_locked(state_, textures_, resident, 500);
    EXPECT_EQ(texture_gpu_cache()[TextureGpuKey(10, 0)].size(), 1024u);
    EXPECT_EQ(effective(1), 1024u);
    // Asset 2 never had a demand of its own. It is lowered as well because it shares content hash
    // 10 with asset 1, and both draw from one cache entry.
    EXPECT_EQ(effective(2), 1024u);
    EXPECT_EQ(textures_.cap.dimension, 256u);
    // The cap set at frame 500 lasts 120 frames, which gives 620.
    EXPECT_EQ(textures_.cap.until_frame, 620u);

    // Frame 619 is the last one under the cap, and 619 & 3 equals 3, so entity 3 has its turn.
    demand(item_with(3, 3), 619);
    EXPECT_EQ(effective(3), 256u);
    // Back under budget once the cap period is over: the cap returns.
    downgrade_textures_under_pressure_locked(state_, textures_, 900 * MiB, 619);
    EXPECT_EQ(textures_.cap.dimension, 256u);
    downgrade_textures_under_pressure_locked(state_, textures_, 900 * MiB, 620);
    EXPECT_EQ(textures_.cap.dimension, 4096u);
    // The next demand needs a matching frame: 623 & 3 and 7 & 3 are both 3.
    demand(item_with(7, 3), 623);
    EXPECT_EQ(effective(3), 4096u);
}

TEST_F(TextureDemandTest, AnUnseenTextureFallsToItsCached64TierAfterTheDecay) {
    add_texture(1, 10);
    texture_gpu_cache()[{10, 0}] = entry(10, 1024, 4 * MiB);
    texture_gpu_fallback_tiers()[{10, 0}] = {entry(10, 64, 16384)};
    demand(item_with(4, 1), 100); // last seen at frame 100, effective 4096
    std::uint64_t dropped_at = 0;
    // Decay runs on each frame, as in a running program, and picks its own checking frames. The
    // bound of 1000 ends the loop if the drop never comes.
    for (std::uint64_t frame = 101; frame <= 1000 && dropped_at == 0; ++frame) {
        decay_texture_demand_locked(state_, textures_, frame);
        // At frame 270 the texture has been unseen for 170 frames, which is not yet enough, so the
        // check at 300 is the first to start the wait.
        if (texture_gpu_cache()[TextureGpuKey(10, 0)].size() == 64) dropped_at = frame;
    }
    // Checked every 30 frames: unseen for more than 180 (frame 300 starts the
    // wait), then 120 more at 64 (frame 420).
    EXPECT_EQ(dropped_at, 420u);
    EXPECT_EQ(effective(1), 64u);
}

TEST_F(TextureDemandTest, FirstTexturedGeometryIsMarkedOnceWithItsBudget) {
    MeshResidency meshes;
    add_texture(1, 10);
    RenderItem item = item_with(4, 0);
    item.is_mesh = true;
    item.mesh_asset_id = StableAssetId{30};
    item.mesh_content_hash = 300;
    RenderMaterial slot;
    slot.valid = true;
    slot.material.texture_asset_ids[0] = StableAssetId{1}; // hash learnt from the world record
    item.material_slots = {slot};
    state_.render_items = {item};
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> mark;
    std::ostringstream log;

    note_first_textured_geometry_locked(state_, textures_, meshes, mark, now, &log);
    EXPECT_FALSE(mark); // neither the buffer nor the texture is resident
    retained_mesh_buffers()[make_retained_mesh_key(30, 300, "")].vertex_buffer.id = 1;
    note_first_textured_geometry_locked(state_, textures_, meshes, mark, now, &log);
    EXPECT_FALSE(mark);
    TextureGpuEntry colour = entry(10, 64, 16384);
    // entry() leaves the view at its default, so a resident texture that can be drawn needs its
    // view handle set here.
    colour.view.id = 5;
    texture_gpu_cache()[{10, 0}] = colour;

    struct Case {
        std::chrono::nanoseconds elapsed;
        const char* line;
    };
    // Elapsed time is cut to whole milliseconds before the comparison: 500.9 ms counts as 500 and
    // passes, 501 ms misses.
    const Case cases[] = {
        {std::chrono::microseconds(500900), "[startup-budget] first-textured-geometry=500ms budget=pass\n"},
        {std::chrono::milliseconds(501), "[startup-budget] first-textured-geometry=501ms budget=miss\n"},
    };
    for (const Case& c : cases) {
        // A set mark blocks further output, so it is reset for each case; the second call below
        // relies on that same block.
        mark.reset();
        log.str("");
        meshes.connect_started_at = now - c.elapsed;
        note_first_textured_geometry_locked(state_, textures_, meshes, mark, now, &log);
        ASSERT_TRUE(mark);
        EXPECT_EQ(log.str(), c.line);
        note_first_textured_geometry_locked(state_, textures_, meshes, mark, now, &log); // once only
        EXPECT_EQ(log.str(), c.line);
    }
    // The fixture's destructor does not clear the mesh buffers, so this test removes its own.
    retained_mesh_buffers().clear();
}

TEST(StartupBudget, LinesPassAtTheBudgetsWholeMillisecond) {
    struct Case {
        const char* mark;
        std::int64_t elapsed_ns, budget_ms;
        const char* line;
    };
    // 300,999,999 ns is cut to 300 ms, which equals the budget and passes. One nanosecond more
    // makes 301 ms and misses.
    const Case cases[] = {
        {"first-visual-request", 300'999'999, 300, "[startup-budget] first-visual-request=300ms budget=pass\n"},
        {"first-visual-request", 301'000'000, 300, "[startup-budget] first-visual-request=301ms budget=miss\n"},
        {"first-textured-geometry", 0, 500, "[startup-budget] first-textured-geometry=0ms budget=pass\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        write_startup_budget_line(out, c.mark, c.elapsed_ns, c.budget_ms);
        EXPECT_EQ(out.str(), c.line);
    }
}

} // namespace
} // namespace tovel::runtime
