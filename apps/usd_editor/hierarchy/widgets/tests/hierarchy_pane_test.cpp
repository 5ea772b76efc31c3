#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane.hpp"

#include <random>
#include <set>

#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include "apps/usd_editor/hierarchy/widgets/layers_pane.hpp"
#include "apps/usd_editor/model/drag/prim_drag_payload.hpp"
#include "apps/usd_editor/model/tests/mirror_edits.hpp"
#include "apps/usd_editor/hierarchy/widgets/tests/pane_fixture.hpp"

namespace tovel::editor {
namespace {

// A collaborator's selection as the presence stream gives it.
RemoteSelectionPresence presence(std::string clientId, std::string name, std::string color) {
    RemoteSelectionPresence mark;
    mark.clientId = std::move(clientId);
    mark.name = std::move(name);
    mark.color = std::move(color);
    return mark;
}

// Crate overridden in the active layer, Sun in another one.
StageInspection crateAndSunOverridden() {
    StageInspection stage = testing::stageOf({"/World", "/World/Crate", "/World/Sun"});
    UsdPrimNode& crate = stage.rootPrims.edit(0).children.edit(0);
    crate.overridden = true;
    crate.overriddenInActiveLayer = true;
    crate.overrideLayerName = "Main.usda";
    UsdPrimNode& sun = stage.rootPrims.edit(0).children.edit(1);
    sun.overridden = true;
    sun.overriddenInActiveLayer = false;
    sun.overrideLayerName = "Lighting.usda";
    return stage;
}

using testing::kMs;
using testing::stageOf;
using Paths = std::vector<std::string>;

class HierarchyPaneTest : public testing::PaneFixture {};

const Paths kCubes{"/World", "/World/Cube10", "/World/cube2", "/World/Cube3", "/World/B", "/World/B/Child"};

TEST_F(HierarchyPaneTest, RowsFollowTheOrderByPathWithoutAReset) {
    show(stageOf(kCubes));
    EXPECT_EQ(rowPaths(), (Paths{"/World", "/World/B", "/World/cube2", "/World/Cube3", "/World/Cube10"}));
    QSignalSpy reset(&pane_->rowModel(), &QAbstractItemModel::modelReset);
    const QPersistentModelIndex world(pane_->rowModel().index(0));
    model_->setHierarchyOrder(HierarchyOrder::scene);
    EXPECT_EQ(rowPaths(), (Paths{"/World", "/World/Cube10", "/World/cube2", "/World/Cube3", "/World/B"}));
    pane_->setHierarchyExpanded(true, "/World/B");
    EXPECT_EQ(rowPaths().back(), "/World/B/Child");
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(world.isValid());
    EXPECT_EQ(world.row(), 0);
    const QModelIndex cube = pane_->rowModel().index(1);
    EXPECT_EQ(cube.data(HierarchyRowModel::SymbolRole).toString(), "cube");
    EXPECT_EQ(pane_->rowModel().index(0).data(HierarchyRowModel::SymbolRole).toString(), "globe");
}

TEST_F(HierarchyPaneTest, ClicksShowAtOnceAndReachTheModelOnce) {
    show(stageOf({"/World", "/World/A", "/World/B", "/World/C", "/World/D"}));
    QSignalSpy serial(&model_->session().sceneSelection(), &SceneSelectionState::serialChanged);
    clickRow("/World/B");
    EXPECT_TRUE(rowSelected("/World/B"));
    EXPECT_TRUE(pane_->hierarchyFocused());
    EXPECT_TRUE(pane_->rowModel().index(2).data(HierarchyRowModel::SelectionActiveRole).toBool());
    clickRow("/World/D", Qt::ShiftModifier);
    EXPECT_TRUE(rowSelected("/World/C"));
    clickRow("/World/A", Qt::ControlModifier);
    EXPECT_EQ(serial.count(), 0);
    scheduler_.advance(50 * kMs);
    EXPECT_EQ(serial.count(), 1);
    EXPECT_EQ(model_->session().sceneSelection().primaryPath(), "/World/A");
    EXPECT_EQ(model_->session().sceneSelection().paths(), (Paths{"/World/A", "/World/B", "/World/C", "/World/D"}));
    EXPECT_FALSE(pane_->selectionState().overrideActive());
    EXPECT_TRUE(pane_->rowModel().index(1).data(HierarchyRowModel::MultipleSelectionRole).toBool());
    EXPECT_TRUE(pane_->rowModel().index(0).data(HierarchyRowModel::ContainsSelectionRole).toBool());
    // The inspector's snapshot follows 20 ms later.
    scheduler_.advance(20 * kMs);
    EXPECT_EQ(model_->presentation().selectedPrimPath(), "/World/A");
}

// Docked, a selection made elsewhere moves the range anchor and clears a
// caught-up override at once; floating (focus mode), neither: the override
// lasts until its own expiry.
TEST_F(HierarchyPaneTest, AFloatingPaneLeavesAnchorAndOverrideToItsOwnClock) {
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating" : "docked");
        show(stageOf({"/World", "/World/A", "/World/B", "/World/C"}));
        pane_->setFloating(floating);
        model_->select(std::vector<std::string>{"/World/C"}, false);
        EXPECT_EQ(pane_->selectionState().hierarchySelectionAnchorPath(), floating ? "" : "/World/C");

        clickRow("/World/B");
        ASSERT_TRUE(pane_->selectionState().overrideActive());
        model_->select(std::vector<std::string>{"/World/B"}, false);  // the model catches up from elsewhere
        EXPECT_EQ(pane_->selectionState().overrideActive(), floating);
        EXPECT_TRUE(rowSelected("/World/B"));
        scheduler_.advance(HierarchySelectionState::kExpiryDelayNanoseconds);
        EXPECT_FALSE(pane_->selectionState().overrideActive());
        EXPECT_TRUE(rowSelected("/World/B"));
    }
}

TEST_F(HierarchyPaneTest, KeysAreHandledEvenWhenNothingChanges) {
    show(stageOf({"/World", "/World/B", "/World/B/C", "/World/A"}));
    clickRow("/World");
    scheduler_.advance(50 * kMs);
    QWidget* list = &pane_->listView();
    QTest::keyClick(list, Qt::Key_Down);
    scheduler_.advance(50 * kMs);
    EXPECT_EQ(model_->session().sceneSelection().primaryPath(), "/World/A");
    QTest::keyClick(list, Qt::Key_Down);
    scheduler_.advance(50 * kMs);
    EXPECT_EQ(model_->session().sceneSelection().primaryPath(), "/World/B");
    EXPECT_EQ(model_->hierarchyRevealRequest().path, "/World/B");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(rowPaths().back(), "/World/B/C");
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(rowPaths().back(), "/World/B");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(rowPaths().back(), "/World/B/C");
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(rowPaths().back(), "/World/B");
    QTest::keyClick(list, Qt::Key_Left);
    scheduler_.advance(50 * kMs);
    EXPECT_EQ(model_->session().sceneSelection().primaryPath(), "/World");
}

TEST_F(HierarchyPaneTest, DisclosureTogglesAndFocuses) {
    show(stageOf({"/World", "/World/B", "/World/B/C"}));
    const int row = pane_->rowModel().indexOfPath("/World/B");
    const QRect rect = pane_->listView().visualRect(pane_->rowModel().index(row));
    const QRect chevron = HierarchyRowDelegate::disclosureRect(rect, 1);
    QTest::mouseClick(pane_->listView().viewport(), Qt::LeftButton, Qt::NoModifier, chevron.center());
    EXPECT_EQ(rowPaths().back(), "/World/B/C");
    EXPECT_TRUE(pane_->hierarchyFocused());
    EXPECT_FALSE(pane_->selectionState().overrideActive());
}

std::vector<std::pair<std::string, bool>> menuItems(QMenu& menu) {
    std::vector<std::pair<std::string, bool>> items;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator()) items.emplace_back(action->text().toStdString(), action->isEnabled());
    }
    return items;
}

