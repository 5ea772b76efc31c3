// The pending assets store: created stage assets live under a minute and
// leave once the stage lists them; created project assets are stamped and
// replaced by path; asset pointers signal once per pointer and the ones that
// wait for a refresh end together.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/pending_assets_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

UsdAsset stageAsset(const std::string& path) {
    UsdAsset asset;
    asset.path = path;
    return asset;
}

TEST(PendingAssetsStore, CreatedStageAssetsLiveUnderAMinute) {
    qtTestApplication();
    ManualMonotonicClock clock;
    PendingAssetsStore store(clock);
    store.addPendingCreatedAsset(stageAsset("/World/Looks/A"));
    clock.advance(30'000'000'000);
    store.addPendingCreatedAsset(stageAsset("/World/Looks/B"));
    clock.advance(PendingAssetsStore::kPendingStageAssetLifetime - 30'000'000'000 - 1);
    EXPECT_EQ(store.activePendingCreatedAssets().size(), 2u);
    clock.advance(1);
    const auto active = store.activePendingCreatedAssets();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].path, "/World/Looks/B");
    // Listed by the stage: gone, whatever else the stage says of it.
    UsdAsset listed = stageAsset("/World/Looks/B");
    listed.kind = "material";
    store.reconcilePendingCreatedAssets({});
    EXPECT_EQ(store.activePendingCreatedAssets().size(), 1u);
    store.reconcilePendingCreatedAssets({listed});
    EXPECT_TRUE(store.activePendingCreatedAssets().empty());
}

TEST(PendingAssetsStore, CreatedProjectAssetsAreStampedAndReplacedByPath) {
    qtTestApplication();
    ManualMonotonicClock clock;
    PendingAssetsStore store(clock);
    ProjectAssetItem item;
    item.path = "Assets/new.usdz";
    store.insertPendingCreatedProjectAsset(item);
    clock.advance(5);
    item.name = "new.usdz";
    store.insertPendingCreatedProjectAsset(item);
    ASSERT_EQ(store.pendingCreatedProjectAssets().size(), 1u);
    EXPECT_EQ(store.pendingCreatedProjectAssets().at(item.path).createdAt, clock.nowNanoseconds());
    EXPECT_EQ(store.pendingCreatedProjectAssetItems(), std::vector<ProjectAssetItem>{item});
    EXPECT_TRUE(store.discardPendingCreatedProjectAsset(item.path));
    EXPECT_FALSE(store.discardPendingCreatedProjectAsset(item.path));
}

TEST(PendingAssetsStore, AssetPointersSignalOncePerPointer) {
    qtTestApplication();
    ManualMonotonicClock clock;
    PendingAssetsStore store(clock);
    QSignalSpy changed(&store, &PendingAssetsStore::resolvingAssetPointersChanged);
    store.beginResolvingAssetPointers({"/A", "/B"}, true);
    store.beginResolvingAssetPointers({"/B", "/C"}, false);
    EXPECT_EQ(changed.count(), 3);
    store.endResolvingAssetPointersAwaitingRefresh();
    EXPECT_EQ(store.resolvingAssetPointers(), std::set<std::string>{"/C"});
    EXPECT_EQ(changed.count(), 5);
    // Those that waited were ended once: a second refresh ends nothing more.
    store.endResolvingAssetPointersAwaitingRefresh();
    store.endResolvingAssetPointers({"/missing"});
    EXPECT_EQ(changed.count(), 5);
}

}  // namespace
}  // namespace tovel::editor
