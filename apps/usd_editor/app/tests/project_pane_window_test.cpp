// The project pane in the real editor window against the real project
// server serving a copy of the Garden sample, with the real stage inspector
// and edit helper: browsing by class and by folder, the materials and the
// Store, searching while typing, selecting with clicks, Shift, Ctrl and the
// arrow keys, dragging an asset onto a hierarchy row, and dropping files on
// the pane to import them.

#include <fstream>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "apps/usd_editor/app/tests/project_pane_window_fixture.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/main_workspace_column.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane.hpp"
#include "apps/usd_editor/labels/elided_label.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/project_pane/project_sidebar.hpp"
#include "apps/usd_editor/app/dividers/pane_divider.hpp"
#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"
#include "apps/usd_editor/project_pane/project_item_menus.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// `shown` is `full` cut in the middle: a start of it, an ellipsis, an end of
// it, each side at least a character (how many depends on the pane's width).
bool cutInTheMiddle(const QString& shown, const QString& full) {
    const qsizetype cut = shown.indexOf(QChar(0x2026));
    if (cut <= 0 || cut + 1 >= shown.size()) return false;
    return full.startsWith(shown.left(cut)) && full.endsWith(shown.mid(cut + 1));
}

class ProjectPaneWindow : public ProjectPaneWindowFixture {
protected:
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const ProjectBrowserEntry& entry : pane().items().entries()) out.push_back(entry.title);
        return out;
    }
    std::string dump() {
        std::string out;
        for (const ProjectBrowserEntry& entry : pane().items().entries()) {
            out += "[" + std::to_string(static_cast<int>(entry.kind)) + "] " + entry.title + " | " + entry.subtitle +
                   " | " + entry.payload + "\n";
        }
        return out;
    }
    // A picture of the pane as a person sees it: after the layouts and shows
    // the last change posted.
    void picture(const char* name) {
        QApplication::processEvents();
        pane().view().doItemsLayout();
        saveEditorScreenshot(pane(), name);
    }
    std::vector<QString> sidebarKeys() { return pane().sidebar().rowKeys(); }
    // A drag that enters the browser at `point`, moves there and drops:
    // whether every step was taken.
    bool dropOnBrowser(QPoint point, const QMimeData& mime) {
        QWidget* surface = pane().view().viewport();
        QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        QDropEvent drop(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &drop);
        return enter.isAccepted() && move.isAccepted() && drop.isAccepted();
    }
    // Publishes the loaded document with abstract material classes added,
    // each a name and the name of its base (empty for none).
    void publishMaterialClasses(const std::vector<std::pair<std::string, std::string>>& classes) {
        std::vector<ProjectAssetItem> assets;
        for (const auto& [name, base] : classes) {
            ProjectAssetItem item;
            item.name = name + ".usda";
            item.folder = "Classes";
            item.path = "Classes/" + item.name;
            item.kind = "USD";
            ProjectAssetDescriptorInfo descriptor;
            descriptor.identifier = name;
            descriptor.assetType = "material";
            descriptor.abstract = true;
            descriptor.baseIdentifier = base;
            item.descriptor = descriptor;
            assets.push_back(std::move(item));
        }
        publishAssets(std::move(assets));
    }
    // Publishes the loaded document with `added` after its own assets, in that order.
    void publishAssets(std::vector<ProjectAssetItem> added) {
        if (!loaded_) loaded_ = model_->clientDocument().snapshot();
        std::vector<ProjectAssetItem> assets = loaded_->projectAssets;
        assets.insert(assets.end(), added.begin(), added.end());
        model_->clientDocument().publish(
            std::make_shared<EditorClientDocumentSnapshot>(makeSnapshot(loaded_->stage, assets)), false, true);
    }
    SnapshotPointer loaded_;
};

TEST_F(ProjectPaneWindow, BrowsesByClassAndByFolderTheMaterialsAndTheStore) {
    showProject();
    EXPECT_EQ(pane().title().text(), "Prefabs");
    ASSERT_NE(pane().sidebar().row("class:prefab"), nullptr);
    EXPECT_TRUE(pane().sidebar().row("class:prefab")->isChecked());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Lighting", "Main"}));

    // A class row shows its class and selects its first asset; the pane takes the focus.
    clickRow("class:script");
    EXPECT_EQ(pane().title().text(), "Scripts");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Spin"}));
    EXPECT_EQ(model_->presentation().selectedAsset(),
              (ProjectAssetSelection{ProjectAssetSelectionKind::project, "Scripts/Spin.lua"}));
    EXPECT_EQ(window_->contentView().state().focusedPane, FocusedPane::project);
    EXPECT_TRUE(pane().sidebar().row("class:script")->isChecked());
    EXPECT_FALSE(pane().sidebar().row("class:prefab")->isChecked());
    // A class without assets leaves the model's selection as it was.
    clickRow("class:mesh");
    EXPECT_EQ(titles(), (std::vector<std::string>{"No Models yet"}));
    EXPECT_EQ(model_->presentation().selectedAsset()->key, "Scripts/Spin.lua");

    // The Store section starts closed and lists the catalogue's categories in their fixed order.
    EXPECT_EQ(pane().sidebar().row("store:materials"), nullptr);
    QTest::mouseClick(&pane().sidebar().storeHeader(), Qt::LeftButton);
    EXPECT_TRUE(window_->contentView().state().projectSidebarStoreExpanded);
    EXPECT_EQ(pane().sidebar().storeHeader().accessibleName(), "Hide Store");
    std::vector<QString> storeKeys;
    for (const QString& key : sidebarKeys()) {
        if (key.startsWith("store:")) storeKeys.push_back(key);
    }
    EXPECT_EQ(storeKeys, (std::vector<QString>{"store:materials", "store:scripts", "store:models", "store:textures",
                                               "store:audio", "store:animations"}));
    clickRow("store:materials");
    EXPECT_EQ(pane().title().text(), "Materials");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Brushed Copper", "Moon Plastic", "Moss Ceramic"}));
    EXPECT_EQ(pane().items().entries().front().payload, "tovel-store:tovel-store://material/brushed-copper");
    EXPECT_EQ(model_->presentation().selectedAsset(),
              (ProjectAssetSelection{ProjectAssetSelectionKind::store, "tovel-store://material/brushed-copper"}));
    EXPECT_TRUE(pane().findChild<QToolButton*>("projectAddMenuButton")->isHidden());

    // By folder (the View menu's choice): one row per folder, then the
    // materials; the browser moves to the first folder.
    QAction* folders = nullptr;
    for (QAction* action : window_->findChildren<QAction*>()) {
        if (action->text() == "Folders") folders = action;
    }
    ASSERT_NE(folders, nullptr);
    folders->trigger();
    EXPECT_EQ(model_->projectAssetBrowserOrganization(), ProjectAssetBrowserOrganization::folders);
    const std::vector<QString> keys = sidebarKeys();
    EXPECT_EQ(std::vector<QString>(keys.begin(), keys.begin() + 4),
              (std::vector<QString>{"folder:Scenes", "folder:Scripts", "folder:Textures", "materials"}));
    EXPECT_EQ(pane().sidebar().row("folder:Scripts")->property("symbol").toString(), "curlybraces");
    EXPECT_EQ(pane().title().text(), "Scenes");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Lighting", "Main"}));
    clickRow("folder:Textures");
    EXPECT_EQ(titles(), (std::vector<std::string>{"checker"}));
    clickRow("materials");
    EXPECT_EQ(pane().title().text(), "Materials");
    ASSERT_EQ(titles(), (std::vector<std::string>{"Checker"}));
    // The row names what it is; the shader model is no text of the library.
    EXPECT_EQ(pane().items().entries().front().subtitle, "Material");
    EXPECT_EQ(pane().items().entries().front().payload, "tovel-material:/World/Looks/Checker");
    EXPECT_EQ(model_->presentation().selectedAsset(),
              (ProjectAssetSelection{ProjectAssetSelectionKind::material, "/World/Looks/Checker"}));
    picture("project-pane-materials.png");
}