TEST_F(HierarchyPaneTest, RowMenusEnableByPrim) {
    StageInspection stage = stageOf({"/World", "/World/Crate", "/World/Preview"});
    stage.rootPrims.edit(0).children.edit(1).badges = {"preview"};
    stage.rootPrims.edit(0).children.edit(0).overridden = true;
    stage.rootPrims.edit(0).children.edit(0).overriddenInActiveLayer = true;
    show(std::move(stage));
    QMenu world;
    pane_->fillRowMenu(world, pane_->rowModel().indexOfPath("/World"));
    EXPECT_EQ(menuItems(world), (std::vector<std::pair<std::string, bool>>{{"Frame Selection", true},
                                                                            {"Open on Web", true},
                                                                            {"Copy Link", true},
                                                                            {"Add Child", true},
                                                                            {"Rename...", false},
                                                                            {"Duplicate", false},
                                                                            {"Remove Override", false},
                                                                            {"Delete", false}}));
    QMenu crate;
    pane_->fillRowMenu(crate, pane_->rowModel().indexOfPath("/World/Crate"));
    EXPECT_EQ(menuItems(crate), (std::vector<std::pair<std::string, bool>>{{"Frame Selection", true},
                                                                            {"Open on Web", true},
                                                                            {"Copy Link", true},
                                                                            {"Add Child", true},
                                                                            {"Rename...", true},
                                                                            {"Duplicate", true},
                                                                            {"Remove Override", true},
                                                                            {"Delete", true}}));
    QMenu preview;
    pane_->fillRowMenu(preview, pane_->rowModel().indexOfPath("/World/Preview"));
    EXPECT_FALSE(menuItems(preview)[3].second);
    // Menu actions reach the callbacks with the row's path.
    crate.actions()[0]->trigger();
    for (QAction* action : crate.actions()) {
        if (action->text() == "Remove Override" || action->text() == "Delete") action->trigger();
        if (action->text() == "Add Child") action->menu()->actions()[0]->trigger();
    }
    scheduler_.advance(50 * kMs);
    EXPECT_EQ(calls_, (Paths{"frame", "addPrim cube Cube /World/Crate", "reset /World/Crate -", "delete /World/Crate"}));
    EXPECT_EQ(model_->session().sceneSelection().primaryPath(), "/World/Crate");
}

TEST_F(HierarchyPaneTest, TwoSelectedRowsReadSelectedAndDragBoth) {
    show(stageOf({"/World", "/World/A", "/World/B", "/World/C"}));
    model_->session().applySceneSelection("/World/A", {"/World/B"}, true);
    QMenu menu;
    pane_->fillRowMenu(menu, pane_->rowModel().indexOfPath("/World/B"));
    EXPECT_EQ(menuItems(menu)[5].first, "Duplicate Selected");
    EXPECT_EQ(pane_->dragPaths(pane_->rowModel().indexOfPath("/World/A")), (Paths{"/World/A", "/World/B"}));
    EXPECT_EQ(pane_->dragPaths(pane_->rowModel().indexOfPath("/World/C")), (Paths{"/World/C"}));
    QMenu other;
    pane_->fillRowMenu(other, pane_->rowModel().indexOfPath("/World/C"));
    EXPECT_EQ(menuItems(other)[5].first, "Duplicate");
}

