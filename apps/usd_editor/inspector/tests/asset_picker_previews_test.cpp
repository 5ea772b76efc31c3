// Which preview each picker entry shows (keys, requests, fallback symbols,
// whether a picture is asked for), and the source that asks for pictures
// as rows are drawn: once per key, never for a disabled preview, again for
// a new refresh epoch, with the row redrawn when the picture arrives.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/asset_browser/model/asset_preview_rules.hpp"
#include "apps/usd_editor/asset_browser/views/script_asset_preview_view.hpp"
#include "apps/usd_editor/inspector/asset_picker_list.hpp"
#include "apps/usd_editor/inspector/asset_picker_previews.hpp"
#include "apps/usd_editor/model/previews/asset_preview_image_source.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"
#include "apps/usd_editor/app/tests/scripted_peer_model_fixture.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

using Query = ProjectServerAddresses::QueryItems;

constexpr int kWaitCap = 60'000;

UsdAsset stageAsset(std::string kind, std::string path = "/World/Looks/A") {
    UsdAsset asset;
    asset.name = "A";
    asset.path = std::move(path);
    asset.kind = std::move(kind);
    return asset;
}

ProjectAssetItem projectImage() {
    ProjectAssetItem item;
    item.path = "Textures/a.png";
    item.name = "a.png";
    item.kind = "Image";
    item.contentHash = 42;
    return item;
}

AssetPickerPreviewScope scope(std::set<std::string> pending = {}) { return {"P", std::move(pending), QPalette()}; }

