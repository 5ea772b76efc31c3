#include "engine/assets/materials.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/sound_sources.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/interaction/font_fetch_hook.hpp"
#include "engine/interaction/snapshot_loading.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tovel::runtime {
namespace {

CookedAssetBlob blob(std::uint64_t id, AssetKind kind, std::uint64_t hash, std::string source = {}) {
    CookedAssetBlob b;
    b.asset_id = StableAssetId{id};
    b.kind = kind;
    b.content_hash = hash;
    b.source_uri = std::move(source);
    return b;
}

// The caches are process-wide; every test starts and ends with them empty.
class SnapshotRetention : public ::testing::Test {
protected:
    void SetUp() override {
        clear_caches();
        // Stands in for the renderer's font fetch book: one entry per font asset.
        install_font_fetch_hook({[this](const std::function<bool(StableAssetId)>& forget) {
                                     std::erase_if(font_fetches_, forget);
                                 },
                                 [this] { ++text_rebuilds_; }});
    }
    void TearDown() override {
        install_font_fetch_hook({});
        clear_caches();
    }
    static void clear_caches() {
        mesh_residency().requested_mesh_assets.clear();
        mesh_residency().mesh_cache.clear();
        texture_residency().pending_fetches.clear();
        material_residency().cache.clear();
        sound_residency().failures.clear();
    }
    // The scene on screen before the load, as its own load left it.
    void previous_scene(const std::vector<CookedAssetBlob>& assets) {
        for (const CookedAssetBlob& asset : assets) state_.world.assets[asset.asset_id] = asset;
        (void)state_.resource_broker.apply_asset_table(assets);
    }
    void load(const std::vector<CookedAssetBlob>& assets) {
        CookedSceneSnapshot snapshot;
        snapshot.assets = assets;
        retain_matching_asset_caches_for_snapshot_locked(state_, snapshot);
    }

    RuntimeAppState state_;
    std::set<StableAssetId> font_fetches_;
    int text_rebuilds_ = 0;
};

struct BookkeepingCase {
    std::string name;
    std::vector<CookedAssetBlob> before; // empty: the previous scene did not know the asset
    CookedAssetBlob after;
    bool survives;
    std::vector<CookedAssetBlob> edited = {}; // live edits applied to the world since the previous load
};

void PrintTo(const BookkeepingCase& c, std::ostream* os) { *os << c.name; }

class RequestBookkeeping : public SnapshotRetention, public ::testing::WithParamInterface<BookkeepingCase> {};

// Requests of an unchanged asset stay valid across the load; a changed
// asset's requests are dropped so they are asked again for the new content.
TEST_P(RequestBookkeeping, SurvivesOnlyForUnchangedAssets) {
    const BookkeepingCase& c = GetParam();
    const StableAssetId id{5};
    previous_scene(c.before);
    for (const CookedAssetBlob& asset : c.edited) state_.world.assets[asset.asset_id] = asset;
    mesh_residency().requested_mesh_assets[id] = 0x50;
    texture_residency().pending_fetches[{id, 0}] = 0x50;
    sound_residency().failures[id].content_hash = 0x50;
    font_fetches_ = {id, StableAssetId{6}}; // 6: not in the previous scene

    load({c.after});
    EXPECT_EQ(mesh_residency().requested_mesh_assets.contains(id), c.survives);
    EXPECT_EQ(texture_residency().pending_fetches.contains({id, 0}), c.survives);
    EXPECT_EQ(sound_residency().failures.contains(id), c.survives);
    EXPECT_EQ(font_fetches_.contains(id), c.survives);
    EXPECT_TRUE(font_fetches_.contains(StableAssetId{6}));
}

INSTANTIATE_TEST_SUITE_P(
    Assets, RequestBookkeeping,
    ::testing::Values(
        BookkeepingCase{"SameContent", {blob(5, AssetKind::mesh, 0x50)}, blob(5, AssetKind::mesh, 0x50), true},
        BookkeepingCase{"NewContent", {blob(5, AssetKind::mesh, 0x50)}, blob(5, AssetKind::mesh, 0x51), false},
        BookkeepingCase{"OtherKind", {blob(5, AssetKind::mesh, 0x50)}, blob(5, AssetKind::texture, 0x50), false},
        // Not hashed yet: the asset keeps standing for the content it had.
        BookkeepingCase{"HashNotKnownYet", {blob(5, AssetKind::mesh, 0x50)}, blob(5, AssetKind::mesh, 0), true},
        BookkeepingCase{"HashlessSameSource",
                        {blob(5, AssetKind::mesh, 0, "/a.mesh")},
                        blob(5, AssetKind::mesh, 0, "/a.mesh"),
                        true},
        BookkeepingCase{"HashlessWithoutSource", {blob(5, AssetKind::mesh, 0)}, blob(5, AssetKind::mesh, 0), false},
        BookkeepingCase{"UnknownToThePreviousScene", {}, blob(5, AssetKind::mesh, 0x51), true},
        // The requests are for the edited content, whatever the last load said.
        BookkeepingCase{"BackToTheLoadedContentAfterAnEdit",
                        {blob(5, AssetKind::mesh, 0x50)},
                        blob(5, AssetKind::mesh, 0x50),
                        false,
                        {blob(5, AssetKind::mesh, 0x51)}},
        BookkeepingCase{"HashNotKnownYetAfterAnEdit",
                        {blob(5, AssetKind::mesh, 0x50)},
                        blob(5, AssetKind::mesh, 0),
                        false,
                        {blob(5, AssetKind::mesh, 0x51)}},
        BookkeepingCase{"EditedToTheNewContent",
                        {blob(5, AssetKind::mesh, 0x50)},
                        blob(5, AssetKind::mesh, 0x51),
                        false,
                        {blob(5, AssetKind::mesh, 0x51)}}),
    [](const ::testing::TestParamInfo<BookkeepingCase>& info) { return info.param.name; });

// Text items may name fonts of the new asset table: a snapshot carrying
// assets rebuilds the text batches, one without assets leaves them.
TEST_F(SnapshotRetention, OnlyASnapshotCarryingAssetsRebuildsTheText) {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 3;
    load_cooked_snapshot_locked(state_, snapshot);
    EXPECT_EQ(text_rebuilds_, 0);
    snapshot.assets.push_back(blob(9, AssetKind::font, 0x90));
    load_cooked_snapshot_locked(state_, snapshot);
    EXPECT_EQ(text_rebuilds_, 1);
}

TEST_F(SnapshotRetention, MaterialsFollowTheirContent) {
    previous_scene({blob(5, AssetKind::material, 0xA), blob(7, AssetKind::material, 0xC)});
    Material decoded;
    decoded.name = "shared";
    material_residency().cache[StableAssetId{5}] = {0xA, decoded};
    material_residency().cache[StableAssetId{7}] = {0xC, decoded};

    // Asset 5 changes content, asset 6 now holds 5's old content, asset 7 is
    // no longer a material.
    load({blob(5, AssetKind::material, 0xB), blob(6, AssetKind::material, 0xA), blob(7, AssetKind::texture, 0xC)});
    const auto& cache = material_residency().cache;
    EXPECT_FALSE(cache.contains(StableAssetId{5}));
    ASSERT_TRUE(cache.contains(StableAssetId{6}));
    EXPECT_EQ(cache.at(StableAssetId{6}).content_hash, 0xAu);
    EXPECT_EQ(cache.at(StableAssetId{6}).material.name, "shared");
    EXPECT_FALSE(cache.contains(StableAssetId{7}));
}

} // namespace
} // namespace tovel::runtime