TEST_F(HierarchyPaneTest, AddPrimMenuUsesTheParentAndTheTable) {
    show(stageOf({"/World"}));
    QMenu menu;
    pane_->hierarchyCreationContextMenu(menu, "/World");
    const auto items = menuItems(menu);
    Paths labels;
    for (const auto& [label, enabled] : items) labels.push_back(label);
    EXPECT_EQ(labels, (Paths{"Cube", "Sphere", "Cylinder", "Cone", "Sphere Light", "Distant Light", "Camera"}));
    EXPECT_EQ(menu.actions().size(), 9);
    for (QAction* action : menu.actions()) action->trigger();
    EXPECT_EQ(calls_.front(), "addPrim cube Cube /World");
    EXPECT_EQ(calls_[4], "addPrim sphereLight SphereLight /World");
    auto* button = pane_->findChild<QToolButton*>("addPrimButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), "Add prim");
}

TEST_F(HierarchyPaneTest, DropsGoOnByAQueuedCall) {
    show(stageOf({"/World", "/World/A", "/World/B"}));
    dropText("/World/B", "tovel-prim:/World/A");
    dropText("/World/B", "tovel-prims:[\"/World/A\",\"/World\"]");
    dropText("/World/A", "tovel-prims:[]");
    dropText("/World/A", "tovel-asset:Scenes/Lighting.usda");
    EXPECT_EQ(calls_, (Paths{"reparent /World/A -> /World/B", "reparent /World/A /World -> /World/B",
                             "drop tovel-prims:[] -> /World/A", "drop tovel-asset:Scenes/Lighting.usda -> /World/A"}));
}

// Files from the desktop are imported under the row, whatever text the drag
// also carries (a file manager adds the paths as text).
TEST_F(HierarchyPaneTest, DroppedFilesGoToTheImportUnderTheRow) {
    show(stageOf({"/World", "/World/A", "/World/B"}));
    dropText("/World/B", "file:///tmp/in/Tree.obj", {"/tmp/in/Tree.obj", "/tmp/in/hit.wav"});
    dropText("/World/A", "tovel-prim:/World/B", {"/tmp/in/Rock.fbx"});
    EXPECT_EQ(calls_, (Paths{"files /tmp/in/Tree.obj /tmp/in/hit.wav -> /World/B", "files /tmp/in/Rock.fbx -> /World/A"}));
}

// The drop goes on after the drop event has returned, and only while the
// pane exists.
TEST_F(HierarchyPaneTest, DropWaitsForTheEventLoopAndDiesWithThePane) {
    show(stageOf({"/World", "/World/A", "/World/B"}));
    QMimeData mime;
    mime.setText("tovel-prim:/World/A");
    const auto drop = [this, &mime] {
        const QPointF at = rowPoint("/World/B");
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane_->listView().viewport(), &enter);
        QDropEvent event(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane_->listView().viewport(), &event);
        EXPECT_TRUE(event.isAccepted());
    };
    drop();
    EXPECT_TRUE(calls_.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls_, Paths{"reparent /World/A -> /World/B"});
    drop();
    pane_.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(HierarchyPaneTest, LayersToggleNeedsUsdLayers) {
    StageInspection stage = stageOf({"/World"});
    show(stage);
    auto* toggle = pane_->findChild<QToolButton*>("layersToggle");
    EXPECT_FALSE(toggle->isVisible());
    toggle->click();
    EXPECT_FALSE(model_->showLayerPane());
    stage.usdLayersEnabled = true;
    UsdLayerInfo root;
    root.identifier = "Main.usda";
    root.name = "Main.usda";
    root.root = true;
    root.writable = true;
    UsdLayerInfo lighting = root;
    lighting.identifier = lighting.name = "Lighting.usda";
    lighting.root = false;
    lighting.depth = 1;
    stage.layers = {root, lighting};
    model_->setStage(stage);
    model_->stageStore().noteRefreshApplied();
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->toolTip(), "Show layers");
    EXPECT_FALSE(pane_->layersPane().isVisible());
    toggle->click();
    EXPECT_TRUE(model_->showLayerPane());
    EXPECT_TRUE(pane_->layersPane().isVisible());
    EXPECT_TRUE(pane_->findChild<QWidget*>("layerPaneDivider")->isVisible());
    EXPECT_EQ(toggle->toolTip(), "Hide layers");
    ASSERT_NE(pane_->layersPane().row("Lighting.usda"), nullptr);
    EXPECT_EQ(pane_->layersPane().row("Lighting.usda")->findChild<QLabel*>("layerName")->text(), "Lighting.usda");
    // A stage without layers turns the pane off.
    stage.usdLayersEnabled = false;
    model_->setStage(stage);
    model_->stageStore().noteRefreshApplied();
    EXPECT_FALSE(model_->showLayerPane());
    EXPECT_FALSE(pane_->layersPane().isVisible());
}

TEST_F(HierarchyPaneTest, TitleAndStatusLine) {
    show(stageOf({"/World"}));
    EXPECT_EQ(pane_->findChild<QLabel*>("hierarchyTitle")->text(), "Main.usda");
    auto* status = pane_->findChild<QLabel*>("hierarchyStatus");
    model_->setShowHierarchyStatus(true);
    model_->setStatus("Queued layer edit");
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "Queued layer edit");
}

TEST_F(HierarchyPaneTest, PresenceDotsAndTheirKey) {
    presences_["/World/A"] = {presence("a", "Ada", "#ff0000"), presence("b", " ", "#ff0000")};
    show(stageOf({"/World", "/World/A"}));
    const QModelIndex row = pane_->rowModel().index(pane_->rowModel().indexOfPath("/World/A"));
    EXPECT_EQ(row.data(HierarchyRowModel::PresenceLabelRole).toString(), "Ada");
    EXPECT_EQ(row.data(HierarchyRowModel::PresenceColorsRole).toList().size(), 1);
    // A colour change without a new update time repaints nothing.
    QSignalSpy changed(&pane_->rowModel(), &QAbstractItemModel::dataChanged);
    presences_["/World/A"][0].color = "#00ff00";
    pane_->refresh();
    EXPECT_EQ(changed.count(), 0);
}

// The marks beside a prim's name answer the pointer: the override dot's
// tooltip says where the override lies, each presence dot's names its
// collaborator, an override in the active layer rings while hovered and
// right-clicked offers only "Remove override"; the rest of the row keeps
// the row's menu.
TEST_F(HierarchyPaneTest, TheMarksBesideANameAnswerThePointer) {
    StageInspection stage = crateAndSunOverridden();
    presences_["/World/Crate"] = {presence("a", "Ada", "#ff0000"), presence("b", "Bo", "#0000ff")};
    show(std::move(stage));
    auto* list = pane_->findChild<HierarchyListView*>();
    ASSERT_NE(list, nullptr);
    QWidget* viewport = list->viewport();
    const auto rowRect = [&](const std::string& path) {
        return list->visualRect(pane_->rowModel().index(pane_->rowModel().indexOfPath(path)));
    };
    const QRect crateDot = HierarchyRowDelegate::overrideDotRect(rowRect("/World/Crate"), 1);
    const QRect sunDot = HierarchyRowDelegate::overrideDotRect(rowRect("/World/Sun"), 1);

    const auto tooltipAt = [&](QPoint at) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(crateDot.center()), "Override in active layer: Main.usda");
    EXPECT_EQ(tooltipAt(sunDot.center()), "Override in Lighting.usda");
    EXPECT_EQ(tooltipAt(HierarchyRowDelegate::presenceDotRect(rowRect("/World/Crate"), 0, 2).center().toPoint()), "Ada");
    EXPECT_EQ(tooltipAt(HierarchyRowDelegate::presenceDotRect(rowRect("/World/Crate"), 1, 2).center().toPoint()), "Bo");

    // The ring: drawn around the actionable dot while the pointer is on it.
    const auto dotPixels = [&](const QRect& dot) { return viewport->grab(dot.adjusted(-2, -2, 2, 2)).toImage(); };
    const QImage crateBefore = dotPixels(crateDot);
    const QImage sunBefore = dotPixels(sunDot);
    QTest::mouseMove(viewport, sunDot.center());
    EXPECT_EQ(dotPixels(sunDot), sunBefore) << "a dot with nothing to offer rang";
    QTest::mouseMove(viewport, crateDot.center());
    EXPECT_NE(dotPixels(crateDot), crateBefore) << "no ring while the pointer is on the dot";
    QTest::mouseMove(viewport, rowRect("/World/Crate").center());
    EXPECT_EQ(dotPixels(crateDot), crateBefore) << "the ring stayed after the pointer left";

    // A right-click: the items of the menu that opens, and "Remove override"
    // chosen from it when it is there.
    const auto menuAt = [&](QPoint at) {
        std::vector<std::pair<std::string, bool>> items;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            items = menuItems(*menu);
            for (QAction* action : menu->actions()) {
                if (action->text() == "Remove override") action->trigger();
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        return items;
    };
    EXPECT_EQ(menuAt(crateDot.center()), (std::vector<std::pair<std::string, bool>>{{"Remove override", true}}));
    scheduler_.advance(50 * kMs);
    EXPECT_EQ(calls_, (Paths{"reset /World/Crate -"}));
    EXPECT_EQ(menuAt(sunDot.center()).size(), 8u) << "a dot with nothing to offer has the row's menu";
    EXPECT_EQ(menuAt(rowRect("/World/Crate").center()).size(), 8u);
}

