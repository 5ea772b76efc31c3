/*
 * Pins exact numbers for popover placement, pane clamps, focus insets and the text form of the
 * floating panes. The popover test needs real widgets, so it makes the shared application object
 * before its first QWidget. The other tests pass plain values to functions and compare the
 * results, so they need no window and can run in any order.
 */
#include "apps/usd_editor/app/window/window_layout.hpp"

#include "apps/usd_editor/app/window/content_view_state.hpp"

#include <gtest/gtest.h>

#include <QToolButton>

#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/app/window/popover_presenter.hpp"

namespace tovel::editor {
namespace {

TEST(PopoverPlacement, UnderTheAnchorAndInsideTheWindowsWidth) {
    widgetTestApplication();
    QWidget window;
    window.setGeometry(100, 50, 400, 300);
    auto* left = new QToolButton(&window);
    left->setGeometry(10, 5, 40, 20);
    auto* right = new QToolButton(&window);
    right->setGeometry(340, 5, 40, 20);
    window.show();
    // Expected points are relative to where the window really is on screen. The buttons end at y 5
    // + 20 = 25. The right one starts at 340, and 340 + 200 passes the width of 400, so x becomes
    // 400 - 200 = 200.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    // Room enough: left-aligned under the button.
    EXPECT_EQ(placedUnder(*left, QSize(200, 100)), origin + QPoint(10, 25));
    // Near the right edge: moved left to end with the window.
    EXPECT_EQ(placedUnder(*right, QSize(200, 100)), origin + QPoint(200, 25));
    // Wider than the window: its left edge stays in the window.
    EXPECT_EQ(placedUnder(*right, QSize(500, 100)).x(), origin.x());
}

struct InspectorCase {
    double total;
    double requested;
    bool hierarchyShown;
    double expected;
};

TEST(WindowLayout, InspectorKeepsItsMinimumAndLeavesTheViewportItsShare) {
    // With the hierarchy shown, the upper limit in these rows is the total less 562: 1400 gives
    // 838 and 1080 gives 518. At 700 that leaves 138, below the minimum of 320, and the minimum
    // wins.
    const InspectorCase cases[] = {
        {1400, 320, true, 320},   {1400, 900, true, 838},  {1400, 900, false, 900},
        {1400, 100, true, 320},   {1080, 900, true, 518},  {1080, 400, true, 400},
        {700, 900, true, 320},  // too narrow for every minimum: the inspector keeps 320
    };
    for (const InspectorCase& c : cases) {
        EXPECT_DOUBLE_EQ(clampedInspectorWidth(c.total, c.requested, c.hierarchyShown), c.expected)
            << c.total << " " << c.requested << " " << c.hierarchyShown;
    }
}

TEST(WindowLayout, HierarchyAndProjectClampsFollowTheirRow) {
    EXPECT_DOUBLE_EQ(clampedHierarchyWidth(1200, 260), 260);
    EXPECT_DOUBLE_EQ(clampedHierarchyWidth(500, 260), 200);
    EXPECT_DOUBLE_EQ(clampedHierarchyWidth(150, 260), 200);
    // The upper limit here is 1200 - 361 = 839. For a row of 500 it is 139, below the minimum, so
    // the result above is 200.
    EXPECT_DOUBLE_EQ(clampedHierarchyWidth(1200, 5000), 839);
    EXPECT_DOUBLE_EQ(clampedProjectHeight(1000, 220), 220);
    EXPECT_DOUBLE_EQ(clampedProjectHeight(400, 220), 112);
    EXPECT_DOUBLE_EQ(clampedProjectHeight(1000, 50), 112);
    EXPECT_DOUBLE_EQ(clampedProjectHeight(1000, 900), 639);
    EXPECT_DOUBLE_EQ(clampedLayerPaneHeight(10), 96);
    EXPECT_DOUBLE_EQ(clampedLayerPaneHeight(500), 280);
    EXPECT_DOUBLE_EQ(widthBesidePane(150, 200, true), 0);
    // One unit goes between the pane and its neighbour: 1200 - 260 - 1 = 939. The case above would
    // be negative and stops at 0.
    EXPECT_DOUBLE_EQ(widthBesidePane(1200, 260, true), 939);
    EXPECT_DOUBLE_EQ(widthBesidePane(1200, 0, false), 1200);
}

TEST(WindowLayout, FocusInsetsKeepTheToolbarClearAndMakeRoomForTheProjectPane) {
    EXPECT_DOUBLE_EQ(focusInsets(28, false).top, 56);
    // An inset of 60 gives 60 + 8 = 68, while 28 + 8 = 36 stays under the lowest top of 56.
    EXPECT_DOUBLE_EQ(focusInsets(60, false).top, 68);
    EXPECT_DOUBLE_EQ(focusInsets(28, false).bottom, 16);
    EXPECT_DOUBLE_EQ(focusInsets(28, true).bottom, 292);
}

TEST(WindowLayout, FloatingPanesReadBackFromTheirRawText) {
    for (FocusFloatingPane pane :
         {FocusFloatingPane::hierarchy, FocusFloatingPane::inspector, FocusFloatingPane::project}) {
        EXPECT_EQ(focusFloatingPaneFromRaw(rawValue(pane)), pane);
    }
    // Text that matches no pane gives an empty result, not a default pane.
    EXPECT_FALSE(focusFloatingPaneFromRaw("Hierarchy"));
    EXPECT_FALSE(focusFloatingPaneFromRaw(""));
}

}  // namespace
}  // namespace tovel::editor
