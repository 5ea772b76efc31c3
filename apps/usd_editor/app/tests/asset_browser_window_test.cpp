// The project pane's pictures, the project asset menu and the Store
// previews in the real editor window against the real project server over a
// copy of the Garden sample: the checker's thumbnail and Spin.lua's opening
// lines arrive from the server; the library's and the Store's tiles ask it
// for theirs; a tile's menu duplicates and (confirmed)
// deletes on the server; a Store mesh previewed in the scene is counted in
// the toolbar, and the sheet's "Add" queues its import.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "apps/usd_editor/app/tests/project_pane_window_fixture.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/store_preview_controls.hpp"
#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/asset_browser/views/store_previews.hpp"
#include "apps/usd_editor/model/previews/asset_preview_queries.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/project_pane/project_sidebar.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

class AssetBrowserWindow : public ProjectPaneWindowFixture {
protected:
    // The pane by folder, on `folder`, in icon view, as a person clicks there.
    void showFolder(const std::string& folder) {
        showProject();
        model_->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
        clickRow(QString::fromStdString("folder:" + folder));
        pane().setViewMode(ProjectViewMode::icon);
        QApplication::processEvents();
        pane().view().doItemsLayout();
        pane().view().viewport()->repaint();
    }
    int rowOf(const std::string& path) {
        for (int row = 0; row < pane().items().rowCount(); ++row) {
            const ProjectBrowserEntry* entry = pane().items().entry(row);
            if (entry->selection && entry->selection->key == path) return row;
        }
        return -1;
    }
    bool listed(const std::string& path) {
        for (const ProjectAssetItem& item : model_->projectAssets()) {
            if (item.path == path) return true;
        }
        return false;
    }
    // Opens the tile's context menu as a right click does and chooses
    // `title`; `answer` is the button pressed in the message box it opens.
    void chooseFromTileMenu(const std::string& path, const QString& title, const QString& answer = {}) {
        const int row = rowOf(path);
        ASSERT_GE(row, 0) << path;
        const QPoint at = pane().view().visualRect(pane().items().index(row)).center();
        QTimer::singleShot(0, window_.get(), [this, title, answer] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            EXPECT_EQ(menu->objectName(), QStringLiteral("projectItemMenu"));
            for (QAction* action : menu->actions()) {
                if (action->text() == title) {
                    // Asked once the menu has closed and the entry runs.
                    if (!answer.isEmpty()) answerNextMessageBox(answer);
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            ADD_FAILURE() << "no entry " << title.toStdString();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane().view().viewport()->mapToGlobal(at));
        QApplication::sendEvent(pane().view().viewport(), &event);
    }
    void answerNextMessageBox(const QString& label) {
        QTimer::singleShot(0, window_.get(), [this, label] {
            for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
                if (!box->isVisible()) continue;
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == label) return button->click();
                }
                box->reject();
            }
        });
    }
};

TEST_F(AssetBrowserWindow, ThumbnailsAndScriptLinesComeFromTheServer) {
    reopen(hostedConfiguration());
    showFolder("Textures");
    ASSERT_GE(rowOf("Textures/checker.png"), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pane().view().viewport()->repaint();
            const AssetPreviewImageView* view = pane().previews().imageView("Textures/checker.png");
            return view != nullptr && view->display() == AssetPreviewDisplay::image;
        },
        kChildWaitCap))
        << model_->status();
    const QImage& checker = *pane().previews().imageView("Textures/checker.png")->state().image();
    EXPECT_GT(checker.width(), 0);
    // A checker, not a flat placeholder: more than one colour across it.
    std::set<QRgb> colours;
    for (int y = 0; y < checker.height(); y += std::max(1, checker.height() / 8)) {
        for (int x = 0; x < checker.width(); x += std::max(1, checker.width() / 8)) colours.insert(checker.pixel(x, y));
    }
    EXPECT_GE(colours.size(), 2u);
    // The picture is kept in this test's cache home.
    const fs::path kept = cacheHome() / "VornEditor" / "asset-previews";
    EXPECT_TRUE(fs::is_directory(kept) && !fs::is_empty(kept));

    QTest::mouseClick(pane().sidebar().row(QStringLiteral("folder:Scripts")), Qt::LeftButton);
    QApplication::processEvents();
    pane().view().doItemsLayout();
    pane().view().viewport()->repaint();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            pane().view().viewport()->repaint();
            const ScriptAssetPreviewView* view = pane().previews().scriptView("Scripts/Spin.lua");
            return view != nullptr && !view->shownText().isEmpty();
        },
        kChildWaitCap));
    std::ifstream spin(project_ / "Scripts" / "Spin.lua");
    std::string first;
    std::getline(spin, first);
    EXPECT_TRUE(pane().previews().scriptView("Scripts/Spin.lua")->shownText().startsWith(QString::fromStdString(first)));
    // The textures' pictures left with their tiles.
    EXPECT_EQ(pane().previews().imageView("Textures/checker.png"), nullptr);
}