// A left press on an actionable dot opens its popover: the help line as a
// caption in the secondary colour over a destructive "Remove override" with
// the trash symbol. Pressing that closes the popover and asks for the reset;
// a dot with nothing to offer opens none and leaves the press to the row.
TEST_F(HierarchyPaneTest, ALeftPressOnTheDotOffersRemovingTheOverride) {
    show(crateAndSunOverridden());
    auto* list = pane_->findChild<HierarchyListView*>();
    ASSERT_NE(list, nullptr);
    QWidget* viewport = list->viewport();
    const auto dotOf = [&](const std::string& path) {
        const QRect row = list->visualRect(pane_->rowModel().index(pane_->rowModel().indexOfPath(path)));
        return HierarchyRowDelegate::overrideDotRect(row, 1).center();
    };
    const auto openPopover = [] { return qobject_cast<QFrame*>(QApplication::activePopupWidget()); };

    QTest::mousePress(viewport, Qt::LeftButton, {}, dotOf("/World/Sun"));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, dotOf("/World/Sun"));
    EXPECT_EQ(openPopover(), nullptr);
    EXPECT_TRUE(rowSelected("/World/Sun"));

    QTest::mousePress(viewport, Qt::LeftButton, {}, dotOf("/World/Crate"));
    QPointer<QFrame> popover = openPopover();
    ASSERT_FALSE(popover.isNull());
    EXPECT_EQ(popover->objectName(), "overrideDotPopover");
    auto* help = popover->findChild<QLabel*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), "Override in active layer: Main.usda");
    EXPECT_LT(help->font().pointSizeF(), popover->font().pointSizeF());
    EXPECT_EQ(help->foregroundRole(), QPalette::PlaceholderText);
    auto* remove = popover->findChild<QPushButton*>();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Remove override");
    EXPECT_EQ(remove->property("symbol").toString(), "trash");
    EXPECT_TRUE(remove->property("destructive").toBool());
    EXPECT_GE(popover->width(), 180);
    EXPECT_TRUE(calls_.empty());

    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(popover.isNull() || !popover->isVisible());
    scheduler_.advance(50 * kMs);
    EXPECT_EQ(calls_, (Paths{"reset /World/Crate -"}));
}

// Another client's selection shows on its rows when its watcher line
// arrives, and goes with its next selection, without a stage refresh.
TEST_F(HierarchyPaneTest, AnotherClientsSelectionRedrawsTheRowsAtOnce) {
    HierarchyPaneActions actions = recordingActions();
    actions.remoteSelectionPresencesByPath = [this] { return model_->remoteSelectionPresencesByPath(); };
    show(stageOf({"/World", "/World/A", "/World/B"}), std::move(actions));
    const auto label = [this](const std::string& path) {
        return pane_->rowModel()
            .index(pane_->rowModel().indexOfPath(path))
            .data(HierarchyRowModel::PresenceLabelRole)
            .toString();
    };
    const std::string line =
        R"({"type":"selection","sourceClientId":"ada","displayName":"Ada","color":"#eb5757","entityPaths":[)";
    model_->handleToolLine(line + R"("/World/A"]})");
    EXPECT_EQ(label("/World/A"), "Ada");
    model_->handleToolLine(line + R"("/World/B"]})");
    EXPECT_EQ(label("/World/A"), "");
    EXPECT_EQ(label("/World/B"), "Ada");
}

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

// Expanding and collapsing edit the rows under one row only; a full
// recomputation afterwards must find nothing to change.
TEST_F(HierarchyPaneTest, LocalExpansionAgreesWithAFullUpdate) {
    show(stageOf({"/World", "/World/B", "/World/B/Z", "/World/B/Z/deep", "/World/B/A", "/World/B/A/x", "/World/C",
                  "/World/C/k"}));
    model_->session().applySceneSelection("/World/B/Z/deep", {"/World/B/Z/deep"}, true);
    for (const auto& [expanded, path] : std::vector<std::pair<bool, std::string>>{
             {true, "/World/B"}, {true, "/World/B/Z"}, {false, "/World/B"}, {true, "/World/B"}, {false, "/World"},
             {true, "/World"}, {false, "/World/B/Z"}, {true, "/World/Nowhere"}}) {
        pane_->setHierarchyExpanded(expanded, path);
        const Paths local = rowPaths();
        QSignalSpy changed(&pane_->rowModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&pane_->rowModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&pane_->rowModel(), &QAbstractItemModel::rowsRemoved);
        pane_->refresh();
        EXPECT_EQ(rowPaths(), local) << path;
        EXPECT_EQ(changed.count() + inserted.count() + removed.count(), 0) << path;
    }
}

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

// A drag carries what the pane gave the row before the press: pressing an
// unselected row with Shift extends the selection, yet drags that row only.
TEST_F(HierarchyPaneTest, DragCarriesThePathsFromBeforeThePress) {
    show(stageOf({"/World", "/World/A", "/World/B", "/World/C"}));
    clickRow("/World/A");
    QTest::mousePress(pane_->listView().viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint("/World/C"));
    EXPECT_TRUE(rowSelected("/World/B"));
    EXPECT_EQ(pane_->listView().pendingDragPayload(), "tovel-prim:/World/C");
    QTest::mouseRelease(pane_->listView().viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint("/World/C"));
    QTest::mousePress(pane_->listView().viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint("/World/B"));
    EXPECT_EQ(pane_->listView().pendingDragPayload(), tovelPrimDragPayload({"/World/A", "/World/B", "/World/C"}));
}