// A section header's chevron turns a quarter as the section opens and back
// as it closes; toggled twice quickly it ends where it started.
TEST_F(ProjectPaneWindow, ASectionHeadersChevronTurnsAsItsSectionOpensAndCloses) {
    showProject();
    ProjectSidebar& sidebar = pane().sidebar();
    QToolButton& store = sidebar.storeHeader();
    EXPECT_EQ(sidebar.chevronAngle(store), 0);
    EXPECT_EQ(sidebar.chevronAngle(sidebar.projectHeader()), 90);
    EXPECT_FALSE(sidebar.chevronTurning(store));
    QTest::mouseClick(&store, Qt::LeftButton);
    EXPECT_TRUE(window_->contentView().state().projectSidebarStoreExpanded);
    EXPECT_TRUE(sidebar.chevronTurning(store));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar.chevronTurning(store); }, kChildWaitCap));
    EXPECT_EQ(sidebar.chevronAngle(store), 90);
    QTest::mouseClick(&store, Qt::LeftButton);
    QTest::mouseClick(&store, Qt::LeftButton);
    EXPECT_TRUE(window_->contentView().state().projectSidebarStoreExpanded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sidebar.chevronTurning(store); }, kChildWaitCap));
    EXPECT_EQ(sidebar.chevronAngle(store), 90);
}

TEST_F(ProjectPaneWindow, SearchesTheProjectTheMaterialsAndTheStoreWhileTyping) {
    showProject();
    QLineEdit& field = pane().searchField();
    EXPECT_EQ(field.placeholderText(), "Search project and Store assets");
    QWidget* scope = pane().findChild<QWidget*>("projectSearchScopePicker");
    ASSERT_NE(scope, nullptr);
    EXPECT_FALSE(scope->isVisible());
    field.setFocus();
    // Results follow every keystroke: the Project section (materials first)
    // and the Store section, each counted.
    const std::vector<std::pair<const char*, std::vector<std::string>>> steps{
        {"c", {}}, {"h", {}}, {"e", {}}, {"c", {"Project", "Checker", "checker", "Store", "No matching Store assets"}}};
    std::string typed;
    for (const auto& [letter, expected] : steps) {
        QTest::keyClicks(&field, letter);
        typed += letter;
        EXPECT_EQ(pane().browser().state().projectSearchQuery, typed);
        const auto& entries = pane().items().entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().title, "Project");
        EXPECT_EQ(entries.front().count, static_cast<int>(pane().browser().searchedMaterialAssets().size() +
                                                          pane().browser().searchedProjectBrowserItems().size()));
        if (!expected.empty()) {
            EXPECT_EQ(titles(), expected);
        }
    }
    EXPECT_TRUE(scope->isVisible());
    EXPECT_EQ(pane().items().entries().front().count, 2);
    picture("project-pane-search.png");

    // A Store word: the Project section says it has nothing, the Store section counts.
    field.clear();
    QTest::keyClicks(&field, "  copper ");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Project", "No matching project assets", "Store", "Brushed Copper"}));
    EXPECT_EQ(pane().items().entries()[2].count, 1);
    // The Store scope hides the Project section.
    QToolButton* storeScope = nullptr;
    for (QToolButton* button : scope->findChildren<QToolButton*>()) {
        if (button->text() == "Store") storeScope = button;
    }
    ASSERT_NE(storeScope, nullptr);
    QTest::mouseClick(storeScope, Qt::LeftButton);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Store", "Brushed Copper"}));

    // No match anywhere: one message quoting the trimmed query.
    QTest::keyClicks(&field, "zz");
    EXPECT_EQ(titles(), (std::vector<std::string>{"No assets match \"copper zz\""}));
    // Clearing ends the search and resets the scope.
    QToolButton* clear = nullptr;
    for (QToolButton* button : pane().findChildren<QToolButton*>()) {
        if (button->property("symbol").toString() == "xmark.circle.fill") clear = button;
    }
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->toolTip(), "Clear search");
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_EQ(pane().browser().state().projectSearchScope, ProjectSearchScope::all);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Lighting", "Main"}));
    EXPECT_FALSE(scope->isVisible());
}

TEST_F(ProjectPaneWindow, SelectsWithClicksShiftCtrlAndTheArrowKeys) {
    showProject();
    QTest::mouseClick(&pane().sidebar().storeHeader(), Qt::LeftButton);
    // The Store category with the most items, so the grid has more than one line.
    QString widest;
    std::size_t most = 0;
    for (const QString& key : sidebarKeys()) {
        if (!key.startsWith("store:")) continue;
        clickRow(key);
        if (pane().items().rowCount() > static_cast<int>(most)) {
            most = static_cast<std::size_t>(pane().items().rowCount());
            widest = key;
        }
    }
    clickRow(widest);
    ASSERT_GE(most, 4u);
    pane().view().doItemsLayout();
    const auto key = [&](int row) { return pane().items().entry(row)->selection->key; };
    const auto selectedRows = [&] {
        std::vector<int> rows;
        for (int row = 0; row < pane().items().rowCount(); ++row) {
            if (pane().items().isSelected(row)) rows.push_back(row);
        }
        return rows;
    };
    // On the tile's picture, clear of its "Use" or "Add" button.
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect rect = pane().view().visualRect(pane().items().index(row));
        QTest::mouseClick(pane().view().viewport(), Qt::LeftButton, modifiers, rect.topLeft() + QPoint(16, 16));
    };
    const auto primary = [&] { return model_->presentation().selectedAsset()->key; };

    click(0, Qt::NoModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0}));
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(primary(), key(3));
    click(1, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(primary(), key(3));  // the last one left
    // A range keeps the anchor it used: Shift from the anchor (1) back up to 0.
    click(0, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1}));

    // Arrow keys move the one primary selection; the grid and the picture agree.
    const int columns = pane().browser().projectAssetGridColumnCount();
    ASSERT_GE(columns, 2);
    click(0, Qt::NoModifier);
    QTest::keyClick(&pane().view(), Qt::Key_Right);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1}));
    EXPECT_EQ(primary(), key(1));
    QTest::keyClick(&pane().view(), Qt::Key_Left);
    EXPECT_EQ(primary(), key(0));
    QTest::keyClick(&pane().view(), Qt::Key_Down);
    const int below = projectAssetFlatMoveTarget(0, pane().items().rowCount(), columns, AssetBrowserNavigationDirection::down);
    EXPECT_EQ(primary(), key(below));
    if (below == columns) {
        EXPECT_EQ(pane().view().visualRect(pane().items().index(below)).left(),
                  pane().view().visualRect(pane().items().index(0)).left());
        EXPECT_GT(pane().view().visualRect(pane().items().index(below)).top(),
                  pane().view().visualRect(pane().items().index(0)).top());
    }
    QTest::keyClick(&pane().view(), Qt::Key_Up);
    EXPECT_EQ(primary(), key(0));
    picture("project-pane-store.png");

    // In the list, up and down move by one.
    QTest::mouseClick(pane().findChild<QWidget*>("projectViewModePicker")->findChildren<QToolButton*>().back(),
                      Qt::LeftButton);
    EXPECT_EQ(pane().browser().state().projectViewMode, ProjectViewMode::list);
    QTest::keyClick(&pane().view(), Qt::Key_Down);
    EXPECT_EQ(primary(), key(1));
    EXPECT_EQ(selectedRows(), (std::vector<int>{1}));
}