// The library's and the Store's tiles ask the server for their pictures
// under the keys the pickers use too; this server renders none, so each
// ends on its symbol, and a picture leaves with its tile.
TEST_F(AssetBrowserWindow, MaterialAndStoreTilesAskTheServerForTheirPictures) {
    reopen(hostedConfiguration());
    showProject();
    model_->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
    const auto answered = [&](const std::string& id) {
        return QTest::qWaitFor(
            [&] {
                pane().view().viewport()->repaint();
                const AssetPreviewImageView* view = pane().previews().itemView(id);
                return view != nullptr && view->state().unavailable();
            },
            kChildWaitCap);
    };
    clickRow("materials");
    QApplication::processEvents();
    pane().view().doItemsLayout();
    const std::string scope = model_->projectAssetScopeCachePrefix();
    const UsdAsset& checker = model_->clientDocument().snapshot()->materialAssetsByPath.at("/World/Looks/Checker");
    ASSERT_TRUE(answered("material|/World/Looks/Checker")) << model_->status();
    const AssetPreviewImageView& material = *pane().previews().itemView("material|/World/Looks/Checker");
    EXPECT_EQ(material.fields().previewKey, materialAssetPreviewKey(checker, scope));
    EXPECT_EQ(material.fields().query, materialAssetPreviewQuery(checker));
    EXPECT_FALSE(material.requestedIdentity().empty());
    EXPECT_EQ(material.display(), AssetPreviewDisplay::symbol);

    QTest::mouseClick(&pane().sidebar().storeHeader(), Qt::LeftButton);
    clickRow("store:materials");
    QApplication::processEvents();
    pane().view().doItemsLayout();
    const std::string copper = "tovel-store://material/brushed-copper";
    ASSERT_TRUE(answered("store|" + copper)) << model_->status();
    const AssetPreviewImageView& store = *pane().previews().itemView("store|" + copper);
    EXPECT_EQ(store.fields().previewKey, "store-preview|" + scope + "|" + copper);
    EXPECT_EQ(store.fields().query, storeItemPreviewQuery(model_->clientDocument().snapshot()->storeItemsByURI.at(copper)));
    // The library's picture left with its tile.
    EXPECT_EQ(pane().previews().itemView("material|/World/Looks/Checker"), nullptr);
}

TEST_F(AssetBrowserWindow, TileMenuDuplicatesAndDeletesOnTheServer) {
    reopen(hostedConfiguration());
    showFolder("Textures");
    chooseFromTileMenu("Textures/checker.png", QStringLiteral("Duplicate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("Textures/checker2.png"); }, kChildWaitCap)) << model_->status();
    EXPECT_TRUE(fs::exists(project_ / "Textures" / "checker2.png"));

    // The copy's tile shows once the pane has the new document.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf("Textures/checker2.png") >= 0; }, kChildWaitCap));
    pane().view().doItemsLayout();
    chooseFromTileMenu("Textures/checker2.png", QStringLiteral("Delete"), QStringLiteral("Delete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listed("Textures/checker2.png"); }, kChildWaitCap)) << model_->status();
    EXPECT_FALSE(fs::exists(project_ / "Textures" / "checker2.png"));
    EXPECT_TRUE(fs::exists(project_ / "Textures" / "checker.png"));
}

TEST_F(AssetBrowserWindow, AStorePreviewIsCountedInTheToolbarAndAddedFromTheSheet) {
    showProject();
    StorePreviewControls& controls = window_->storePreviews();
    EXPECT_FALSE(controls.toolbarButton().isVisible());
    const std::string crate = "tovel-store://mesh/beveled-crate";
    const auto preview = [&] {
        std::optional<StoreScenePreview> placed = model_->previewStoreItem(crate, "/World", std::nullopt);
        if (placed) window_->contentView().noteStorePreviewPlaced(*placed);
        return placed;
    };
    ASSERT_TRUE(preview()) << model_->status();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls.toolbarButton().isVisible(); }, kChildWaitCap))
        << model_->status();
    EXPECT_EQ(controls.toolbarButton().text(), QStringLiteral("Store Previews 1"));

    // The sheet's "Add" imports the mesh into the project: opened from the
    // toolbar as a person clicks there.
    StorePreviewsToolbarButton& button = controls.toolbarButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.isEnabled() && !button.geometry().isEmpty(); }, kChildWaitCap));
    EXPECT_TRUE(window_->contentView().toolbar().geometry().contains(
        button.mapTo(&window_->contentView(), button.rect().center())));
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_NE(button.sheet(), nullptr);
    QPushButton* add = button.sheet()->addButton(crate);
    ASSERT_NE(add, nullptr);
    std::vector<std::string> statuses;
    QObject::connect(model_.get(), &EditorModel::statusChanged, [&] { statuses.push_back(model_->status()); });
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Adding Beveled Crate"), 1) << model_->status();
    EXPECT_FALSE(button.sheet() && button.sheet()->isVisible());
    // The import lands: nothing is previewed any more, the button goes, the
    // stage holds the imported asset linked to the Store item, its file is
    // in the project, and the preview prim now shows it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->stage().cartItems.empty(); }, kChildWaitCap))
        << model_->status();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button.isVisible(); }, kChildWaitCap));
    const auto importedAsset = [&]() -> std::optional<UsdAsset> {
        for (const UsdAsset& asset : model_->stage().assets) {
            if (asset.storeURI == crate) return asset;
        }
        return std::nullopt;
    };
    const std::optional<UsdAsset> imported = importedAsset();
    ASSERT_TRUE(imported) << model_->status();
    EXPECT_TRUE(fs::is_regular_file(project_ / "Scenes" / imported->source)) << imported->source;
    const auto shownBy = [&](const std::string& path) -> std::string {
        for (const UsdPrimDetail& prim : model_->stage().prims) {
            if (prim.path != path) continue;
            for (const UsdComponent& component : prim.components) {
                if (component.type != "MeshAsset") continue;
                for (const ComponentProperty& property : component.properties) {
                    if (property.name == "asset") return property.value;
                }
            }
        }
        return {};
    };
    EXPECT_EQ(shownBy("/World/Preview_Beveled_Crate"), imported->path);
}