// A row dragged straight after its press and dropped on another moves, and
// the move selects the prim where it went. The press's own selection reaches
// the model when the drag starts, so no hand-over after the drop puts back
// the pressed row by the path the move has emptied.
TEST_F(HierarchyPaneTest, ADropRightAfterThePressLeavesTheMovedPrimSelected) {
    HierarchyPaneActions actions = recordingActions();
    actions.reparentPrims = [this](const std::vector<std::string>& sources, const std::string& target) {
        calls_.push_back("reparent " + sources.front() + " -> " + target);
        const std::string moved = target + sources.front().substr(sources.front().rfind('/'));
        model_->session().applySceneSelection(moved, {moved}, true);
    };
    show(stageOf({"/World", "/World/A", "/World/B", "/World/C"}), std::move(actions));
    clickRow("/World/A");
    scheduler_.advance(50 * kMs);
    QWidget* rows = pane_->listView().viewport();
    const QPoint from = rowPoint("/World/C");
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, from);
    // The platform delivers the drop on B while the drag runs, then the
    // button comes up and the drag is over.
    QTimer::singleShot(0, rows, [this, rows] {
        dropText("/World/B", pane_->listView().pendingDragPayload());
        QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, rowPoint("/World/B"));
    });
    QTest::mouseMove(rows, from + QPoint(0, -(QApplication::startDragDistance() + 4)));
    QCoreApplication::processEvents();
    ASSERT_EQ(calls_, Paths{"reparent /World/C -> /World/B"});
    // Long past the hand-over's delay and the override's expiry.
    scheduler_.advance(3'000 * kMs);
    EXPECT_EQ(model_->session().sceneSelection().primaryPath(), "/World/B/C");
    EXPECT_EQ(model_->session().sceneSelection().paths(), Paths{"/World/B/C"});
}

// Pressing a row that is already selected changes nothing until the button
// is released without a drag: a drag of several selected rows leaves them
// selected, a click selects the row alone.
TEST_F(HierarchyPaneTest, PressOnASelectedRowSelectsOnlyOnRelease) {
    show(stageOf({"/World", "/World/A", "/World/B", "/World/C"}));
    clickRow("/World/A");
    clickRow("/World/C", Qt::ShiftModifier);
    scheduler_.advance(50 * kMs);
    QWidget* rows = pane_->listView().viewport();
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, rowPoint("/World/B"));
    EXPECT_TRUE(rowSelected("/World/A"));
    EXPECT_TRUE(rowSelected("/World/C"));
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, rowPoint("/World/B"));
    EXPECT_FALSE(rowSelected("/World/A"));
    EXPECT_TRUE(rowSelected("/World/B"));
    EXPECT_FALSE(rowSelected("/World/C"));
    // A Ctrl click on a selected row takes it out, also on release.
    clickRow("/World/A", Qt::ControlModifier);
    QTest::mousePress(rows, Qt::LeftButton, Qt::ControlModifier, rowPoint("/World/B"));
    EXPECT_TRUE(rowSelected("/World/B"));
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::ControlModifier, rowPoint("/World/B"));
    EXPECT_FALSE(rowSelected("/World/B"));
    EXPECT_TRUE(rowSelected("/World/A"));
}

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