TEST_F(ProjectPaneWindow, ASceneDraggedFromItsTileOntoAHierarchyRowIsPlacedUnderThatPrim) {
    showProject();
    const int row = pane().items().rowTitled("Lighting");
    ASSERT_GE(row, 0);
    std::unique_ptr<QMimeData> mime(pane().items().mimeData({pane().items().index(row)}));
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), "tovel-asset:Scenes/Lighting.usda");

    HierarchyPane& hierarchy = window_->hierarchyPane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hierarchy.rowModel().indexOfPath("/World") >= 0; }, kChildWaitCap));
    const QRect target = hierarchy.listView().visualRect(hierarchy.rowModel().index(hierarchy.rowModel().indexOfPath("/World")));
    QDragEnterEvent enter(target.center(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(hierarchy.listView().viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(target.center()), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(hierarchy.listView().viewport(), &drop);
    ASSERT_TRUE(drop.isAccepted());
    // The stage gains a prim under /World that references the scene.
    const auto placed = [&] {
        for (const auto& [path, prim] : model_->clientDocument().snapshot()->primsByPath) {
            if (path.rfind("/World/Lighting", 0) == 0) return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(placed, kChildWaitCap)) << model_->status();
}

TEST_F(ProjectPaneWindow, FilesDroppedOnThePaneAreImportedAndShowInTheirFolder) {
    showProject();
    model_->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
    clickRow("folder:Textures");
    const fs::path incoming = folder_.path() / "incoming";
    fs::create_directories(incoming);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString((incoming / "Leaf.png").string())));

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((incoming / "Leaf.png").string())),
                  QUrl(QStringLiteral("https://example.com/remote.png"))});
    QWidget* surface = pane().view().viewport();
    const QPoint point = surface->rect().center();
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_TRUE(pane().browser().state().projectDropTargeted);
    QDropEvent drop(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &drop);
    ASSERT_TRUE(drop.isAccepted());
    EXPECT_FALSE(pane().browser().state().projectDropTargeted);
    // The file lands in the project's folder for its kind, which the sidebar
    // then lists; that folder shows the new tile.
    const auto imported = [&]() -> std::optional<ProjectAssetItem> {
        for (const ProjectAssetItem& asset : pane().browser().services().projection().projectAssets) {
            if (asset.name == "Leaf.png") return asset;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return imported().has_value(); }, kChildWaitCap)) << model_->status();
    EXPECT_TRUE(fs::exists(project_ / imported()->path));
    EXPECT_EQ(imported()->kind, "Image");
    clickRow(QString::fromStdString("folder:" + imported()->folder));
    EXPECT_GE(pane().items().rowTitled("Leaf"), 0);
    EXPECT_EQ(model_->presentation().selectedAsset()->key, imported()->path);
}

// A class dropped on another class: the target is the class under the drop
// when it happened, even when a document that arrives before the drop is
// handled moves another class onto that row.
TEST_F(ProjectPaneWindow, AClassDropKeepsTheClassItLandedOnWhenTheRowsMove) {
    showProject();
    publishMaterialClasses({{"Red", ""}, {"Blue", ""}});
    clickRow("class:material");
    ASSERT_EQ(titles(), (std::vector<std::string>{"Blue", "Red"})) << dump();
    const int red = pane().items().rowTitled("Red");
    pane().view().doItemsLayout();
    const QPoint point = pane().view().visualRect(pane().items().index(red)).center();

    QMimeData mime;
    mime.setText(QStringLiteral("tovel-asset:Classes/Red.usda"));
    QWidget* surface = pane().view().viewport();
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &enter);
    // The browser itself takes a dragged asset (not the pane, which takes files only).
    ASSERT_TRUE(enter.isAccepted());
    ASSERT_EQ(pane().view().indexAt(point).row(), red);
    ASSERT_TRUE(pane().acceptsInheritanceDrop(red));
    QDropEvent drop(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &drop);
    ASSERT_TRUE(drop.isAccepted());
    // Before the drop is handled, a new class moves Red one row down.
    publishMaterialClasses({{"Amber", ""}, {"Red", ""}, {"Blue", ""}});
    ASSERT_EQ(titles(), (std::vector<std::string>{"Amber", "Blue", "Red"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model_->status() == "An asset cannot inherit from itself"; }, kChildWaitCap))
        << model_->status();
}

// A drag carries the asset that was pressed, also when a document arriving
// while the button is down puts another asset on its row.
TEST_F(ProjectPaneWindow, ADragCarriesThePressedAssetWhenTheRowsMoveUnderIt) {
    showProject();
    ASSERT_EQ(titles(), (std::vector<std::string>{"Lighting", "Main"}));
    const ProjectAssetSelection main{ProjectAssetSelectionKind::project, "Scenes/Main.usda"};
    pane().view().doItemsLayout();
    const QPoint point = pane().view().visualRect(pane().items().index(pane().items().rowOf(main))).center();
    QTest::mousePress(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, point);
    ASSERT_EQ(model_->presentation().selectedAsset(), main);
    ProjectAssetItem earlier;
    earlier.folder = "Scenes";
    earlier.name = "Arrival.usda";
    earlier.path = "Scenes/Arrival.usda";
    earlier.kind = "USD";
    publishAssets({earlier});
    ASSERT_EQ(titles(), (std::vector<std::string>{"Arrival", "Lighting", "Main"}));
    const std::unique_ptr<QMimeData> dragged = pane().view().pressedDragData();
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->text(), "tovel-asset:Scenes/Main.usda");
    QTest::mouseRelease(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

// A row of the class browser without a class of its own (Garden's checker
// image under Textures) takes a dropped class and says why it cannot be its
// base, as a class of another type does.
TEST_F(ProjectPaneWindow, AClassDroppedOnAnAssetWithoutAClassSaysWhyItIsRefused) {
    showProject();
    publishMaterialClasses({{"Red", ""}});
    clickRow("class:texture");
    const int checker = pane().items().rowOf({ProjectAssetSelectionKind::project, "Textures/checker.png"});
    ASSERT_GE(checker, 0) << dump();
    pane().view().doItemsLayout();
    model_->setStatus("");
    QMimeData mime;
    mime.setText(QStringLiteral("tovel-asset:Classes/Red.usda"));
    ASSERT_TRUE(dropOnBrowser(pane().view().visualRect(pane().items().index(checker)).center(), mime));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return model_->status() == "Choose a compatible base that does not create an inheritance cycle"; },
        kChildWaitCap))
        << model_->status();
}

