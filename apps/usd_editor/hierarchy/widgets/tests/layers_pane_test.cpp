/*
 * Shows a pane over a stage with chosen layers, sends its widgets clicks, drags and menu events,
 * and checks both what the widgets show and the requests that arrive as texts in calls_. Row drops
 * are queued, so the event loop must run before their request can be seen. Other tests cover the
 * divider's drag arithmetic and a stage refresh that lands while a row's menu is open.
 */
#include "apps/usd_editor/hierarchy/widgets/layers_pane.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "apps/usd_editor/hierarchy/widgets/tests/pane_fixture.hpp"

namespace tovel::editor {
namespace {

using Paths = std::vector<std::string>;

// The identifier doubles as the name, so the texts in calls_ can be matched to the layers a test
// lists. Layers are writable unless a test changes that.
UsdLayerInfo layer(std::string identifier, bool root = false) {
    UsdLayerInfo info;
    info.identifier = identifier;
    info.name = identifier;
    info.root = root;
    info.writable = true;
    return info;
}

class LayersPaneTest : public testing::PaneFixture {
protected:
    // The stage must have its layers enabled and the model must be told to show the layer pane;
    // the tests reach the rows only after both.
    void showLayers(std::vector<UsdLayerInfo> layers) {
        StageInspection stage = testing::stageOf({"/World"});
        stage.usdLayersEnabled = true;
        stage.layers = std::move(layers);
        show(stage);
        model_->setShowLayerPane(true);
    }
    LayersPane& layers() { return pane_->layersPane(); }
    // Plays a whole drag from one row to another, with y measured inside the target row. Both
    // names must be layers on show, as the lookups are used without a null check. The drag state
    // must be gone as soon as the drop returns; the queued move is then let through, so callers
    // can read calls_ at once.
    void dropRow(const std::string& dragged, const std::string& target, double y) {
        QMimeData mime;
        // beginRowDrag supplies the text the drop carries and also records the dragged layer, so
        // it has to come before the events.
        mime.setText(QString::fromStdString(layers().beginRowDrag(*findLayer(dragged))));
        QWidget* row = layers().row(target);
        QDragEnterEvent enter(QPoint(5, static_cast<int>(y)), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
        QDropEvent drop(QPointF(5, y), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &drop);
        EXPECT_FALSE(layers().draggedLayerIdentifier().has_value());
        QCoreApplication::processEvents();
    }
    const UsdLayerInfo* findLayer(const std::string& identifier) {
        for (const auto& l : model_->layerPaneLayers()) {
            if (l.identifier == identifier) return &l;
        }
        return nullptr;
    }
};

TEST_F(LayersPaneTest, EmptyListShowsHeaderAndNoLayers) {
    showLayers({});
    EXPECT_TRUE(layers().findChild<QLabel*>("noLayers")->isVisible());
    EXPECT_EQ(layers().layerDraftName(), "Gameplay");
    layers().findChild<QToolButton*>("addLayerButton")->click();
    EXPECT_EQ(calls_, Paths{"addLayer Gameplay"});
    EXPECT_EQ(layers().layerDraftName(), "Gameplay");
}

TEST_F(LayersPaneTest, RowsDropIntoPlaceByAQueuedCall) {
    showLayers({layer("root", true), layer("a"), layer("b"), layer("c")});
    dropRow("c", "root", 10);
    dropRow("a", "c", 25);
    dropRow("b", "b", 25);
    // Places count from zero in root, a, b, c. Dropping c on root gives 1, as root keeps place 0.
    // Dropping a low on c gives 3, the last place once a has left its own. Dropping b on itself
    // asks for nothing.
    EXPECT_EQ(calls_, (Paths{"move c 1", "move a 3"}));
    // A row that cannot move starts an empty drag and leaves the state alone.
    EXPECT_EQ(layers().beginRowDrag(*findLayer("root")), "");
    EXPECT_FALSE(layers().draggedLayerIdentifier().has_value());
}

// The move goes on after the drop event has returned, and only while the
// pane exists.
TEST_F(LayersPaneTest, RowDropWaitsForTheEventLoopAndDiesWithThePane) {
    showLayers({layer("root", true), layer("a"), layer("b")});
    QMimeData mime;
    const auto drop = [this, &mime] {
        mime.setText(QString::fromStdString(layers().beginRowDrag(*findLayer("b"))));
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(layers().row("a"), &enter);
        QDropEvent event(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(layers().row("a"), &event);
        EXPECT_TRUE(event.isAccepted());
    };
    drop();
    // The drop was accepted, yet nothing is requested until the event loop runs.
    EXPECT_TRUE(calls_.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls_, Paths{"move b 1"});
    drop();
    // The second move is still queued here. Destroying the pane must cancel it, so the count below
    // stays at 1.
    pane_.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(LayersPaneTest, RowControlsAndMenu) {
    UsdLayerInfo edit = layer("edit");
    edit.system = true;
    UsdLayerInfo muted = layer("muted");
    muted.muted = true;
    showLayers({layer("root", true), layer("a"), muted, edit});
    EXPECT_EQ(layers().row("root")->findChild<QCheckBox*>("layerEnabledSwitch"), nullptr);
    EXPECT_EQ(layers().row("root")->findChild<QToolButton*>("layerRemoveButton"), nullptr);
    auto* editSwitch = layers().row("edit")->findChild<QCheckBox*>("layerEnabledSwitch");
    EXPECT_FALSE(editSwitch->isEnabled());
    EXPECT_EQ(editSwitch->toolTip(), "Workspace edit layer is always enabled");
    EXPECT_EQ(layers().row("edit")->findChild<QLabel*>("layerHandle")->property("symbol").toString(),
              "pencil.and.outline");
    EXPECT_DOUBLE_EQ(layers().row("muted")->rowOpacity(), 0.48);
    auto* mutedActive = layers().row("muted")->findChild<QToolButton*>("layerActiveButton");
    EXPECT_FALSE(mutedActive->isEnabled());
    EXPECT_EQ(mutedActive->toolTip(), "Enable layer before editing it");
    layers().row("muted")->findChild<QCheckBox*>("layerEnabledSwitch")->click();
    layers().row("a")->findChild<QToolButton*>("layerRemoveButton")->click();
    QMenu menu;
    layers().fillRowMenu(menu, *findLayer("muted"));
    std::vector<std::string> items;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        // Disabled entries get a suffix, so one comparison covers the texts, their order and their
        // enabled state.
        items.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    }
    EXPECT_EQ(items, (Paths{"Set Active (off)", "Enable Layer", "Merge Down", "Clear Layer (off)", "Remove Layer"}));
    QMenu editMenu;
    layers().fillRowMenu(editMenu, edit);
    for (QAction* action : editMenu.actions()) {
        // Merge Down is left out of this check; every other entry must be disabled for the system
        // layer.
        if (!action->isSeparator() && action->text() != "Merge Down") {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
    // Only the two clicks above made requests; filling the menus made none.
    EXPECT_EQ(calls_, (Paths{"muted muted false", "remove a"}));
}

TEST_F(LayersPaneTest, DividerResizesInWindowCoordinatesWithinBounds) {
    showLayers({layer("a")});
    QWidget* divider = pane_->findChild<QWidget*>("layerPaneDivider");
    ASSERT_TRUE(divider->isVisible());
    // Events as the window delivers them: local and window positions.
    const auto send = [divider](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
        // The window and global positions are worked out from where the divider stands at this
        // moment, so the same local point means another window point once the divider has moved.
        QMouseEvent event(type, local, divider->mapTo(divider->window(), local), divider->mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(divider, &event);
        QCoreApplication::processEvents();  // lays the column out again
    };
    send(QEvent::MouseButtonPress, QPointF(10, 6), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(10, 46), Qt::LeftButton);
    // The pointer went from 6 to 46, so the height grew by 40 from a starting 156.
    EXPECT_DOUBLE_EQ(layers().layerPaneHeight(), 196);
    // The divider has moved down 40 with the pane: the same window position
    // is now 40 higher in its own coordinates, and keeps the height.
    send(QEvent::MouseMove, QPointF(10, 6), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(layers().layerPaneHeight(), 196);
    send(QEvent::MouseMove, QPointF(10, 5000), Qt::LeftButton);
    // Far beyond either end the height stops at a bound: 280 here and 96 below.
    EXPECT_DOUBLE_EQ(layers().layerPaneHeight(), 280);
    send(QEvent::MouseMove, QPointF(10, -5000), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(layers().layerPaneHeight(), 96);
    send(QEvent::MouseButtonRelease, QPointF(10, -5000), Qt::NoButton);
    send(QEvent::MouseButtonPress, QPointF(10, 6), Qt::LeftButton);
    send(QEvent::MouseMove, QPointF(10, 16), Qt::LeftButton);
    // Pressing at 6 and moving to 16 adds 10 to the 96 left by the last drag.
    EXPECT_DOUBLE_EQ(layers().layerPaneHeight(), 106) << "a new drag starts from the current height";
    send(QEvent::MouseButtonRelease, QPointF(10, 16), Qt::NoButton);
    EXPECT_EQ(layers().height(), 106);
}

// A stage refresh can replace the rows while one of them has its menu open
// (the menu runs its own event loop): the old row goes, the menu ends
// normally and the new rows show.
TEST_F(LayersPaneTest, RowsReplacedWhileARowMenuIsOpen) {
    showLayers({layer("root.usda", true), layer("A"), layer("B")});
    QWidget* row = layers().row("A");
    ASSERT_NE(row, nullptr);
    bool replaced = false;
    // Queued before the menu opens, so it fires inside the menu's own event loop, while the
    // context menu event is still being handled.
    QTimer::singleShot(0, [&] {
        StageInspection stage = testing::stageOf({"/World"});
        stage.usdLayersEnabled = true;
        stage.layers = {layer("root.usda", true), layer("A"), layer("B"), layer("C")};
        model_->setStage(stage);
        replaced = true;
        // Closing the popup waits for a further turn of the loop, so the menu outlives the
        // replacement of its row for a while. Without this the menu would stay open and sendEvent
        // below would not return.
        QTimer::singleShot(0, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
    });
    QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(row, &open);
    // Checked before events are processed again, so it shows that the refresh ran while the menu
    // was open.
    EXPECT_TRUE(replaced);
    QCoreApplication::processEvents();
    EXPECT_NE(layers().row("C"), nullptr);
    EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace tovel::editor