// Paths in stage order, parents first, with names that sort differently in
// the two orders.
std::vector<std::string> randomTree(std::mt19937& random, std::size_t count) {
    const char* names[] = {"Cube10", "cube2", "Cube3", "a", "B", "b", "Zed", "x1", "x01", "X10"};
    std::vector<std::string> paths{"/World", "/Other"};
    while (paths.size() < count) {
        const std::string& parent = paths[random() % paths.size()];
        std::string path = parent + "/" + names[random() % 10] + std::to_string(random() % 3);
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    return paths;
}

// World/Crowd/Block_<b>/Row_<r>/Cell_<c>/Item_<i>: a little over 50,000
// prims, each nested level with children.
Paths crowdOfFiftyThousand() {
    Paths tree{"/World", "/World/Crowd"};
    for (int block = 0; block < 50; ++block) {
        const std::string blockPath = "/World/Crowd/Block_" + std::to_string(block);
        tree.push_back(blockPath);
        for (int row = 0; row < 10; ++row) {
            const std::string rowPath = blockPath + "/Row_" + std::to_string(row);
            tree.push_back(rowPath);
            for (int cell = 0; cell < 10; ++cell) {
                const std::string cellPath = rowPath + "/Cell_" + std::to_string(cell);
                tree.push_back(cellPath);
                for (int item = 0; item < 9; ++item) tree.push_back(cellPath + "/Item_" + std::to_string(item));
            }
        }
    }
    return tree;
}

// A scene of 50,000 prims opens with rows for its top only: every nested
// prim with children starts collapsed, so the rows built are World and its
// children, and opening a prim builds the rows of its children alone. A
// deep prim revealed by its path opens only its ancestors.
TEST_F(HierarchyPaneTest, AFiftyThousandPrimSceneBuildsOnlyTheRowsShown) {
    const Paths tree = crowdOfFiftyThousand();
    ASSERT_GT(tree.size(), 50000u);
    show(stageOf(tree));
    EXPECT_EQ(rowPaths(), (Paths{"/World", "/World/Crowd"}));

    pane_->setHierarchyExpanded(true, "/World/Crowd");
    EXPECT_EQ(pane_->rowModel().rowCount(), 2 + 50);
    pane_->setHierarchyExpanded(true, "/World/Crowd/Block_37");
    EXPECT_EQ(pane_->rowModel().rowCount(), 2 + 50 + 10);
    pane_->setHierarchyExpanded(false, "/World/Crowd");
    EXPECT_EQ(rowPaths(), (Paths{"/World", "/World/Crowd"}));

    const std::string deep = "/World/Crowd/Block_12/Row_3/Cell_7/Item_4";
    pane_->selectHierarchyPath(deep, HierarchySelectionMode::replace, true);
    pane_->refresh();
    // World, Crowd, the blocks, Block_37's rows (it stayed open under the
    // closed Crowd), then Block_12's rows, Row_3's cells and Cell_7's items.
    EXPECT_EQ(pane_->rowModel().rowCount(), 2 + 50 + 10 + 10 + 10 + 9);
    const int at = pane_->rowModel().indexOfPath(deep);
    ASSERT_GE(at, 0) << "the revealed prim has no row";
    EXPECT_TRUE(pane_->rowModel().row(at)->selected);
}

// The same scene landing in a pane that shows the empty stage before it, as
// an open does: at no moment does the pane hold rows for prims under a
// collapsed one (making and dropping them costs the window's thread as much
// as the scene is large).
TEST_F(HierarchyPaneTest, AFiftyThousandPrimSceneLandingInAShownPaneNeverHoldsMoreRowsThanShown) {
    show(StageInspection{});
    ASSERT_EQ(pane_->rowModel().rowCount(), 0);
    int most = 0;
    QObject::connect(&pane_->rowModel(), &QAbstractItemModel::rowsInserted, pane_.get(),
                     [&] { most = std::max(most, pane_->rowModel().rowCount()); });
    model_->setStage(stageOf(crowdOfFiftyThousand()));
    publishDocument();
    EXPECT_EQ(rowPaths(), (Paths{"/World", "/World/Crowd"}));
    EXPECT_EQ(most, 2);
}

// Expanding and collapsing edit the rows in place; after any sequence of
// toggles, order switches and new documents the rows are exactly those a
// full walk of the tree gives, and each row's expanded flag is the
// collapse state's.
TEST_F(HierarchyPaneTest, LocalTogglesAgreeWithAFullWalkOnRandomTrees) {
    std::mt19937 random(11);
    std::vector<std::string> tree = randomTree(random, 40);
    show(stageOf(tree));
    const auto rowsOf = [](const std::vector<std::pair<const UsdPrimNode*, int>>& rows) {
        std::vector<std::string> texts;
        for (const auto& [node, depth] : rows) texts.push_back(std::to_string(depth) + " " + node->path);
        return texts;
    };
    for (int step = 0; step < 400; ++step) {
        if (step % 50 == 49) {
            model_->setHierarchyOrder(model_->hierarchyOrder() == HierarchyOrder::scene ? HierarchyOrder::alphabetical
                                                                                           : HierarchyOrder::scene);
        }
        if (step % 97 == 96) {
            tree = randomTree(random, 40);
            model_->setStage(stageOf(tree));
            publishDocument();
        }
        const std::string& path = tree[random() % tree.size()];
        if (random() % 2 == 0) {
            pane_->setHierarchyExpanded(random() % 2 == 0, path);
        } else {
            pane_->onToggleExpanded(path);
        }
        std::vector<std::pair<const UsdPrimNode*, int>> expected;
        for (const auto& row : visibleHierarchyNodes(
                 model_->clientDocument().snapshot()->stage.rootPrims,
                 pane_->collapseState().effectiveCollapsedHierarchyPaths(pane_->projection()), model_->hierarchyOrder())) {
            expected.emplace_back(row.node, row.depth);
        }
        std::vector<std::pair<const UsdPrimNode*, int>> shown;
        for (int i = 0; i < pane_->rowModel().rowCount(); ++i) {
            const HierarchyRow* row = pane_->rowModel().row(i);
            shown.emplace_back(row->node, row->depth);
            ASSERT_EQ(row->expanded, !pane_->collapseState().isCollapsed(row->node->path, pane_->projection()))
                << "step " << step << " row " << row->node->path;
        }
        ASSERT_EQ(rowsOf(shown), rowsOf(expected)) << "step " << step << " toggled " << path;
    }
}

// The tree of `paths` and the flat list of its prims, which the mirror's
// edits change alike.
StageInspection stageWithPrims(const std::vector<std::string>& paths) {
    StageInspection stage = stageOf(paths);
    for (const std::string& path : paths) {
        UsdPrimDetail prim;
        prim.path = path;
        prim.name = path.substr(path.rfind('/') + 1);
        prim.parent = path.rfind('/') == 0 ? "/" : path.substr(0, path.rfind('/'));
        stage.prims.push_back(prim);
    }
    return stage;
}

// The rows a full walk of the document shown gives, as "depth path".
std::vector<std::string> fullWalkRows(EditorModel& model, HierarchyPane& pane) {
    std::vector<std::string> rows;
    for (const auto& row : visibleHierarchyNodes(
             model.clientDocument().snapshot()->stage.rootPrims,
             pane.collapseState().effectiveCollapsedHierarchyPaths(pane.projection()), model.hierarchyOrder())) {
        rows.push_back(std::to_string(row.depth) + " " + row.node->path);
    }
    return rows;
}

// Structural edits the window makes (adds, copies, moves, renames and
// removals through the local stage mirror, each published as a patched
// document that shares what it did not touch), mixed with expanding,
// collapsing, selecting and changing the order: the rows shown are always
// the rows a full walk of the document gives, each pointing into the
// document shown now and marked selected, or above the selection, as the
// selection is.
TEST_F(HierarchyPaneTest, StructuralPatchesAgreeWithAFullWalkOnRandomTrees) {
    std::mt19937 random(23);
    const std::vector<std::string> tree = randomTree(random, 60);
    show(stageWithPrims(tree));
    int made = 0;
    for (int step = 0; step < 400; ++step) {
        StageInspection stage = model_->stage();
        std::vector<std::string> paths;
        for (const UsdPrimDetail& prim : stage.prims) paths.push_back(prim.path);
        if (paths.empty()) break;
        const std::string path = paths[random() % paths.size()];
        const std::string destination = paths[random() % paths.size()];
        std::string what;
        const unsigned kind = random() % 10;
        switch (kind) {
            case 0:
            case 1:
            case 2:
                what = testing::makeMirrorEdit(stage, testing::MirrorEdit::add, path, destination, made);
                break;
            case 3:
            case 4:
            case 5:
            case 6: {
                const testing::MirrorEdit edits[] = {testing::MirrorEdit::duplicate, testing::MirrorEdit::move,
                                                     testing::MirrorEdit::rename, testing::MirrorEdit::remove};
                if (kind == 6 && paths.size() <= 3) break;
                what = testing::makeMirrorEdit(stage, edits[kind - 3], path, destination, made);
                break;
            }
            case 7:
                what = "toggle " + path;
                pane_->onToggleExpanded(path);
                break;
            case 8:
                what = "select " + path;
                if (random() % 2 == 0) {
                    model_->session().applySceneSelection(path, {path}, true);
                } else {
                    what += " and " + destination;
                    model_->session().applySceneSelection(path, {path, destination}, true);
                }
                break;
            default:
                what = "order";
                if (step % 3 == 0) {
                    what = "focus";
                    pane_->setHierarchyFocused(!pane_->hierarchyFocused());
                } else if (step % 5 == 0) {
                    model_->setHierarchyOrder(model_->hierarchyOrder() == HierarchyOrder::scene
                                                  ? HierarchyOrder::alphabetical
                                                  : HierarchyOrder::scene);
                }
                break;
        }
        if (!(stage == model_->stage())) {
            model_->setStage(std::move(stage));
            model_->publishStructuralClientDocumentPatch();
        }
        const auto& snapshot = model_->clientDocument().snapshot();
        const std::vector<std::string> expected = fullWalkRows(*model_, *pane_);
        const SceneSelection selection = model_->session().selection();
        const std::unordered_set<std::string> selected(selection.paths.begin(), selection.paths.end());
        const std::unordered_set<std::string> above = hierarchySelectionAncestorPaths(selection.paths);
        std::vector<std::string> shown;
        for (int i = 0; i < pane_->rowModel().rowCount(); ++i) {
            const HierarchyRow* row = pane_->rowModel().row(i);
            shown.push_back(std::to_string(row->depth) + " " + row->node->path);
            ASSERT_EQ(row->node, snapshot->hierarchyNodesByPath.find(row->node->path))
                << "step " << step << " (" << what << "): the row of " << row->node->path
                << " points into another document";
            ASSERT_EQ(row->expanded, !pane_->collapseState().isCollapsed(row->node->path, pane_->projection()))
                << "step " << step << " (" << what << ") row " << row->node->path;
            ASSERT_EQ(row->selected, selected.count(row->node->path) != 0)
                << "step " << step << " (" << what << ") row " << row->node->path;
            ASSERT_EQ(row->containsSelection, above.count(row->node->path) != 0)
                << "step " << step << " (" << what << ") row " << row->node->path;
            ASSERT_EQ(row->selectionActive, pane_->hierarchyFocused() && (row->selected || row->containsSelection))
                << "step " << step << " (" << what << ") row " << row->node->path;
        }
        ASSERT_EQ(shown, expected) << "step " << step << " (" << what << ")";
    }
}

// The collapse rules held plainly, as sets of every path: the prims a
// document collapses by default (nested, with children), the set stored at
// the user's last choice, and every path the document then shown held. A
// pane shows the defaults until the first choice, and after it the stored
// set with each default that document did not know.
class CollapseRules {
public:
    std::set<std::string> shown(const EditorClientDocumentSnapshot& document) const {
        std::set<std::string> defaults;
        std::set<std::string> all;
        walk(document.stage.rootPrims, 0, defaults, all);
        if (!chosen_) return defaults;
        std::set<std::string> shown = stored_;
        for (const std::string& path : defaults) {
            if (known_.count(path) == 0) shown.insert(path);
        }
        return shown;
    }
    // A toggle of `path` on `document`: expanded when it shows collapsed.
    void toggle(const EditorClientDocumentSnapshot& document, const std::string& path) {
        stored_ = shown(document);
        std::set<std::string> defaults;
        known_.clear();
        walk(document.stage.rootPrims, 0, defaults, known_);
        chosen_ = true;
        if (stored_.erase(path) == 0) stored_.insert(path);
    }

private:
    static void walk(const SharedList<UsdPrimNode>& nodes, int depth, std::set<std::string>& defaults,
                     std::set<std::string>& all) {
        for (const UsdPrimNode& node : nodes) {
            all.insert(node.path);
            if (depth >= 1 && !node.children.empty()) defaults.insert(node.path);
            walk(node.children, depth + 1, defaults, all);
        }
    }

    bool chosen_ = false;
    std::set<std::string> stored_;
    std::set<std::string> known_;
};

// Every path of the tree, parents first.
void treePaths(const SharedList<UsdPrimNode>& nodes, std::vector<std::string>& paths) {
    for (const UsdPrimNode& node : nodes) {
        paths.push_back(node.path);
        treePaths(node.children, paths);
    }
}

// Edits that change the prims collapsed by default (a leaf given its first
// child, a collapsed prim removed, prims with children moved, renamed or
// copied), each a patched document, now and then a document that shares
// nothing with the last (the scene read again, another scene opened),
// mixed with the user's toggles: after
// every step the pane shows what a pane made afresh over the same document,
// with the same choices made, shows: the collapsed set the rules give, and
// the rows a full walk with that set gives, each marked expanded or not by
// it.
TEST_F(HierarchyPaneTest, DefaultCollapsedChangesMixedWithTogglesShowWhatTheRulesGive) {
    std::mt19937 random(41);
    show(stageWithPrims(randomTree(random, 80)));
    CollapseRules rules;
    int made = 0;
    for (int step = 0; step < 500; ++step) {
        StageInspection stage = model_->stage();
        std::vector<std::string> paths;
        for (const UsdPrimDetail& prim : stage.prims) paths.push_back(prim.path);
        if (paths.size() <= 3) break;
        const std::string path = paths[random() % paths.size()];
        const std::string destination = paths[random() % paths.size()];
        std::string what;
        const unsigned kind = random() % 8;
        if (step % 40 == 39) {
            // A document that shares nothing with the last, built whole: the
            // scene read again (new records of the same prims), or another
            // scene opened.
            std::vector<std::string> scene;
            if (step % 80 == 79) {
                what = "another scene";
                scene = randomTree(random, 80);
            } else {
                what = "the scene read again";
                treePaths(model_->stage().rootPrims, scene);
            }
            model_->setStage(stageWithPrims(scene));
            publishDocument();
        } else if (kind < 3) {
            what = testing::makeMirrorEdit(stage, testing::MirrorEdit::add, path, destination, made);
        } else if (kind < 6) {
            const testing::MirrorEdit edits[] = {testing::MirrorEdit::remove, testing::MirrorEdit::move,
                                                 testing::MirrorEdit::rename, testing::MirrorEdit::duplicate};
            what = testing::makeMirrorEdit(stage, edits[random() % 4], path, destination, made);
        } else {
            what = "toggle " + path;
            rules.toggle(*model_->clientDocument().hierarchyProjection().snapshot(), path);
            pane_->onToggleExpanded(path);
        }
        if (step % 40 != 39 && !(stage == model_->stage())) {
            model_->setStage(std::move(stage));
            model_->publishStructuralClientDocumentPatch();
        }
        const std::string at = "step " + std::to_string(step) + " (" + what + ")";
        const auto& snapshot = model_->clientDocument().snapshot();
        ASSERT_EQ(model_->clientDocument().hierarchyProjection().snapshot(), snapshot) << at;
        const std::set<std::string> expected = rules.shown(*snapshot);
        const ShardedPathSet effective = pane_->collapseState().effectiveCollapsedHierarchyPaths(pane_->projection());
        ASSERT_EQ(std::set<std::string>(effective.begin(), effective.end()), expected) << at;
        const ShardedPathSet collapsed(std::unordered_set<std::string>(expected.begin(), expected.end()));
        std::vector<std::string> walked;
        for (const auto& row : visibleHierarchyNodes(snapshot->stage.rootPrims, collapsed, model_->hierarchyOrder())) {
            walked.push_back(std::to_string(row.depth) + " " + row.node->path);
        }
        std::vector<std::string> shown;
        for (int i = 0; i < pane_->rowModel().rowCount(); ++i) {
            const HierarchyRow* row = pane_->rowModel().row(i);
            shown.push_back(std::to_string(row->depth) + " " + row->node->path);
            ASSERT_EQ(row->expanded, expected.count(row->node->path) == 0) << at << " row " << row->node->path;
            ASSERT_EQ(row->node, snapshot->hierarchyNodesByPath.find(row->node->path)) << at;
        }
        ASSERT_EQ(shown, walked) << at;
    }
}

// Hundreds of children under World and under World/Group (with names the
// two share), shown in the alphabetical order, and documents that each add,
// remove, rename or move a few of them between the two parents, or change
// one in place (a child of its own added): the rows shown are always those
// a full walk of the document gives, each pointing into the document shown.
TEST_F(HierarchyPaneTest, EditsAmongManySiblingsAgreeWithAFullWalk) {
    std::mt19937 random(37);
    const std::vector<std::string> parents{"/World", "/World/Group"};
    std::vector<std::string> tree{"/World", "/World/Group"};
    for (const auto& [parent, count] : {std::pair{parents[0], 240}, std::pair{parents[1], 80}}) {
        std::unordered_set<std::string> names{"Group"};
        while (names.size() < static_cast<std::size_t>(count)) {
            const std::string name = testing::collatingName(random);
            if (names.insert(name).second) tree.push_back(parent + "/" + name);
        }
    }
    show(stageWithPrims(tree));
    model_->setHierarchyOrder(HierarchyOrder::alphabetical);
    pane_->setHierarchyExpanded(true, "/World/Group");
    const auto childOf = [&](const StageInspection& stage, const std::string& parent) -> std::string {
        const UsdPrimNode* node = findPrimNode(parent, stage.rootPrims);
        if (!node || node->children.empty()) return {};
        const std::string& path = node->children[random() % node->children.size()].path;
        return path == "/World/Group" ? std::string() : path;
    };
    for (int step = 0; step < 300; ++step) {
        StageInspection stage = model_->stage();
        std::string what;
        for (unsigned edits = 1 + random() % 3; edits > 0; --edits) {
            const std::string& parent = parents[random() % 2];
            const std::string child = childOf(stage, parent);
            const std::string name = testing::collatingName(random);
            switch (random() % 6) {
                case 0:
                case 1: {
                    PrimAtomicOperation add;
                    add.kind = PrimOperationKind::add;
                    add.parentPath = parent;
                    add.primName = name;
                    add.primitiveKind = "cube";
                    if (insertPrimInLocalStage(stage, add, "")) what += " add " + parent + "/" + name;
                    break;
                }
                case 2:
                    if (!child.empty() && removePrimFromLocalStage(stage, child)) what += " remove " + child;
                    break;
                case 3:
                    if (!child.empty() && movePrimInLocalStage(stage, child, parent, name)) {
                        what += " rename " + child + " to " + name;
                    }
                    break;
                case 4: {
                    // Into the other parent under its own name, or a new one
                    // when that name is taken there.
                    const std::string& other = parent == parents[0] ? parents[1] : parents[0];
                    if (child.empty()) break;
                    const std::string kept = child.substr(child.rfind('/') + 1);
                    if (movePrimInLocalStage(stage, child, other, kept) ||
                        movePrimInLocalStage(stage, child, other, name)) {
                        what += " move " + child + " under " + other;
                    }
                    break;
                }
                default: {
                    PrimAtomicOperation add;
                    add.kind = PrimOperationKind::add;
                    add.parentPath = child;
                    add.primName = name;
                    add.primitiveKind = "cube";
                    if (!child.empty() && insertPrimInLocalStage(stage, add, "")) what += " add below " + child;
                    break;
                }
            }
        }
        if (step % 60 == 59) {
            what += " order";
            model_->setHierarchyOrder(model_->hierarchyOrder() == HierarchyOrder::scene ? HierarchyOrder::alphabetical
                                                                                           : HierarchyOrder::scene);
        }
        if (!(stage == model_->stage())) {
            model_->setStage(std::move(stage));
            model_->publishStructuralClientDocumentPatch();
        }
        const auto& snapshot = model_->clientDocument().snapshot();
        const std::vector<std::string> expected = fullWalkRows(*model_, *pane_);
        std::vector<std::string> shown;
        for (int i = 0; i < pane_->rowModel().rowCount(); ++i) {
            const HierarchyRow& row = *pane_->rowModel().row(i);
            ASSERT_EQ(row.node, snapshot->hierarchyNodesByPath.find(row.node->path))
                << "step " << step << " (" << what << "): " << row.node->path << " shows another document's node";
            shown.push_back(std::to_string(row.depth) + " " + row.node->path);
        }
        ASSERT_GT(shown.size(), 200u);
        ASSERT_EQ(shown, expected) << "step " << step << " (" << what << ")";
    }
}

// A stage may list a prim twice: a click shows every row of the selected
// path selected, and its parents' rows holding the selection, as a pane
// made afresh on that selection does.
TEST_F(HierarchyPaneTest, SelectingARepeatedPathMarksEachOfItsRows) {
    show(stageOf({"/World", "/World/A", "/World/B", "/World/A"}));
    for (const std::string selected : {"/World/A", "/World/B", "/World/A"}) {
        SCOPED_TRACE(selected);
        model_->select(std::vector<std::string>{selected}, false);
        scheduler_.advance(50 * kMs);
        const HierarchyRowModel& rows = pane_->rowModel();
        int marked = 0;
        for (int at = 0; at < rows.rowCount(); ++at) {
            const QModelIndex index = rows.index(at);
            const std::string path = index.data(HierarchyRowModel::PathRole).toString().toStdString();
            EXPECT_EQ(index.data(HierarchyRowModel::SelectedRole).toBool(), path == selected) << path;
            EXPECT_EQ(index.data(HierarchyRowModel::ContainsSelectionRole).toBool(),
                      selected.rfind(path + "/", 0) == 0)
                << path;
            marked += path == selected ? 1 : 0;
        }
        EXPECT_EQ(marked, selected == "/World/B" ? 1 : 2);
    }
}

}  // namespace
}  // namespace tovel::editor