// A folder whose name is longer than the header has room for: its title
// is cut in the middle, and the search field, view modes and add menu stay
// whole inside the header.
TEST_F(ProjectPaneWindow, ALongTitleIsCutInTheMiddleAndTheHeadersControlsStay) {
    showProject();
    std::string name = "Begin";
    while (name.size() < 400) name += " and a longer folder name";
    name += " End";
    ProjectAssetItem asset;
    asset.folder = name;
    asset.name = "rock.png";
    asset.path = name + "/rock.png";
    asset.kind = "Image";
    publishAssets({asset});
    model_->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
    clickRow(QString::fromStdString("folder:" + name));
    QApplication::processEvents();
    EXPECT_EQ(pane().title().text().toStdString(), name);
    const QString shown = pane().title().shownText();
    EXPECT_TRUE(cutInTheMiddle(shown, QString::fromStdString(name))) << shown.toStdString();
    const QWidget* header = pane().findChild<QWidget*>("projectBrowserHeader");
    ASSERT_NE(header, nullptr);
    for (const char* control : {"projectSearchBox", "projectViewModePicker", "projectAddMenuButton"}) {
        const QWidget* widget = header->findChild<QWidget*>(control);
        ASSERT_NE(widget, nullptr) << control;
        EXPECT_TRUE(widget->isVisibleTo(header)) << control;
        EXPECT_TRUE(header->rect().contains(widget->geometry())) << control;
    }
}

// The creation menu's "Material" in the local project: the new stage
// material is selected and the browser shows the materials.
TEST_F(ProjectPaneWindow, TheCreationMenusMaterialIsSelectedAmongTheMaterials) {
    showProject();
    clickRow("class:script");
    QMenu menu;
    pane().projectCreationContextMenu(menu);
    QAction* material = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text() == "Material") material = action;
    }
    ASSERT_NE(material, nullptr);
    material->trigger();
    EXPECT_EQ(pane().browser().state().projectBrowserSelection, ProjectBrowserSelection::materials());
    EXPECT_EQ(pane().title().text(), "Materials");
    const ProjectAssetSelection created{ProjectAssetSelectionKind::material, "/World/TovelAssets/Material"};
    EXPECT_EQ(model_->presentation().selectedAsset(), created);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane().items().rowOf(created) >= 0; }, kChildWaitCap)) << dump();
}

// The class browser in the list: arrow keys walk the outline, open a
// collapsed family, go down into it and back up to its base.
TEST_F(ProjectPaneWindow, ArrowKeysWalkTheClassOutline) {
    showProject();
    publishMaterialClasses({{"Base", ""}, {"Red", "Base"}, {"Blue", "Base"}, {"Solo", ""}});
    clickRow("class:material");
    QTest::mouseClick(pane().findChild<QWidget*>("projectViewModePicker")->findChildren<QToolButton*>().back(),
                      Qt::LeftButton);
    ASSERT_EQ(pane().browser().state().projectViewMode, ProjectViewMode::list);
    // Every family starts collapsed; the sidebar's click selected the first class.
    ASSERT_EQ(titles(), (std::vector<std::string>{"Base", "Solo"})) << dump();
    const auto primary = [&] { return model_->presentation().selectedAsset()->key; };
    EXPECT_EQ(primary(), "Classes/Base.usda");
    QWidget& view = pane().view();
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(primary(), "Classes/Solo.usda");
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(primary(), "Classes/Base.usda");
    // Right opens the family and stays; a second Right goes to its first variant.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Base", "Blue", "Red", "Solo"}));
    EXPECT_EQ(primary(), "Classes/Base.usda");
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(primary(), "Classes/Blue.usda");
    EXPECT_EQ(pane().items().entry(pane().items().rowTitled("Blue"))->depth, 1);
    // Left climbs to the base, and a second Left closes the family.
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(primary(), "Classes/Base.usda");
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Base", "Solo"}));
    // In icon view Right walks the blocks; an open family's tiles follow its base.
    pane().setViewMode(ProjectViewMode::icon);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(primary(), "Classes/Solo.usda");
    pane().browser().setAssetClassRowExpanded(true, "Classes/Base.usda");
    pane().refresh();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Base", "Blue", "Red", "Solo"}));
    picture("project-pane-classes.png");
}

TEST_F(ProjectPaneWindow, TheCreationMenuFollowsWhatTheBrowserShows) {
    showProject();
    const auto texts = [&] {
        QMenu menu;
        pane().projectCreationContextMenu(menu);
        std::vector<std::string> out;
        for (QAction* action : menu.actions()) out.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return out;
    };
    clickRow("class:sound");
    EXPECT_EQ(texts(), (std::vector<std::string>{"New Abstract Audio Class\u2026", "-", "Upload File...", "-", "Material",
                                                 "Lua Script", "USD File"}));
    model_->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Upload File...", "-", "Material", "Lua Script", "USD File"}));
    QTest::mouseClick(&pane().sidebar().storeHeader(), Qt::LeftButton);
    clickRow("store:models");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Use an item's menu to add it"}));
}

// The same menu as a person opens it: from the header's "plus" and by a
// right click on the browser away from any item.
TEST_F(ProjectPaneWindow, ThePlusButtonAndARightClickOpenTheCreationMenu) {
    showProject();
    clickRow("class:mesh");
    ASSERT_EQ(titles(), (std::vector<std::string>{"No Models yet"}));
    // What the menu that pops up lists; it is closed again at once.
    const auto popupTexts = [&](const std::function<void()>& open) {
        std::vector<std::string> out;
        QString name;
        QTimer::singleShot(0, window_.get(), [&] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            name = menu->objectName();
            for (QAction* action : menu->actions()) out.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            menu->close();
        });
        open();
        return std::make_pair(name, out);
    };
    const std::vector<std::string> models{"New Abstract Model Class\u2026", "-", "Upload File...", "-", "Material",
                                          "Lua Script", "USD File"};
    auto* add = pane().findChild<QToolButton*>("projectAddMenuButton");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->toolTip(), "Add project asset");
    EXPECT_EQ(add->size(), QSize(22, 22));
    const auto fromPlus = popupTexts([&] { QTest::mouseClick(add, Qt::LeftButton); });
    EXPECT_EQ(fromPlus.first, "projectAddMenu");
    EXPECT_EQ(fromPlus.second, models);
    QWidget* surface = pane().view().viewport();
    const QPoint empty(surface->width() - 4, surface->height() - 4);
    const auto fromRightClick = popupTexts([&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, empty, surface->mapToGlobal(empty));
        QApplication::sendEvent(surface, &event);
    });
    EXPECT_EQ(fromRightClick.first, "projectCreationMenu");
    EXPECT_EQ(fromRightClick.second, models);
    // On the Store the browser's menu only says how to add an item, and the plus is gone.
    QTest::mouseClick(&pane().sidebar().storeHeader(), Qt::LeftButton);
    clickRow("store:models");
    EXPECT_FALSE(add->isVisible());
    pane().view().doItemsLayout();
    const QRect last = pane().view().visualRect(pane().items().index(pane().items().rowCount() - 1));
    const QPoint below(surface->width() - 4, std::min(surface->height() - 4, last.bottom() + 20));
    ASSERT_LT(pane().view().indexAt(below).row(), 0);
    const auto onStore = popupTexts([&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, below, surface->mapToGlobal(below));
        QApplication::sendEvent(surface, &event);
    });
    EXPECT_EQ(onStore.second, (std::vector<std::string>{"Use an item's menu to add it"}));
}

