#include "apps/usd_editor/app/dividers/pane_divider.hpp"

#include <gtest/gtest.h>

#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/app/window/pane_slot.hpp"
#include "apps/usd_editor/app/window/top_workspace_pane.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

using PaneDividerTest = WindowFixture;

// Press on the divider's line, move by `offset` in two steps, release. The
// events go to the pressed divider (as the pointer grab sends them), at
// pointer positions fixed on the screen: the divider itself moves with its
// line while it is dragged.
void drag(PaneDivider& divider, QPoint offset) {
    const QPoint start = divider.mapToGlobal(divider.rect().center());
    QTest::mousePress(&divider, Qt::LeftButton, {}, divider.mapFromGlobal(start));
    QTest::mouseMove(&divider, divider.mapFromGlobal(start + offset / 2));
    QTest::mouseMove(&divider, divider.mapFromGlobal(start + offset));
    QTest::mouseRelease(&divider, Qt::LeftButton, {}, divider.mapFromGlobal(start + offset));
}

TEST_F(PaneDividerTest, HierarchyDragWidensFromTheShownWidthAndClamps) {
    showContent(1400, 900);
    drag(view_->hierarchyDivider(), {50, 0});
    EXPECT_EQ(view_->state().hierarchyWidth, 310);
    EXPECT_EQ(view_->hierarchyColumn().width(), 310);
    EXPECT_FALSE(view_->state().hierarchyDragStartWidth);
    EXPECT_FALSE(view_->state().hierarchyDragStartLocationX);
    // The divider follows its line.
    EXPECT_EQ(view_->hierarchyDivider().geometry().center().x(), 310);

    drag(view_->hierarchyDivider(), {-500, 0});
    EXPECT_EQ(view_->state().hierarchyWidth, 200);
    const double row = view_->topWorkspacePane().width();
    drag(view_->hierarchyDivider(), {5000, 0});
    EXPECT_EQ(view_->state().hierarchyWidth, row - 361);
    EXPECT_EQ(view_->viewportSlot().width(), 360);
}

TEST_F(PaneDividerTest, InspectorDragLeftWidensTheInspectorWithinTheClamp) {
    showContent(1400, 900);
    drag(view_->inspectorDivider(), {-100, 0});
    EXPECT_EQ(view_->state().inspectorWidth, 420);
    EXPECT_EQ(view_->inspectorSlot().width(), 420);
    drag(view_->inspectorDivider(), {-2000, 0});
    EXPECT_EQ(view_->state().inspectorWidth, 838);
    drag(view_->inspectorDivider(), {2000, 0});
    EXPECT_EQ(view_->state().inspectorWidth, 320);
    EXPECT_FALSE(view_->state().inspectorDragStartWidth);
}

TEST_F(PaneDividerTest, ProjectDragUpEnlargesTheProjectPane) {
    showContent(1400, 900);
    drag(view_->projectDivider(), {0, -80});
    EXPECT_EQ(view_->state().projectHeight, 300);
    EXPECT_EQ(view_->projectSlot().height(), 300);
    drag(view_->projectDivider(), {0, -2000});
    EXPECT_EQ(view_->state().projectHeight, 900 - 361);
    EXPECT_FALSE(view_->state().projectDragStartHeight);
}

// The pane's height keeps within 112 and the column less 361, whatever was
// stored: a drag starts from the height shown, not from the stored one.
TEST_F(PaneDividerTest, ProjectDragKeepsThePaneWithinItsLimits) {
    showContent(1400, 900);
    drag(view_->projectDivider(), {0, 2000});
    EXPECT_EQ(view_->state().projectHeight, 112);
    EXPECT_EQ(view_->projectSlot().height(), 112);

    view_->setProjectHeight(5000);
    EXPECT_EQ(view_->projectSlot().height(), 900 - 361);
    drag(view_->projectDivider(), {0, 100});
    EXPECT_EQ(view_->state().projectHeight, 900 - 361 - 100);
}

TEST_F(PaneDividerTest, LayerDragDownMakesTheLayersPaneTaller) {
    StageInspection stage;
    stage.usdLayersEnabled = true;
    model_->setStage(stage);
    model_->setShowLayerPane(true);
    showContent(1400, 900);
    ASSERT_TRUE(view_->layersSlot().isVisible());
    EXPECT_EQ(view_->layersSlot().height(), 156);
    // The press anchors the drag: the pane follows the whole way.
    drag(view_->layerDivider(), {0, 40});
    EXPECT_EQ(view_->state().layerPaneHeight, 196);
    EXPECT_EQ(view_->layersSlot().height(), 196);
    EXPECT_EQ(view_->hierarchySlot().y(), 197);
    EXPECT_FALSE(view_->state().layerPaneDragStartHeight);
    EXPECT_FALSE(view_->state().layerPaneDragStartLocationY);
    drag(view_->layerDivider(), {0, 500});
    EXPECT_EQ(view_->state().layerPaneHeight, 280);

    // A single move carries the pane its whole distance (nothing is lost to
    // a first move), and a press alone changes nothing.
    drag(view_->layerDivider(), {0, -1000});
    ASSERT_EQ(view_->state().layerPaneHeight, 96);
    PaneDivider& divider = view_->layerDivider();
    const QPoint start = divider.mapToGlobal(divider.rect().center());
    QTest::mousePress(&divider, Qt::LeftButton, {}, divider.mapFromGlobal(start));
    EXPECT_EQ(view_->state().layerPaneHeight, 96);
    EXPECT_EQ(view_->state().layerPaneDragStartLocationY, start.y());
    QTest::mouseMove(&divider, divider.mapFromGlobal(start + QPoint(0, 64)));
    EXPECT_EQ(view_->state().layerPaneHeight, 160);
    QTest::mouseRelease(&divider, Qt::LeftButton, {}, divider.mapFromGlobal(start + QPoint(0, 64)));
    EXPECT_EQ(view_->state().layerPaneHeight, 160);
    EXPECT_FALSE(view_->state().layerPaneDragStartHeight);

    // A hierarchy pane that holds its own layers: the layers slot stays away.
    view_->setHierarchyPane(new QWidget);
    EXPECT_FALSE(view_->layersSlot().isVisible());
    EXPECT_EQ(view_->hierarchySlot().y(), 0);
    view_->setLayersPane(new QWidget);
    EXPECT_TRUE(view_->layersSlot().isVisible());
}

TEST_F(PaneDividerTest, HoverLightsTheLineAndTheCursorShowsTheDirection) {
    showContent(1400, 900);
    PaneDivider& divider = view_->hierarchyDivider();
    EXPECT_EQ(divider.cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(view_->projectDivider().cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(divider.width(), 12);
    EXPECT_EQ(view_->projectDivider().height(), 12);
    EXPECT_FALSE(divider.isHovering());
    EXPECT_EQ(divider.drawnThickness(), 1);
    QTest::mouseMove(&divider, divider.rect().center());
    EXPECT_TRUE(divider.isHovering());
    EXPECT_EQ(divider.drawnThickness(), 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&divider, &leave);
    EXPECT_FALSE(divider.isHovering());
}

}  // namespace
}  // namespace tovel::editor
