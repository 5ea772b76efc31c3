// Which preview each picker entry shows (keys, requests, fallback symbols,
// whether a picture is asked for), and the source that asks for pictures
// as rows are drawn: once per key, never for a disabled preview, again for
// a new refresh epoch, with the row redrawn when the picture arrives; a
// project file is drawn by the project pane's own preview.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/asset_browser/model/asset_preview_rules.hpp"
#include "apps/usd_editor/asset_browser/views/script_asset_preview_view.hpp"
#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/inspector/asset_picker_list.hpp"
#include "apps/usd_editor/inspector/asset_picker_popover.hpp"
#include "apps/usd_editor/inspector/asset_picker_state.hpp"
#include "apps/usd_editor/inspector/asset_picker_previews.hpp"
#include "apps/usd_editor/model/previews/asset_preview_image_source.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/scripted_http_peer.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/app/tests/scripted_peer_model_fixture.hpp"

namespace tovel::editor {
namespace {

using Query = ProjectServerAddresses::QueryItems;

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

// A preview that is a picture of its own, not a project file's.
AssetPreviewSpec picture(const AssetPickerPreview& preview) {
    const auto* spec = std::get_if<AssetPreviewSpec>(&preview);
    EXPECT_NE(spec, nullptr);
    return spec ? *spec : AssetPreviewSpec{};
}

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
        {"linked Store item", stageAsset("mesh"), nullptr, &crate, "shippingbox.fill",
         "store-preview|P|tovel-store://crate", true},
        {"mesh without links", stageAsset("Mesh"), nullptr, nullptr, "shippingbox", "", false},
        {"script without links", stageAsset("script"), nullptr, nullptr, "doc", "", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const AssetPreviewSpec spec = picture(stageAssetPickerPreview(row.asset, row.project, row.store, 5, scope()));
        EXPECT_EQ(spec.systemName, row.symbol);
        EXPECT_EQ(spec.previewKey.substr(0, row.keyPrefix.size()), row.keyPrefix);
        EXPECT_EQ(spec.previewKey.empty(), row.keyPrefix.empty());
        EXPECT_EQ(spec.stateKey, row.stateKey.empty() ? spec.previewKey : row.stateKey);
        EXPECT_EQ(spec.previewEnabled, row.enabled);
        EXPECT_EQ(spec.cornerRadius, 5);
    }
    // Linked to a project file (and no material): that file's own preview,
    // with the picker's corners.
    const AssetPickerPreview linked = stageAssetPickerPreview(stageAsset("texture"), &image, &crate, 7, scope());
    EXPECT_EQ(linked, AssetPickerPreview(ProjectAssetPickerPreview{image, 7, true}));
}

TEST(AssetPickerPreviews, APendingMaterialShowsItsColourUntilItsCreationIsConfirmed) {
    UsdAsset material = stageAsset("material", "/World/TovelAssets/Material");
    material.baseColor = {0.2, 2.0};  // green past the range, blue missing
    const AssetPreviewSpec pending = picture(stageAssetPickerPreview(material, nullptr, nullptr, 7, scope({material.path})));
    EXPECT_FALSE(pending.previewEnabled);
    EXPECT_EQ(pending.systemName, "paintbrush.fill");
    EXPECT_EQ(pending.tint, QColor::fromRgbF(0.2f, 1.0f, 1.0f));
    const AssetPreviewSpec confirmed = picture(stageAssetPickerPreview(material, nullptr, nullptr, 7, scope()));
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
    EXPECT_NE(picture(stageAssetPickerPreview(rougher, nullptr, nullptr, 7, scope())).previewKey, confirmed.previewKey);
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

// A project file in a picker, offered itself or linked from a stage asset,
// is drawn by the project pane's own preview: pixel for pixel what the
// pane draws for it with the same corners, in rows and in tiles: a
// texture's picture, a font's symbol.
class PickerProjectPreview : public ScriptedPeerModelFixture {
protected:
    void SetUp() override {
        widgetTestApplication();
        ScriptedPeerModelFixture::SetUp();
    }
    static ProjectAssetItem projectFile(std::string path, std::string kind) {
        ProjectAssetItem item;
        item.name = std::filesystem::path(path).filename().string();
        item.folder = std::filesystem::path(path).parent_path().string();
        item.path = std::move(path);
        item.kind = std::move(kind);
        item.sourceGeneration = "1";
        return item;
    }
    // The picture a view draws for `asset` at `side` points with `radius` corners.
    static QImage drawn(ProjectAssetPreviews& previews, const ProjectAssetItem& asset, double radius, int side) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        previews.projectAssetPreview(painter, QRectF(0, 0, side, side), asset, radius);
        painter.end();
        return pixmap.toImage();
    }
    // The picture the picker's entry titled `title` shows.
    static QImage shown(const AssetPickerPopover& popover, const QString& title, int side) {
        const AssetPickerEntryModel& entries = popover.list()->model();
        for (int row = 0; row < entries.rowCount(); ++row) {
            if (entries.entries()[static_cast<std::size_t>(row)].title != title) continue;
            const QIcon icon = entries.data(entries.index(row), Qt::DecorationRole).value<QIcon>();
            return icon.pixmap(QSize(side, side)).toImage();
        }
        ADD_FAILURE() << "no entry " << title.toStdString();
        return {};
    }
};

TEST_F(PickerProjectPreview, AProjectFileIsDrawnAsTheProjectPaneDrawsIt) {
    const ProjectAssetItem wood = projectFile("Textures/wood.png", "Image");
    const ProjectAssetItem font = projectFile("Fonts/Title.ttf", "Font");
    // The stage's texture was imported from the project's file.
    UsdAsset imported = stageAsset("texture", "/World/Textures/Wood");
    imported.name = "Wood";
    imported.source = wood.path;
    StageInspection stage;
    stage.assets = {imported};
    model_->setStage(stage);
    auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(makeSnapshot(stage, {wood, font}));
    model_->clientDocument().publish(snapshot, true, true);
    ProjectPane pane(*model_, ProjectPaneHooks{});
    ProjectAssetPreviews& panes = pane.previews();

    // The texture's picture has arrived.
    (void)drawn(panes, wood, kPickerRowPreviewRadius, 60);
    ASSERT_NE(panes.imageView(wood.path), nullptr);
    const AssetPreviewImageView::Fields& fields = panes.imageView(wood.path)->fields();
    auto state = model_->assetPreviewStore().imageState(fields.stateKey, false);
    QImage grain(8, 8, QImage::Format_RGBA8888);
    grain.fill(QColor(150, 90, 40));
    grain.setPixelColor(2, 5, Qt::white);
    state->publish(grain, fields.previewKey);
    state->finishRequest();

    struct Case {
        const char* kind;
        ProjectAssetItem asset;
        QString title;  // the picker's entry
    };
    const std::vector<Case> cases{
        {"texture", wood, QStringLiteral("wood.png")},
        {"texture", wood, QStringLiteral("Wood")},  // the stage's, linked to the file
        {"font", font, QStringLiteral("Title.ttf")},
    };
    for (const Case& row : cases) {
        for (const bool tiles : {false, true}) {
            SCOPED_TRACE(std::string(row.kind) + (tiles ? " tile" : " row"));
            const double radius = tiles ? kPickerTilePreviewRadius : kPickerRowPreviewRadius;
            const int side = tiles ? 112 : 60;
            AssetPickerState picker;
            picker.setViewMode(tiles ? ProjectViewMode::icon : ProjectViewMode::list);
            AssetPickerPopover popover(*model_, picker, UsdComponent{}, ComponentProperty{}, row.kind, nullptr);
            (void)shown(popover, row.title, side);
            const QImage pane = drawn(panes, row.asset, radius, side);
            EXPECT_EQ(shown(popover, row.title, side), pane);
            // Something was drawn: not a blank square.
            QImage blank(side, side, pane.format());
            blank.fill(Qt::transparent);
            EXPECT_NE(pane, blank);
        }
    }
}

}  // namespace
}  // namespace tovel::editor