TEST_F(ProjectPaneWindow, TheSidebarDividerResizesTheSidebarWithinItsLimits) {
    showProject();
    PaneDivider& divider = pane().sidebarDivider();
    const auto drag = [&](double dx) {
        const QPointF start = divider.mapToGlobal(QPointF(6, 20));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(6, 20), start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&divider, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(6 + dx, 20), start + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&divider, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(6 + dx, 20), start + QPointF(dx, 0), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&divider, &release);
    };
    drag(200);
    EXPECT_EQ(pane().browser().state().projectSidebarWidth, 280);
    EXPECT_EQ(pane().sidebar().width(), 280);
    drag(-400);
    EXPECT_EQ(pane().browser().state().projectSidebarWidth, 132);
    EXPECT_EQ(pane().sidebar().width(), 132);
    EXPECT_FALSE(pane().browser().state().projectSidebarDragStartWidth.has_value());
}

// The divider above the pane drags its height in the real window: up to
// the column less 361 (the workspace keeps 360 and the divider), down to 112.
TEST_F(ProjectPaneWindow, TheDividerAboveThePaneResizesItWithinItsLimits) {
    showProject();
    ContentView& content = window_->contentView();
    PaneDivider& divider = content.projectDivider();
    const auto drag = [&](double dy) {
        const QPoint start = divider.mapToGlobal(divider.rect().center());
        QTest::mousePress(&divider, Qt::LeftButton, {}, divider.mapFromGlobal(start));
        QTest::mouseMove(&divider, divider.mapFromGlobal(start + QPoint(0, static_cast<int>(dy / 2))));
        QTest::mouseMove(&divider, divider.mapFromGlobal(start + QPoint(0, static_cast<int>(dy))));
        QTest::mouseRelease(&divider, Qt::LeftButton, {}, divider.mapFromGlobal(start + QPoint(0, static_cast<int>(dy))));
        QApplication::processEvents();
    };
    const int before = pane().height();
    drag(-40);
    EXPECT_EQ(pane().height(), before + 40);
    EXPECT_EQ(content.state().projectHeight, before + 40);
    drag(-5000);
    const double column = content.mainWorkspaceColumn().height();
    EXPECT_EQ(content.state().projectHeight, column - 361);
    EXPECT_EQ(pane().height(), column - 361);
    drag(5000);
    EXPECT_EQ(content.state().projectHeight, 112);
    EXPECT_EQ(pane().height(), 112);
    EXPECT_FALSE(content.state().projectDragStartHeight.has_value());
}

// Hosted: the catalog comes from the server's /api/project; a PNG dropped on
// the pane is uploaded, its tile showing the upload from "uploading" to ready,
// then the asset's own tile once the catalog lists it.
TEST_F(ProjectPaneWindow, HostedAPngDroppedOnThePaneShowsItsUploadTileThenTheAssetsTile) {
    reopen(hostedConfiguration());
    ASSERT_TRUE(model_->configuration().projectPath.empty());
    showAndLoad();
    const auto listed = [&](const std::string& path) {
        for (const ProjectAssetItem& asset : pane().browser().services().projection().projectAssets) {
            if (asset.path == path) return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("Textures/checker.png"); }, kChildWaitCap)) << model_->status();
    clickRow("class:texture");
    ASSERT_EQ(titles(), (std::vector<std::string>{"checker"})) << dump();

    // What the tile of the upload said, change after change.
    std::vector<std::string> uploadTexts;
    bool assetTileShown = false;
    QObject::connect(&pane().items(), &QAbstractItemModel::modelReset, [&] {
        for (const ProjectBrowserEntry& entry : pane().items().entries()) {
            if (entry.kind == ProjectBrowserEntry::Kind::upload) {
                if (uploadTexts.empty() || uploadTexts.back() != entry.help) uploadTexts.push_back(entry.help);
            } else if (entry.selection && entry.selection->key == "Assets/Images/Leaf.png") {
                assetTileShown = true;
            }
        }
    });
    const fs::path incoming = folder_.path() / "incoming" / "Leaf.png";
    fs::create_directories(incoming.parent_path());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(incoming.string())));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(incoming.string()))});
    ASSERT_TRUE(dropOnBrowser(pane().view().viewport()->rect().center(), mime));

    ASSERT_TRUE(QTest::qWaitFor([&] { return assetTileShown && pane().items().rowTitled("Leaf") >= 0; }, kChildWaitCap))
        << model_->status();
    ASSERT_GE(uploadTexts.size(), 2u) << model_->status();
    EXPECT_EQ(uploadTexts.front().rfind("Uploading Leaf.png", 0), 0u) << uploadTexts.front();
    EXPECT_NE(std::find(uploadTexts.begin(), uploadTexts.end(), "Ready: Leaf.png"), uploadTexts.end());
    // Once the catalog lists it, the upload's tile is gone and the asset's stays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->projectAssetUploadStore().uploads().empty(); }, kChildWaitCap));
    for (const ProjectBrowserEntry& entry : pane().items().entries()) {
        EXPECT_NE(entry.kind, ProjectBrowserEntry::Kind::upload) << entry.title;
    }
    EXPECT_TRUE(fs::exists(project_ / "Assets" / "Images" / "Leaf.png"));
}

// The Store in the window: each item's button adds or applies it, the item's
// menu is built from the same rules, and Return adds the selected item.
TEST_F(ProjectPaneWindow, StoreButtonsMenusAndReturnActOnTheItem) {
    showProject();
    QTest::mouseClick(&pane().sidebar().storeHeader(), Qt::LeftButton);
    clickRow("store:scripts");
    ASSERT_FALSE(pane().items().entries().empty()) << dump();
    const ProjectBrowserEntry script = pane().items().entries().front();
    ASSERT_EQ(script.buttonCaption, "Add");
    ASSERT_TRUE(script.buttonEnabled);
    pane().view().doItemsLayout();
    const QRect cell = pane().view().visualRect(pane().items().index(0));
    model_->setStatus("");
    // Something other than the item is selected, so a press that selected
    // the item would show.
    model_->selectProjectAsset(ProjectAssetSelectionKind::project, "Scenes/Main.usda");
    pane().refresh();
    const std::optional<ProjectAssetSelection> selectedBefore = model_->presentation().selectedAsset();
    ASSERT_TRUE(selectedBefore && selectedBefore->key == "Scenes/Main.usda");
    QTest::mouseClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier,
                      ProjectBrowserDelegate::storeButtonRect(cell, true).center());
    // The Store operation that adds a script says so; a button press is not
    // a click on the item, so the selection stays.
    EXPECT_EQ(model_->status(), "Added " + script.title);
    EXPECT_EQ(model_->presentation().selectedAsset(), selectedBefore);
    // Return adds the selected item the same way.
    clickRow("store:scripts");
    model_->setStatus("");
    QTest::keyClick(&pane().view(), Qt::Key_Return);
    EXPECT_EQ(model_->status(), "Added " + script.title);

    std::vector<std::string> menu;
    for (const ProjectMenuEntry& entry : pane().itemMenuEntries(0)) menu.push_back(entry.title);
    EXPECT_EQ(menu, (std::vector<std::string>{"Add to Project", "Copy Store Link"}));
    for (const ProjectMenuEntry& entry : pane().itemMenuEntries(0)) {
        if (entry.title == "Copy Store Link") entry.action();
    }
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), script.selection->key);
    EXPECT_EQ(model_->status(), "Copied Store link");

    clickRow("store:materials");
    std::vector<std::string> materialMenu;
    std::vector<bool> enabled;
    for (const ProjectMenuEntry& entry : pane().itemMenuEntries(0)) {
        materialMenu.push_back(entry.title);
        enabled.push_back(entry.enabled);
    }
    EXPECT_EQ(materialMenu, (std::vector<std::string>{"Preview on Selection", "Copy Store Link"}));
    // Nothing is selected in the scene, so there is nothing to preview on.
    EXPECT_EQ(enabled, (std::vector<bool>{model_->session().selection().snapshot.entityPaths.size() > 0, true}));
    // A project asset has the project asset menu; a material's is its own.
    model_->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
    clickRow("folder:Scenes");
    std::vector<std::string> scene;
    for (const ProjectMenuEntry& entry : pane().itemMenuEntries(0)) scene.push_back(entry.title);
    EXPECT_EQ(std::count(scene.begin(), scene.end(), "Copy Path"), 1);
    EXPECT_EQ(scene.back(), "Delete");
    clickRow("materials");
    std::vector<std::string> library;
    for (const ProjectMenuEntry& entry : pane().itemMenuEntries(0)) library.push_back(entry.title);
    EXPECT_EQ(library, (std::vector<std::string>{"Edit Material", "Apply to Selection", "Copy Path", "", "Delete"}));
}