TEST(AssetPickerPreviews, StageAssetsFollowTheFirstRuleThatApplies) {
    const ProjectAssetItem image = projectImage();
    const StoreCatalogItem crate{"tovel-store://crate", "Crate", "mesh", "", std::nullopt, 0};
    struct Case {
        const char* name;
        UsdAsset asset;
        const ProjectAssetItem* project;
        const StoreCatalogItem* store;
        std::string symbol;
        std::string keyPrefix;  // empty: no key, no picture
        bool enabled;
        // Empty: the state is kept under the preview key itself.
        std::string stateKey = {};
    };
    const std::vector<Case> cases{
        // A material stays a material even when it came from a project file.
        {"material with a linked file", stageAsset("Material"), &image, nullptr, "paintbrush.fill",
         "material|P|/World/Looks/A:", true},
        // A project file's picture is the one state the pane's tile and the
        // asset inspector hold, whatever its generation.
        {"linked project file", stageAsset("texture"), &image, nullptr, "photo", "project-preview|P|Textures/a.png|42",
         true, "project-preview-state|P|Textures/a.png"},
        {"linked Store item", stageAsset("mesh"), nullptr, &crate, "shippingbox.fill",
         "store-preview|P|tovel-store://crate", true},
        {"mesh without links", stageAsset("Mesh"), nullptr, nullptr, "shippingbox", "", false},
        {"script without links", stageAsset("script"), nullptr, nullptr, "doc", "", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const AssetPreviewSpec spec = stageAssetPickerPreview(row.asset, row.project, row.store, 5, scope());
        EXPECT_EQ(spec.systemName, row.symbol);
        EXPECT_EQ(spec.previewKey.substr(0, row.keyPrefix.size()), row.keyPrefix);
        EXPECT_EQ(spec.previewKey.empty(), row.keyPrefix.empty());
        EXPECT_EQ(spec.stateKey, row.stateKey.empty() ? spec.previewKey : row.stateKey);
        EXPECT_EQ(spec.previewEnabled, row.enabled);
        EXPECT_EQ(spec.cornerRadius, 5);
    }
}

TEST(AssetPickerPreviews, APendingMaterialShowsItsColourUntilItsCreationIsConfirmed) {
    UsdAsset material = stageAsset("material", "/World/TovelAssets/Material");
    material.baseColor = {0.2, 2.0};  // green past the range, blue missing
    const AssetPreviewSpec pending = stageAssetPickerPreview(material, nullptr, nullptr, 7, scope({material.path}));
    EXPECT_FALSE(pending.previewEnabled);
    EXPECT_EQ(pending.systemName, "paintbrush.fill");
    EXPECT_EQ(pending.tint, QColor::fromRgbF(0.2f, 1.0f, 1.0f));
    const AssetPreviewSpec confirmed = stageAssetPickerPreview(material, nullptr, nullptr, 7, scope());
    EXPECT_TRUE(confirmed.previewEnabled);
    EXPECT_EQ(confirmed.previewKey, pending.previewKey);
    ASSERT_EQ(confirmed.queryItems.size(), 14u);
    EXPECT_EQ(confirmed.queryItems[0], (Query::value_type{"type", "material"}));
    // The query sends the stage's value as it is; only the tint is clamped.
    EXPECT_EQ(confirmed.queryItems[4], (Query::value_type{"g", "2.0"}));
    EXPECT_EQ(confirmed.queryItems[13].first, "emissiveTexture");
    // Any value the picture shows is part of its key.
    UsdAsset rougher = material;
    rougher.roughness = 0.9;
    EXPECT_NE(stageAssetPickerPreview(rougher, nullptr, nullptr, 7, scope()).previewKey, confirmed.previewKey);
}

TEST(AssetPickerPreviews, StoreItemsAskForAPictureOnlyForKindsWithPreviews) {
    struct Case {
        std::string kind;
        bool enabled;
        std::string symbol;
    };
    for (const Case& row : std::vector<Case>{{"Material", true, "paintbrush.fill"},
                                             {"mesh", true, "shippingbox.fill"},
                                             {"animation", false, "figure.walk.motion"},
                                             {"font", false, "bag.fill"}}) {
        SCOPED_TRACE(row.kind);
        const StoreCatalogItem item{"tovel-store://x", "X", row.kind, "", std::nullopt, 0};
        const AssetPreviewSpec spec = storeAssetPickerPreview(item, 5, scope());
        EXPECT_EQ(spec.previewKey, "store-preview|P|tovel-store://x");
        EXPECT_EQ(spec.queryItems, (Query{{"type", "store"}, {"uri", "tovel-store://x"}, {"kind", row.kind}}));
        EXPECT_EQ(spec.previewEnabled, row.enabled);
        EXPECT_EQ(spec.systemName, row.symbol);
    }
    // A project script shows text elsewhere, never a requested picture.
    ProjectAssetItem script = projectImage();
    script.kind = "Script";
    EXPECT_FALSE(projectAssetPickerPreview(script, 5, true, scope()).previewEnabled);
    EXPECT_FALSE(projectAssetPickerPreview(projectImage(), 5, false, scope()).previewEnabled);
    EXPECT_EQ(projectAssetPickerPreview(projectImage(), 5, true, scope()).queryItems,
              (Query{{"type", "project"}, {"path", "Textures/a.png"}, {"kind", "Image"}, {"generation", "42"}}));
}

TEST(AssetPickerPreviews, AProjectFileSharesThePanesPictureState) {
    // One state per asset: the picker's picture is marked stale with the
    // pane's after an edit, and the asset is fetched and cached once.
    ProjectAssetItem scene = projectImage();
    scene.path = "Scenes/Main.USDA";
    scene.kind = "Scene";
    // The shared state is filled under the pane's policy: a USD file's
    // picture follows the stage's epoch and never goes through the disk
    // copy, or the picker would put a stale picture into the pane's tile.
    AssetPickerPreviewScope atEpoch = scope();
    atEpoch.composedRefreshEpoch = 3;
    for (const ProjectAssetItem& asset : {projectImage(), scene}) {
        SCOPED_TRACE(asset.path);
        const ProjectAssetPreviewSpec pane =
            projectAssetPreviewSpec(asset, true, "P", projectAssetPreviewKey("P", asset), 3, "photo");
        const AssetPreviewSpec picker = projectAssetPickerPreview(asset, 5, true, atEpoch);
        EXPECT_EQ(picker.stateKey, pane.stateKey);
        EXPECT_EQ(picker.previewKey, pane.previewKey);
        EXPECT_EQ(picker.persistToDisk, pane.persistToDisk);
        EXPECT_EQ(picker.refreshEpoch, pane.refreshEpoch);
    }
    EXPECT_FALSE(projectAssetPickerPreview(scene, 5, true, atEpoch).persistToDisk);
}

class AssetPreviewImageSourceTest : public ::testing::Test {
protected:
    struct Asked {
        std::string key;
        std::shared_ptr<AssetPreviewImageState> state;
        std::shared_ptr<bool> cancelled;
        bool forced = false;
    };
    void SetUp() override { widgetTestApplication(); }
    AssetPreviewImageSource::Request recorder() {
        return [this](const std::string& key, const Query&, std::shared_ptr<AssetPreviewImageState> state, bool force,
                      bool, std::function<void()>) {
            auto cancelled = std::make_shared<bool>(false);
            asked_.push_back({key, state, cancelled, force});
            return AssetPreviewRequestHandle(cancelled);
        };
    }
    static AssetPreviewSpec spec(std::string key, bool enabled = true) {
        AssetPreviewSpec result;
        result.previewKey = key;
        result.stateKey = std::move(key);
        result.systemName = "photo";
        result.previewEnabled = enabled;
        return result;
    }

    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    AssetPreviewStore store_{scheduler_, clock_};
    std::vector<Asked> asked_;
};

TEST_F(AssetPreviewImageSourceTest, AsksOncePerKeyAndAgainForANewEpoch) {
    AssetPreviewImageSource source(store_, recorder());
    EXPECT_FALSE(source.image(spec("a")));
    EXPECT_FALSE(source.image(spec("a")));
    EXPECT_FALSE(source.image(spec("b", false)));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].key, "a");

    QSignalSpy changed(&source, &AssetPreviewImageSource::imageChanged);
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    asked_[0].state->publish(picture, std::string("a"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), "a");
    ASSERT_TRUE(source.image(spec("a")));
    EXPECT_EQ(source.image(spec("a"))->pixelColor(0, 0), QColor(Qt::red));
    // A disabled view of a key another view filled still shows its symbol.
    EXPECT_FALSE(source.image(spec("a", false)));

    AssetPreviewSpec next = spec("a");
    next.refreshEpoch = 1;
    source.image(next);
    ASSERT_EQ(asked_.size(), 2u);
    // Open requests end with the source.
    source.clear();
    EXPECT_TRUE(*asked_[1].cancelled);
}

