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
    EXPECT_TRUE(store.hasPendingCreatedAsset("/World/Looks/A"));
    EXPECT_EQ(store.activePendingCreatedAssets().size(), 2u);
    clock.advance(1);
    // Asking does not forget, but an expired entry is no longer pending.
    EXPECT_FALSE(store.hasPendingCreatedAsset("/World/Looks/A"));
    EXPECT_TRUE(store.hasPendingCreatedAsset("/World/Looks/B"));
    EXPECT_FALSE(store.hasPendingCreatedAsset("/World/Looks/C"));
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

ProjectAssetItem assetClass(const std::string& uri, std::vector<ProjectAssetDescriptorSetting> settings) {
    ProjectAssetItem item;
    item.path = uri;
    item.descriptor = ProjectAssetDescriptorInfo{};
    item.descriptor->uri = uri;
    item.descriptor->settings = std::move(settings);
    return item;
}

TEST(PendingAssetsStore, SettingEditsTheCatalogReflectsAreDropped) {
    qtTestApplication();
    ManualMonotonicClock clock;
    PendingAssetsStore store(clock);
    const auto edit = [](std::optional<std::string> value) {
        return PendingAssetDescriptorSettingEdit{ProjectAssetDescriptorSettingIntent{std::move(value)}, "float", 1, 1};
    };
    const auto setting = [](std::string name, std::string value, bool authored) {
        ProjectAssetDescriptorSetting each;
        each.name = std::move(name);
        each.value = std::move(value);
        each.authoredLocally = authored;
        return each;
    };
    const struct {
        const char* key;
        std::optional<std::string> value;  // none: a reset
        bool dropped;
    } rows[] = {
        {"class:a|mass", "2", true},       // authored with exactly that value
        {"class:a|friction", "0.5", false},  // authored, another value
        {"class:a|bounce", "1", false},      // inherited: not yet authored here
        {"class:a|drag", std::nullopt, true},  // reset and absent
        {"class:a|bounce2", std::nullopt, true},  // reset and only inherited
        {"class:a|mass2", std::nullopt, false},   // reset but still authored
        {"class:b|mass", "2", false},      // the class is not listed
    };
    for (const auto& row : rows) {
        std::string key = row.key;
        key[key.find('|')] = '\x1f';
        store.setPendingAssetDescriptorSettingEdit(key, edit(row.value));
    }
    QSignalSpy changed(&store, &PendingAssetsStore::pendingAssetDescriptorSettingEditsChanged);
    const std::vector<ProjectAssetItem> catalog{
        assetClass("class:a", {setting("mass", "2", true), setting("friction", "0.25", true),
                               setting("bounce", "1", false), setting("bounce2", "3", false),
                               setting("mass2", "1", true)})};
    const std::vector<std::string> dropped = store.reconcilePendingAssetDescriptorSettingEdits(catalog);
    EXPECT_EQ(changed.count(), 1);
    for (const auto& row : rows) {
        std::string key = row.key;
        key[key.find('|')] = '\x1f';
        EXPECT_EQ(store.pendingAssetDescriptorSettingEdits().count(key) == 0, row.dropped) << row.key;
    }
    EXPECT_EQ(dropped.size(), 3u);
}

}  // namespace
}  // namespace tovel::editor