// A class dragged over another is highlighted there, and only while it is;
// a just-created asset's tile pulses only while it is on screen.
TEST_F(ProjectPaneWindow, TheDropHighlightAndThePendingPulseFollowWhatIsOnScreen) {
    showProject();
    publishMaterialClasses({{"Red", ""}, {"Blue", ""}});
    clickRow("class:material");
    ASSERT_EQ(titles(), (std::vector<std::string>{"Blue", "Red"})) << dump();
    pane().view().doItemsLayout();
    const int red = pane().items().rowTitled("Red");
    const int blue = pane().items().rowTitled("Blue");
    QWidget* surface = pane().view().viewport();
    QMimeData mime;
    mime.setText(QStringLiteral("tovel-asset:Classes/Blue.usda"));
    const QPoint overRed = pane().view().visualRect(pane().items().index(red)).center();
    QDragEnterEvent enter(overRed, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &enter);
    QDragMoveEvent move(overRed, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    EXPECT_EQ(pane().view().inheritanceDropRow(), red);
    EXPECT_TRUE(pane().view().highlightAnimating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane().view().highlightAnimating(); }, kChildWaitCap));
    EXPECT_EQ(pane().view().highlightStrength(), 1);
    // Files are not a class's drop.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.png"))});
    QDragMoveEvent fileMove(pane().view().visualRect(pane().items().index(blue)).center(), Qt::CopyAction, &files,
                            Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &fileMove);
    EXPECT_EQ(pane().view().inheritanceDropRow(), red);
    QDragLeaveEvent leave;
    QApplication::sendEvent(surface, &leave);
    EXPECT_EQ(pane().view().inheritanceDropRow(), -1);
    EXPECT_FALSE(pane().view().highlightAnimating());
    EXPECT_EQ(pane().view().highlightStrength(), 0);

    EXPECT_FALSE(pane().view().pulseRunning());
    model_->pendingAssets().insertPendingCreatedProjectAsset(
        pane().browser().services().projection().projectAssetsByPath.at("Classes/Red.usda"));
    pane().refresh();
    EXPECT_TRUE(pane().view().pulseRunning());
    EXPECT_LE(pane().view().entryOpacity(red), 0.85);
    EXPECT_EQ(pane().view().entryOpacity(blue), 1);
    // Hidden, the pulse stops; shown again, it resumes.
    pane().view().hide();
    EXPECT_FALSE(pane().view().pulseRunning());
    pane().view().show();
    EXPECT_TRUE(pane().view().pulseRunning());
    // Listed at last: full opacity, no animation.
    model_->pendingAssets().discardPendingCreatedProjectAsset("Classes/Red.usda");
    pane().refresh();
    EXPECT_FALSE(pane().view().pulseRunning());
    EXPECT_EQ(pane().view().entryOpacity(red), 1);
}

// Return opens the scene selected in the folder view, and a double click
// opens a scene too; a double click on anything else only selects it. The
// switch keeps the old content on screen: no loading view meanwhile.
TEST_F(ProjectPaneWindow, ReturnAndADoubleClickOpenAScene) {
    showProject();
    model_->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
    clickRow("folder:Scenes");
    pane().view().doItemsLayout();
    const auto centre = [&](const std::string& title) {
        return pane().view().visualRect(pane().items().index(pane().items().rowTitled(title))).center();
    };
    QTest::mouseClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, centre("Lighting"));
    QSignalSpy applied(model_.get(), &EditorModel::stageApplied);
    QTest::keyClick(&pane().view(), Qt::Key_Return);
    EXPECT_EQ(fs::path(model_->configuration().scenePath), project_ / "Scenes" / "Lighting.usda");
    EXPECT_EQ(model_->status(), "Loading Lighting.usda");
    EXPECT_TRUE(model_->seamlessWorkspaceTransitionInFlight());
    for (const ProjectBrowserEntry& entry : pane().items().entries()) {
        EXPECT_NE(entry.kind, ProjectBrowserEntry::Kind::loading);
    }
    ASSERT_TRUE(applied.count() > 0 || applied.wait(kChildWaitCap)) << model_->status();

    pane().view().doItemsLayout();
    QTest::mouseDClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, centre("Main"));
    EXPECT_EQ(fs::path(model_->configuration().scenePath), project_ / "Scenes" / "Main.usda");
    ASSERT_TRUE(applied.count() > 1 || applied.wait(kChildWaitCap)) << model_->status();

    QTest::mouseClick(&pane().sidebar().storeHeader(), Qt::LeftButton);
    clickRow("store:scripts");
    pane().view().doItemsLayout();
    model_->setStatus("");
    const QRect cell = pane().view().visualRect(pane().items().index(0));
    QTest::mouseDClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, cell.bottomLeft() + QPoint(12, -12));
    EXPECT_EQ(model_->status(), "");
    EXPECT_EQ(model_->presentation().selectedAsset()->kind, ProjectAssetSelectionKind::store);
}

// Hosted: a class dragged from its tile and dropped on another class's tile
// becomes a variant of it on the server.
TEST_F(ProjectPaneWindow, HostedAClassDroppedOnAnotherChangesItsBaseOnTheServer) {
    reopen(hostedConfiguration());
    showAndLoad();
    const auto find = [&](const std::string& path) -> std::optional<ProjectAssetItem> {
        const auto& byPath = pane().browser().services().projection().projectAssetsByPath;
        const auto found = byPath.find(path);
        if (found == byPath.end()) return std::nullopt;
        return found->second;
    };
    for (const auto& [path, name] : {std::pair<std::string, std::string>{"Assets/Classes/Textures/Stone.usda", "Stone"},
                                     {"Assets/Classes/Textures/Granite.usda", "Granite"}}) {
        model_->projectAssetOperations().performAssetDescriptorOperation(
            Json{{"operation", "create"}, {"descriptor", path}, {"displayName", name}, {"assetType", "texture"},
                 {"abstract", true}},
            "Created " + name, std::nullopt);
    }
    const std::string stonePath = "Assets/Classes/Textures/Stone.usda";
    const std::string granitePath = "Assets/Classes/Textures/Granite.usda";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto stone = find(stonePath);
            const auto granite = find(granitePath);
            return stone && stone->descriptor && granite && granite->descriptor;
        },
        kChildWaitCap))
        << model_->status();
    clickRow("class:texture");
    pane().view().doItemsLayout();
    const int granite = pane().items().rowOf({ProjectAssetSelectionKind::project, granitePath});
    const int stone = pane().items().rowOf({ProjectAssetSelectionKind::project, stonePath});
    ASSERT_GE(granite, 0) << dump();
    ASSERT_GE(stone, 0) << dump();
    // The payload the tile puts on the drag, dropped on the other tile.
    std::unique_ptr<QMimeData> mime(pane().items().mimeData({pane().items().index(granite)}));
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text().toStdString(), "tovel-asset:" + granitePath);
    ASSERT_TRUE(dropOnBrowser(pane().view().visualRect(pane().items().index(stone)).center(), *mime));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto changed = find(granitePath);
            return changed && changed->descriptor && !changed->descriptor->baseIdentifier.empty();
        },
        kChildWaitCap))
        << model_->status();
    std::ifstream written(project_ / granitePath);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Stone.usda"), std::string::npos);
}