// A picture marked stale (an edit of the asset, a new stage) is fetched
// anew when asked again, as the pane's tile does: without force the state
// keeps the picture it holds, and the picker would show the old one.
TEST_F(AssetPreviewImageSourceTest, AStalePictureIsFetchedAnew) {
    AssetPreviewImageSource source(store_, recorder());
    EXPECT_FALSE(source.image(spec("a")));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(asked_[0].forced);
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    asked_[0].state->publish(picture, std::string("a"));

    asked_[0].state->markStaleAndScheduleRefresh(0);
    scheduler_.advance(1);
    ASSERT_TRUE(source.image(spec("a")));
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_TRUE(asked_[1].forced);

    // A new stage epoch of a USD file's picture is the same.
    AssetPreviewSpec composed = spec("a");
    composed.refreshEpoch = 4;
    source.image(composed);
    ASSERT_EQ(asked_.size(), 3u);
    EXPECT_TRUE(asked_[2].forced);
    // Nothing to refresh: a state without a picture follows its own rules.
    AssetPreviewSpec empty = spec("b");
    empty.refreshEpoch = 4;
    source.image(empty);
    ASSERT_EQ(asked_.size(), 4u);
    EXPECT_FALSE(asked_[3].forced);
}

TEST_F(AssetPreviewImageSourceTest, APictureRedrawsOnlyTheRowsThatShowIt) {
    AssetPreviewImageSource source(store_, recorder());
    AssetPickerEntryModel entries;
    entries.setPreviewSource(&source);
    const auto action = [] {};
    entries.setEntries({{"A", "", "", "photo", action, [] { return spec("a"); }},
                        {"None", "", "", "nosign", action, {}},
                        {"B", "", "", "photo", action, [] { return spec("b"); }}},
                       false);
    // Previews are built and asked for only as rows are drawn.
    EXPECT_TRUE(asked_.empty());
    for (int row = 0; row < entries.rowCount(); ++row) entries.data(entries.index(row), Qt::DecorationRole);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(entries.preview(1), nullptr);

    QSignalSpy redrawn(&entries, &QAbstractItemModel::dataChanged);
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    asked_[1].state->publish(picture, std::string("b"));
    ASSERT_EQ(redrawn.count(), 1);
    EXPECT_EQ(redrawn[0][0].value<QModelIndex>().row(), 2);
}