TEST_F(AssetBrowserWindow, TheOverlayFollowsAPlacedPreviewAndItsButtonsRemoveAndAdd) {
    showProject();
    StorePreviewControls& controls = window_->storePreviews();
    StorePreviewPurchaseOverlay& overlay = controls.overlay();
    const std::string crate = "tovel-store://mesh/beveled-crate";
    const auto place = [&] {
        std::optional<StoreScenePreview> placed = model_->previewStoreItem(crate, "/World", std::nullopt);
        if (placed) window_->contentView().noteStorePreviewPlaced(*placed);
        return placed;
    };
    const auto primExists = [&](const std::string& path) { return model_->prim(path) != nullptr; };
    const auto overlayShows = [&](const std::string& path) {
        return overlay.isVisible() && overlay.preview().primPath == path;
    };

    // Placing a preview brings the overlay over the viewport without a
    // selection: the placement itself is the focus.
    const std::optional<StoreScenePreview> first = place();
    ASSERT_TRUE(first) << model_->status();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlayShows(first->primPath); }, kChildWaitCap))
        << model_->status();
    EXPECT_EQ(overlay.parentWidget(), static_cast<QWidget*>(&window_->viewportPane()));
    // The remove button deletes the preview prim and the overlay goes (the
    // sending reports over the status at once, so every status is kept).
    std::vector<std::string> statuses;
    QObject::connect(model_.get(), &EditorModel::statusChanged, [&] { statuses.push_back(model_->status()); });
    const auto reported = [&](const std::string& status) {
        return std::count(statuses.begin(), statuses.end(), status);
    };
    QTest::mouseClick(overlay.removeButton(), Qt::LeftButton);
    EXPECT_EQ(reported("Removed Beveled Crate preview"), 1) << model_->status();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !primExists(first->primPath); }, kChildWaitCap)) << model_->status();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay.isVisible(); }, kChildWaitCap));

    // A second placement is followed too, and its "Add" asks the model to
    // buy the preview. The built-in catalogue's meshes carry no source, so
    // the model's answer is that it is preview-only and the prim stays a
    // preview.
    const std::optional<StoreScenePreview> second = place();
    ASSERT_TRUE(second) << model_->status();
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlayShows(second->primPath); }, kChildWaitCap))
        << model_->status();
    QTest::mouseClick(overlay.addButton(), Qt::LeftButton);
    EXPECT_EQ(reported("Beveled Crate is a preview-only Store item"), 1) << model_->status();
    EXPECT_TRUE(primExists(second->primPath));
    EXPECT_EQ(model_->stage().cartItems.size(), 1u);
}

}  // namespace
}  // namespace tovel::editor