// In the icon blocks a class with rows below it wears their count; the
// badge opens and closes the family.
TEST_F(ProjectPaneWindow, AClassTilesBadgeOpensAndClosesItsFamily) {
    showProject();
    publishMaterialClasses({{"Base", ""}, {"Red", "Base"}, {"Blue", "Base"}, {"Solo", ""}});
    clickRow("class:material");
    ASSERT_EQ(pane().browser().state().projectViewMode, ProjectViewMode::icon);
    ASSERT_EQ(titles(), (std::vector<std::string>{"Base", "Solo"})) << dump();
    std::vector<int> counts;
    for (const ProjectBrowserEntry& entry : pane().items().entries()) counts.push_back(entry.descendantCount);
    EXPECT_EQ(counts, (std::vector<int>{2, 0}));
    const ProjectBrowserEntry base = pane().items().entries().front();
    EXPECT_EQ(ProjectBrowserDelegate::familyBadgeHelp(base), "Show 2 subclasses and variants");
    pane().view().doItemsLayout();
    const QRect cell = pane().view().visualRect(pane().items().index(0));
    const std::optional<ProjectAssetSelection> selected = model_->presentation().selectedAsset();
    QTest::mouseClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier,
                      ProjectBrowserDelegate::familyBadgeRect(cell).center());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Base", "Blue", "Red", "Solo"}));
    EXPECT_EQ(ProjectBrowserDelegate::familyBadgeHelp(pane().items().entries().front()), "Hide 2 subclasses and variants");
    // The badge is a button: the selection stays where it was.
    EXPECT_EQ(model_->presentation().selectedAsset(), selected);
    pane().view().doItemsLayout();
    QTest::mouseClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier,
                      ProjectBrowserDelegate::familyBadgeRect(pane().view().visualRect(pane().items().index(0))).center());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Base", "Solo"}));
}

// What a person sees of tiles and rows: square tiles 10 apart with a faint
// fill that turns to the accent when selected, names without a kind line,
// Store items with their description, the material library's rows saying
// "Material" in the material's own colour.
TEST_F(ProjectPaneWindow, TilesAreSquaresTenApartAndShowTheSelectionLook) {
    showProject();
    model_->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
    clickRow("folder:Scenes");
    ASSERT_EQ(titles(), (std::vector<std::string>{"Lighting", "Main"}));
    ASSERT_GE(pane().browser().projectAssetGridColumnCount(), 2);
    QApplication::processEvents();
    pane().view().doItemsLayout();
    const QRect lighting = pane().view().visualRect(pane().items().index(0));
    const QRect main = pane().view().visualRect(pane().items().index(1));
    EXPECT_EQ(lighting.width(), lighting.height());
    EXPECT_GE(lighting.width(), 104);
    EXPECT_LE(lighting.width(), 132 + 10);
    const QRectF left = ProjectBrowserDelegate::tileSquare(lighting);
    const QRectF right = ProjectBrowserDelegate::tileSquare(main);
    EXPECT_EQ(left.width(), left.height());
    EXPECT_EQ(left.top(), right.top());
    EXPECT_EQ(right.left() - left.right(), 10);
    for (const ProjectBrowserEntry& entry : pane().items().entries()) EXPECT_TRUE(entry.subtitle.empty()) << entry.subtitle;

    // The picture: inside each square, clear of its picture and name, the
    // selected tile is drawn in the accent, the other in a faint fill; the
    // gap between them is the bare background.
    QTest::mouseClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, lighting.topLeft() + QPoint(16, 16));
    ASSERT_TRUE(pane().items().isSelected(0));
    ASSERT_FALSE(pane().items().isSelected(1));
    const QImage shot = pane().view().viewport()->grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    const auto at = [&](QPointF point) { return shot.pixelColor((point * scale).toPoint()); };
    const QColor gap = at(QPointF(left.right() + 5, left.center().y()));
    const QColor selected = at(QPointF(left.left() + 3, left.center().y()));
    const QColor unselected = at(QPointF(right.left() + 3, right.center().y()));
    EXPECT_NE(unselected, gap);
    EXPECT_NE(selected, unselected);
    const QColor accent = pane().view().palette().color(QPalette::Highlight);
    const auto towardAccent = [&](const QColor& colour) {
        return std::abs(colour.hueF() - accent.hueF()) < 0.08 && colour.saturationF() > gap.saturationF();
    };
    EXPECT_TRUE(towardAccent(selected)) << selected.name().toStdString() << " vs " << accent.name().toStdString();

    // The Store's tiles and rows carry the item's description.
    QTest::mouseClick(&pane().sidebar().storeHeader(), Qt::LeftButton);
    clickRow("store:materials");
    const auto& byURI = pane().browser().services().snapshot().storeItemsByURI;
    for (const ProjectBrowserEntry& entry : pane().items().entries()) {
        ASSERT_TRUE(entry.selection);
        EXPECT_EQ(entry.subtitle, byURI.at(entry.selection->key).description);
    }
    // The library's row: the word "Material", drawn in the material's colour.
    clickRow("materials");
    ASSERT_EQ(titles(), (std::vector<std::string>{"Checker"}));
    const ProjectBrowserEntry& checker = pane().items().entries().front();
    EXPECT_EQ(checker.subtitle, "Material");
    ASSERT_TRUE(checker.swatch.has_value());
    EXPECT_EQ(*checker.swatch,
              colorFromMaterial(pane().browser().services().snapshot().materialAssetsByPath.at("/World/Looks/Checker")));
}

// A press anywhere in the pane makes it the focused pane, also on the
// controls that take the press themselves; the search field keeps the
// keyboard for the query.
TEST_F(ProjectPaneWindow, APressAnywhereInThePaneMakesItTheFocusedPane) {
    showProject();
    HierarchyPane& hierarchy = window_->hierarchyPane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hierarchy.rowModel().indexOfPath("/World") >= 0; }, kChildWaitCap));
    const auto pressHierarchy = [&] {
        const QRect world =
            hierarchy.listView().visualRect(hierarchy.rowModel().index(hierarchy.rowModel().indexOfPath("/World")));
        QTest::mouseClick(hierarchy.listView().viewport(), Qt::LeftButton, Qt::NoModifier, world.center());
        ASSERT_EQ(window_->contentView().state().focusedPane, FocusedPane::hierarchy);
    };
    QWidget* modes = pane().findChild<QWidget*>("projectViewModePicker");
    ASSERT_NE(modes, nullptr);
    const std::vector<std::pair<const char*, QWidget*>> controls{
        {"search field", &pane().searchField()},
        {"Store section header", &pane().sidebar().storeHeader()},
        {"list view button", modes->findChildren<QToolButton*>().back()},
        {"title", &pane().title()},
    };
    for (const auto& [name, control] : controls) {
        pressHierarchy();
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
        EXPECT_EQ(window_->contentView().state().focusedPane, FocusedPane::project) << name;
    }
    // The field took the press and the keyboard with it: typing searches.
    pressHierarchy();
    QTest::mouseClick(&pane().searchField(), Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), "ma");
    EXPECT_EQ(pane().browser().state().projectSearchQuery, "ma");
}