// A project script in a picker shows its opening lines, as its tile in the
// project pane does, never its symbol alone; a stage material linked to a
// script keeps its swatch.
class PickerScriptPreview : public ScriptedPeerModelFixture {
protected:
    static ProjectAssetItem projectFile(std::string path, std::string kind) {
        ProjectAssetItem item;
        item.name = std::filesystem::path(path).filename().string();
        item.path = std::move(path);
        item.kind = std::move(kind);
        return item;
    }

};

TEST_F(PickerScriptPreview, AProjectScriptShowsItsOpeningLinesInPlaceOfItsSymbol) {
    const ProjectAssetItem script = projectFile("Scripts/Spin.lua", "script");
    const ProjectAssetItem image = projectImage();
    const UsdAsset material = stageAsset("Material");
    EXPECT_EQ(pickerScriptPreview(&script), script);
    const UsdAsset linked = stageAsset("script");
    EXPECT_EQ(pickerScriptPreview(&script, &linked), script);
    EXPECT_EQ(pickerScriptPreview(&script, &material), std::nullopt);
    EXPECT_EQ(pickerScriptPreview(&image), std::nullopt);
    EXPECT_EQ(pickerScriptPreview(nullptr), std::nullopt);

    AssetPickerEntryModel entries;
    entries.setScriptSource(model_.get());
    std::vector<AssetPickerEntry> list;
    list.push_back({"Spin.lua", "Scripts/Spin.lua", "", "doc", [] {},
                    [script] { return projectAssetPickerPreview(script, 5, true, scope()); }, pickerScriptPreview(&script)});
    entries.setEntries(std::move(list), false);
    QSignalSpy redrawn(&entries, &QAbstractItemModel::dataChanged);
    // Built when the row is first drawn, not when the list is made.
    EXPECT_EQ(entries.scriptPreview(0), nullptr);
    (void)entries.data(entries.index(0), Qt::DecorationRole);
    const ScriptAssetPreviewView* view = entries.scriptPreview(0);
    ASSERT_NE(view, nullptr);
    TOVEL_WAIT_UNTIL(!peer_->requests.empty(), kWaitCap);
    ASSERT_EQ(peer_->requests.size(), 1u);
    EXPECT_EQ(peer_->requests[0].target.rfind("/api/project-asset/content?", 0), 0u) << peer_->requests[0].target;
    peer_->queue(PeerReply{200, "text/x-lua", "\n-- spins\nlocal speed = 2\n"});
    TOVEL_WAIT_UNTIL(!view->shownText().isEmpty(), kWaitCap);
    EXPECT_EQ(view->shownText(), QStringLiteral("-- spins\nlocal speed = 2\n"));
    EXPECT_FALSE(redrawn.isEmpty());
}

}  // namespace
}  // namespace tovel::editor