// A folder of a very long name: the title gives way (cut in the middle)
// and the header keeps its search field at its least width and its buttons
// inside the pane.
TEST_F(ProjectPaneWindow, ALongTitleGivesWayToTheHeadersControls) {
    showProject();
    const SnapshotPointer loaded = model_->clientDocument().snapshot();
    std::vector<ProjectAssetItem> assets = loaded->projectAssets;
    ProjectAssetItem leaf;
    leaf.folder = "Textures/" + std::string(60, 'W') + " a folder whose name goes on and on " + std::string(60, 'W');
    leaf.name = "leaf.png";
    leaf.path = leaf.folder + "/" + leaf.name;
    leaf.kind = "Image";
    assets.push_back(leaf);
    model_->clientDocument().publish(std::make_shared<EditorClientDocumentSnapshot>(makeSnapshot(loaded->stage, assets)),
                                     false, true);
    model_->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
    clickRow(QString::fromStdString("folder:" + leaf.folder));
    QApplication::processEvents();
    const std::string last = leaf.folder.substr(leaf.folder.rfind('/') + 1);
    EXPECT_EQ(pane().title().text().toStdString(), last);
    QWidget* header = pane().findChild<QWidget*>("projectBrowserHeader");
    QWidget* search = pane().findChild<QWidget*>("projectSearchBox");
    QWidget* add = pane().findChild<QWidget*>("projectAddMenuButton");
    ASSERT_TRUE(header && search && add);
    EXPECT_GE(search->width(), 220);
    EXPECT_LE(add->geometry().right(), header->width());
    const QString shown = pane().title().shownText();
    EXPECT_TRUE(cutInTheMiddle(shown, QString::fromStdString(last))) << shown.toStdString();
    EXPECT_LE(pane().title().fontMetrics().horizontalAdvance(shown), pane().title().width());
}

// A double click on a control is a second press of that control, never a
// double click on its item: the badge opens and closes the family again and
// selects nothing. An outline row reacts to single clicks only, so a double
// click there does not open the scene it stands for.
TEST_F(ProjectPaneWindow, ADoubleClickOnABadgePressesItAgainAndAnOutlineRowOpensNothing) {
    showProject();
    publishMaterialClasses({{"Base", ""}, {"Red", "Base"}});
    clickRow("class:material");
    ASSERT_EQ(titles(), (std::vector<std::string>{"Base"})) << dump();
    pane().view().doItemsLayout();
    const QPoint badge = ProjectBrowserDelegate::familyBadgeRect(pane().view().visualRect(pane().items().index(0))).center();
    const std::optional<ProjectAssetSelection> selected = model_->presentation().selectedAsset();
    QTest::mouseClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, badge);
    QTest::mouseDClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, badge);
    QTest::mouseRelease(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, badge);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Base"}));
    EXPECT_EQ(model_->presentation().selectedAsset(), selected);

    clickRow("class:prefab");
    pane().setViewMode(ProjectViewMode::list);
    const int main = pane().items().rowTitled("Lighting");
    ASSERT_GE(main, 0) << dump();
    pane().view().doItemsLayout();
    const QPoint row = pane().view().visualRect(pane().items().index(main)).center();
    const std::string scene = model_->configuration().scenePath;
    QTest::mouseClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseDClick(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, row);
    QTest::mouseRelease(pane().view().viewport(), Qt::LeftButton, Qt::NoModifier, row);
    EXPECT_EQ(model_->presentation().selectedAsset()->key, "Scenes/Lighting.usda");
    EXPECT_EQ(model_->configuration().scenePath, scene);
}

// Hosted: another editor watching Main.usda and selecting there, through the
// real tool client and server, is listed in the server's /api/project; the
// server tells the window's own watcher that the list changed, so the window
// puts that editor's disc on Main.usda's tile by itself (its name as the
// disc's help) and, once it stops watching, takes it away again. Nothing
// else asks for the project meanwhile. Lighting.usda, where nobody is, shows
// no disc throughout.
TEST_F(ProjectPaneWindow, HostedAnotherEditorInASceneShowsOnThatScenesTileUntilItLeaves) {
    EditorConfiguration hosted = hostedConfiguration();
    hosted.toolClientPath = TOVEL_EDITOR_TOOL_CLIENT;
    reopen(hosted);
    showProject();
    model_->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
    clickRow("folder:Scenes");
    const QColor green(0x27, 0xae, 0x60);
    // The first disc's own fill, 7 inside the tile's square.
    const auto stackOrigin = [&](const std::string& title) {
        pane().view().doItemsLayout();
        const QRect cell = pane().view().visualRect(pane().items().index(pane().items().rowTitled(title)));
        return ProjectBrowserDelegate::tileSquare(cell).topLeft().toPoint() + QPoint(7, 7);
    };
    const auto discShown = [&](const std::string& title) {
        return pane().view().viewport()->grab().toImage().pixelColor(stackOrigin(title) + QPoint(7, 14)) == green;
    };
    ASSERT_GE(pane().items().rowTitled("Main"), 0) << dump();
    ASSERT_GE(pane().items().rowTitled("Lighting"), 0) << dump();
    EXPECT_FALSE(discShown("Main"));

    // The window's watcher is subscribed once it shows the selection a
    // publisher that watches nothing (so is never listed) left in its scene;
    // only a watcher subscribed by then can hear of what follows.
    ASSERT_TRUE(model_->toolWatcher().running()) << model_->status();
    ASSERT_EQ(runToCompletion(TOVEL_EDITOR_TOOL_CLIENT,
                              {"--address", address_, "--client-id", "sync", "--display-name", "Sync", "--color",
                               "#3e63dd", "--scene", model_->configuration().scenePath, "--select", "/World"}),
              0);
    TOVEL_WAIT_UNTIL(model_->remoteSelectionPresencesByPath().count("/World") == 1, kChildWaitCap);

    EditorConfiguration elsewhere = configuration();
    elsewhere.toolClientPath = TOVEL_EDITOR_TOOL_CLIENT;
    elsewhere.clientId = "editor-ada";
    std::unique_ptr<EditorModel> other = makeModel(elsewhere);
    other->setUserIdentity("Ada", "ada", "#27ae60");
    other->startToolWatcher();
    ASSERT_TRUE(other->toolWatcher().running());
    other->select("/World/Spinner", false);

    TOVEL_WAIT_UNTIL(discShown("Main"), kChildWaitCap);
    EXPECT_FALSE(discShown("Lighting"));
    const auto main = sceneClientsFor(model_->activeSceneClients(), "Scenes/Main.usda");
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].id, "editor-ada");
    EXPECT_EQ(pane().view().sceneClientHelpAt(stackOrigin("Main") + QPoint(9, 9)), "Ada");

    other->stopToolWatcher();
    TOVEL_WAIT_UNTIL(!discShown("Main"), kChildWaitCap);
    EXPECT_TRUE(sceneClientsFor(model_->activeSceneClients(), "Scenes/Main.usda").empty());
    other.reset();
}

}  // namespace
}  // namespace tovel::editor
