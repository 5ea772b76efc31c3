/*
 * Checks the docked and floating layouts of the content view, its toolbar, link delivery, key
 * handling and window title. A typical test shows the content at 1400 by 900, changes a model
 * flag, presses a control or calls a view setter, then reads back geometry, state or hook calls.
 * Docked panes sit in slots beside dividers; in viewport focus mode the slots move into floating
 * glass panels that slide in and out. Slides are stepped by setting the animation's current time,
 * so results do not wait on a clock. Hooks are replaced before the action that is meant to call
 * them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QWindow>

#include "apps/usd_editor/app/dividers/pane_divider.hpp"
#include "apps/usd_editor/app/link_handler.hpp"
#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/toolbar/symbols.hpp"
#include "apps/usd_editor/app/window/floating_pane_transition.hpp"
#include "apps/usd_editor/app/window/glass_surface.hpp"
#include "apps/usd_editor/app/window/main_workspace_column.hpp"
#include "apps/usd_editor/app/window/pane_slot.hpp"
#include "apps/usd_editor/app/window/reader_views.hpp"
#include "apps/usd_editor/app/window/spatial_tracking_smoothing.hpp"
#include "apps/usd_editor/app/window/top_workspace_pane.hpp"

namespace tovel::editor {
namespace {

using ContentViewTest = WindowFixture;

// The main column, a divider 1 wide and the inspector share the width: 1079 + 1 + 320 = 1400. A
// wide inspector is clamped by what the main column still needs, which is more while the hierarchy
// shows inside it.
TEST_F(ContentViewTest, NormalLayoutPlacesTheInspectorAndMainColumnByTheClamp) {
    showContent(1400, 900);
    EXPECT_EQ(view_->inspectorSlot().width(), 320);
    EXPECT_EQ(view_->mainWorkspaceColumn().width(), 1079);

    // 900 is asked for and 838 is given: the main column stops shrinking at 561, and 561 + 1 + 838
    // = 1400. The inspector then starts at x 562, right after the divider.
    view_->setInspectorWidth(900);
    EXPECT_EQ(view_->inspectorSlot().width(), 838);
    EXPECT_EQ(view_->mainWorkspaceColumn().width(), 561);
    EXPECT_EQ(view_->inspectorSlot().x(), 562);

    // Without the hierarchy the main column may shrink further, so the full 900 fits and 1400 - 1
    // - 900 leaves 499. The width is not set again here; the layout starts from the stored
    // request, not from the 838 it last gave.
    model_->setShowHierarchyPane(false);
    EXPECT_EQ(view_->inspectorSlot().width(), 900);
    EXPECT_EQ(view_->mainWorkspaceColumn().width(), 499);
    EXPECT_FALSE(view_->hierarchyColumn().isVisible());
    EXPECT_EQ(view_->viewportSlot().width(), 499);

    // The divider has to go together with the inspector, or the main column would come out at 1399
    // instead of 1400.
    model_->setShowInspectorPane(false);
    EXPECT_FALSE(view_->inspectorSlot().isVisible());
    EXPECT_FALSE(view_->inspectorDivider().isVisible());
    EXPECT_EQ(view_->mainWorkspaceColumn().width(), 1400);
    // The layout never writes the stored width.
    EXPECT_EQ(view_->state().inspectorWidth, 900);
}

// One section starts open and the other closed, and the test flips both, so a view that merely
// fell back to its defaults would fail both checks at the end.
TEST_F(ContentViewTest, SidebarSectionsStartExpandedAndCollapsedAndAreRemembered) {
    EXPECT_TRUE(view_->state().projectSidebarProjectExpanded);
    EXPECT_FALSE(view_->state().projectSidebarStoreExpanded);
    view_->setProjectSidebarProjectExpanded(false);
    view_->setProjectSidebarStoreExpanded(true);
    // Builds a new view from the same configuration. The setters are not called again, so the
    // flipped values can only come from what was kept.
    makeView(configuration());
    EXPECT_FALSE(view_->state().projectSidebarProjectExpanded);
    EXPECT_TRUE(view_->state().projectSidebarStoreExpanded);
}

// 600 by 400 is below the minimum in both directions. The height check takes inset() off first, so
// the 720 applies to the content without it, while nothing is taken off the width.
TEST_F(ContentViewTest, TheContentNeverLaysOutSmallerThanItsMinimum) {
    showContent(600, 400);
    EXPECT_GE(view_->width(), 960);
    EXPECT_GE(view_->height() - inset(), 720);
}

// The column and the row lay out their children from their own size, so the test resizes each
// directly and leaves the window alone. The two parts and a divider 1 wide add up to the full
// extent wherever there is room for them.
TEST_F(ContentViewTest, MainColumnAndTopRowMeasureThemselves) {
    showContent(1400, 900);
    MainWorkspaceColumn& column = view_->mainWorkspaceColumn();
    column.resize(800, 1000);
    // The project pane gets its stored height in full: 779 + 1 + 220 = 1000.
    EXPECT_EQ(view_->projectSlot().height(), 220);
    EXPECT_EQ(view_->topWorkspacePane().height(), 779);

    // At 400 the stored 220 is too much, so the project pane is cut to 112 and the row gets 400 -
    // 1 - 112 = 287. The stored height has to stay 220, or the pane could not grow back when there
    // is room again.
    column.resize(800, 400);
    EXPECT_EQ(view_->projectSlot().height(), 112);
    EXPECT_EQ(view_->topWorkspacePane().height(), 287);
    EXPECT_EQ(view_->state().projectHeight, 220);

    TopWorkspacePane& row = view_->topWorkspacePane();
    // The hierarchy gets 260, the divider takes 1, and the viewport starts at 261 with the
    // remaining 939.
    row.resize(1200, 500);
    EXPECT_EQ(view_->hierarchyColumn().width(), 260);
    EXPECT_EQ(view_->viewportSlot().x(), 261);
    EXPECT_EQ(view_->viewportSlot().width(), 939);
    // In a narrow row the hierarchy gives way first, down to 200, and the viewport is left with
    // 500 - 200 - 1 = 299.
    row.resize(500, 500);
    EXPECT_EQ(view_->hierarchyColumn().width(), 200);
    EXPECT_EQ(view_->viewportSlot().width(), 299);
    // The hierarchy does not go below 200 even in a row of 150. The viewport's share would work
    // out at 150 - 200 - 1 = -51, so it must stop at 0 instead of turning negative.
    row.resize(150, 500);
    EXPECT_EQ(view_->hierarchyColumn().width(), 200);
    EXPECT_EQ(view_->viewportSlot().width(), 0);

    // With the project pane hidden its divider goes too, and the row takes the whole column height
    // in place of the 500 set by hand above.
    model_->setShowProjectPane(false);
    EXPECT_FALSE(view_->projectDivider().isVisible());
    EXPECT_EQ(row.height(), column.height());
}

TEST_F(ContentViewTest, EmptySlotsShowAPanelTitledWithThePaneAndTakeAPaneLater) {
    showContent(1400, 900);
    // No pane has been set yet, so each slot must hold its own empty panel. The assertion ends the
    // test at the first slot without one and prints that slot's pane name.
    for (PaneSlot* slot : {&view_->hierarchySlot(), &view_->viewportSlot(), &view_->inspectorSlot(),
                           &view_->projectSlot(), &view_->layersSlot()}) {
        ASSERT_NE(slot->emptyPanel(), nullptr) << slot->paneName().toStdString();
    }
    EXPECT_EQ(view_->projectSlot().paneName(), "Assets");
    // Created without a parent: setting it as the pane makes the slot its parent, and Qt deletes
    // child widgets with their parent, so the test must not delete it.
    auto* viewport = new QWidget;
    view_->setViewportPane(viewport);
    EXPECT_EQ(view_->viewportSlot().emptyPanel(), nullptr);
    EXPECT_EQ(viewport->parentWidget(), &view_->viewportSlot());
    view_->relayout();
    EXPECT_EQ(viewport->width(), view_->viewportSlot().width());
}

// Runs every floating pane's toggle animation to its end, as the event loop
// would 0.2 s later.
void finishFloatingPaneTransitions(ContentView& view) {
    for (const FocusFloatingPane pane :
         {FocusFloatingPane::hierarchy, FocusFloatingPane::inspector, FocusFloatingPane::project}) {
        QVariantAnimation& animation = view.floatingPaneTransition(pane).animation();
        // Jumping to the full duration makes Qt stop the animation and emit finished, so whatever
        // is connected to the end runs inside this call. Transitions that are not running are left
        // alone, which keeps untouched panes where they are.
        if (animation.state() == QAbstractAnimation::Running) animation.setCurrentTime(animation.duration());
    }
}

// Entering focus mode and opening panes moves the docked columns and slots into floating panels.
// Leaving has to put them back under their docked parents with their docked sizes.
TEST_F(ContentViewTest, FocusLayoutFloatsThePanesAtTheirInsets) {
    showContent(1400, 900);
    // Kept so that the end of the test can show that the round trip neither moved nor resized the
    // window.
    const QRect window = view_->geometry();
    model_->setViewportFocusMode(true);
    // On entry the viewport covers the whole view and no pane floats until it is toggled.
    EXPECT_EQ(view_->viewportSlot().geometry(), view_->rect());
    EXPECT_FALSE(view_->focusHierarchyFloatingPane().isVisible());
    EXPECT_FALSE(view_->mainWorkspaceColumn().isVisible());

    // The toolbar's natural height depends on style and fonts, and the top of the panes depends on
    // the toolbar, so a fixed height keeps the numbers below exact.
    view_->toolbar().setFixedHeight(28);
    view_->toolbarPaneToggle(FocusFloatingPane::hierarchy);
    finishFloatingPaneTransitions(*view_);
    FloatingGlassSurface& hierarchy = view_->focusHierarchyFloatingPane();
    EXPECT_TRUE(hierarchy.isVisible());
    // Under a toolbar 28 high the pane starts at 56 and stops 16 above the bottom, hence the
    // height of the view less 56 and 16.
    EXPECT_EQ(hierarchy.geometry(), QRect(16, 56, 320, view_->height() - 56 - 16));
    EXPECT_EQ(view_->hierarchyColumn().parentWidget(), &hierarchy);

    // A toolbar 60 high reaches past 56, so the pane has to move down; 68 is 8 below the toolbar's
    // lower edge.
    view_->toolbar().setFixedHeight(60);
    view_->relayout();
    EXPECT_EQ(hierarchy.y(), 68);

    view_->toolbarPaneToggle(FocusFloatingPane::project);
    view_->toolbarPaneToggle(FocusFloatingPane::inspector);
    finishFloatingPaneTransitions(*view_);
    FloatingGlassSurface& project = view_->focusProjectFloatingPane();
    FloatingGlassSurface& inspector = view_->focusInspectorFloatingPane();
    // The project pane is 260 high and stands 16 above the bottom, and the side panes stop 16
    // above it: 16 + 260 + 16 = 292.
    EXPECT_EQ(view_->height() - (hierarchy.y() + hierarchy.height()), 292);
    EXPECT_EQ(project.geometry(), QRect(16, view_->height() - 16 - 260, view_->width() - 32, 260));
    EXPECT_EQ(inspector.geometry().width(), 380);
    EXPECT_EQ(view_->width() - (inspector.x() + inspector.width()), 16);
    // The docked flags are untouched by the floating toggles.
    EXPECT_TRUE(model_->showHierarchyPane());

    // Armed first, so that leaving focus mode has a tool to disarm.
    view_->setViewportCommentToolActive(true);
    ASSERT_TRUE(view_->state().viewportCommentToolActive);
    // One call has to empty the set of floating panes, disarm the tool, return the slots to their
    // docked parents and give the inspector its docked 320 again instead of the floating 380.
    view_->exitViewportFocusMode();
    EXPECT_FALSE(model_->viewportFocusMode());
    EXPECT_TRUE(view_->state().focusFloatingPanes.empty());
    EXPECT_FALSE(view_->state().viewportCommentToolActive);
    EXPECT_EQ(view_->geometry(), window);
    EXPECT_TRUE(view_->mainWorkspaceColumn().isVisible());
    EXPECT_EQ(view_->hierarchyColumn().parentWidget(), &view_->topWorkspacePane());
    EXPECT_EQ(view_->inspectorSlot().parentWidget(), view_.get());
    EXPECT_EQ(view_->projectSlot().parentWidget(), &view_->mainWorkspaceColumn());
    EXPECT_EQ(view_->inspectorSlot().width(), 320);

    // Entering again starts with the viewport alone.
    model_->setViewportFocusMode(true);
    // Both panes were open when the mode was left, and they must not return with it.
    EXPECT_FALSE(hierarchy.isVisible());
    EXPECT_FALSE(project.isVisible());
}

// Toggled from the toolbar in focus mode, a floating pane moves in from its
// own edge while it fades in, and out the same way; the test drives the
// 0.2 s animation itself. Leaving focus mode ends a move at once.
TEST_F(ContentViewTest, FloatingPanesSlideAndFadeFromTheirOwnEdges) {
    showContent(1400, 900);
    // With the toolbar at 28 the side panes start at 56, the value the rectangles below are
    // written for.
    view_->toolbar().setFixedHeight(28);
    model_->setViewportFocusMode(true);
    // rest is where a pane settles, and out is the same size moved just past its own edge: the
    // hierarchy to x -320, the inspector to x 1400 and the project pane to a y equal to the view's
    // height.
    struct Case {
        FocusFloatingPane pane;
        QRect rest;
        QRect out;
    };
    const int side = view_->height() - 56 - 16;
    for (const Case& c : {Case{FocusFloatingPane::hierarchy, QRect(16, 56, 320, side), QRect(-320, 56, 320, side)},
                          Case{FocusFloatingPane::inspector, QRect(1400 - 16 - 380, 56, 380, side),
                               QRect(1400, 56, 380, side)},
                          Case{FocusFloatingPane::project, QRect(16, view_->height() - 16 - 260, 1400 - 32, 260),
                               QRect(16, view_->height(), 1400 - 32, 260)}}) {
        SCOPED_TRACE(static_cast<int>(c.pane));
        // Leaving and entering again gives each case a focus layout without open panes, whatever
        // the case before it did.
        view_->exitViewportFocusMode();
        model_->setViewportFocusMode(true);
        FloatingPaneTransition& transition = view_->floatingPaneTransition(c.pane);
        QVariantAnimation& animation = transition.animation();
        QWidget* panel = nullptr;
        switch (c.pane) {
        case FocusFloatingPane::hierarchy: panel = &view_->focusHierarchyFloatingPane(); break;
        case FocusFloatingPane::inspector: panel = &view_->focusInspectorFloatingPane(); break;
        case FocusFloatingPane::project: panel = &view_->focusProjectFloatingPane(); break;
        }
        // Returns -1.0 when the panel has no opacity effect. That matches neither 0.0 nor 0.5, so
        // a missing effect fails the checks instead of passing for an opacity.
        const auto opacity = [panel] {
            auto* fade = qobject_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect());
            return fade ? fade->opacity() : -1.0;
        };

        view_->toolbarPaneToggle(c.pane);
        ASSERT_EQ(animation.state(), QAbstractAnimation::Running);
        EXPECT_EQ(animation.duration(), 200);
        EXPECT_EQ(animation.easingCurve().type(), QEasingCurve::InOutQuad);
        // Paused, so that no timer tick can move the pane between setting a time and reading the
        // result.
        animation.pause();
        animation.setCurrentTime(0);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->geometry(), c.out);
        EXPECT_DOUBLE_EQ(opacity(), 0.0);
        animation.setCurrentTime(100);  // half the time is half the way with this curve
        // For the hierarchy this is x (-320 + 16) / 2 = -152. The opacity follows the same eased
        // progress, so it reads 0.5 at this point.
        const QPoint halfway = (c.out.topLeft() + c.rest.topLeft()) / 2;
        EXPECT_LE((panel->geometry().topLeft() - halfway).manhattanLength(), 1);  // a rounded pixel
        EXPECT_EQ(panel->size(), c.rest.size());
        EXPECT_NEAR(opacity(), 0.5, 1e-9);
        animation.resume();
        // The spy has to exist before the jump, because finished is emitted during setCurrentTime.
        QSignalSpy finished(&animation, &QVariantAnimation::finished);
        animation.setCurrentTime(animation.duration());
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(panel->geometry(), c.rest);
        EXPECT_EQ(panel->graphicsEffect(), nullptr);  // no buffered painting at rest

        // The second toggle sends the pane out. It has to stay visible until the slide ends and be
        // hidden only then, or the way out could not be seen.
        view_->toolbarPaneToggle(c.pane);
        animation.setCurrentTime(100);
        EXPECT_TRUE(panel->isVisible());  // still on its way out
        EXPECT_NEAR(opacity(), 0.5, 1e-9);
        animation.setCurrentTime(animation.duration());
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(panel->graphicsEffect(), nullptr);

        // Half-way in, leaving focus mode: gone at once, nothing left running.
        view_->toolbarPaneToggle(c.pane);
        animation.setCurrentTime(100);
        view_->exitViewportFocusMode();
        EXPECT_NE(animation.state(), QAbstractAnimation::Running);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(panel->graphicsEffect(), nullptr);
        // Entering again shows that the interrupted toggle left nothing behind that would reopen
        // the pane.
        model_->setViewportFocusMode(true);
        EXPECT_FALSE(panel->isVisible());
    }
    // Docked toggles change the layout at once.
    view_->exitViewportFocusMode();
    // Outside focus mode the same call flips the docked flag in the model and starts no slide.
    view_->toolbarPaneToggle(FocusFloatingPane::hierarchy);
    EXPECT_FALSE(model_->showHierarchyPane());
    EXPECT_NE(view_->floatingPaneTransition(FocusFloatingPane::hierarchy).animation().state(),
              QAbstractAnimation::Running);
}

// The side panes end 292 above the bottom while the project pane floats and
// 16 otherwise; toggling the project pane moves that end with the project
// pane's own slide, so the side panes never jump nor lie under it mid-way.
TEST_F(ContentViewTest, SidePanesMakeRoomForTheProjectPaneAsItSlides) {
    showContent(1400, 900);
    view_->toolbar().setFixedHeight(28);
    model_->setViewportFocusMode(true);
    // Both side panes are opened and brought to rest first, so that movement seen later comes from
    // the project pane's slide.
    view_->toolbarPaneToggle(FocusFloatingPane::hierarchy);
    view_->toolbarPaneToggle(FocusFloatingPane::inspector);
    finishFloatingPaneTransitions(*view_);
    FloatingGlassSurface& hierarchy = view_->focusHierarchyFloatingPane();
    FloatingGlassSurface& inspector = view_->focusInspectorFloatingPane();
    const auto gapBelow = [this](const QWidget& pane) { return view_->height() - (pane.y() + pane.height()); };
    ASSERT_EQ(gapBelow(hierarchy), 16);
    QVariantAnimation& slide = view_->floatingPaneTransition(FocusFloatingPane::project).animation();
    // A time on the slide and the gap expected then. Halfway, at 100 ms, it is (16 + 292) / 2 =
    // 154 in either direction.
    struct Step {
        int milliseconds;
        int gap;  // below the side panes
    };
    // In: 16 → 292; out: 292 → 16; half the time is half the way.
    for (const auto& [steps, label] :
         {std::pair{std::vector<Step>{{0, 16}, {100, 154}, {200, 292}}, "in"},
          std::pair{std::vector<Step>{{0, 292}, {100, 154}, {200, 16}}, "out"}}) {
        SCOPED_TRACE(label);
        // The first round opens the pane and the second closes it, so the order of the two step
        // lists matters. Each list ends at 200 ms, which finishes the slide before the next
        // toggle.
        view_->toolbarPaneToggle(FocusFloatingPane::project);
        ASSERT_EQ(slide.state(), QAbstractAnimation::Running);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.milliseconds);
            slide.setCurrentTime(step.milliseconds);
            EXPECT_LE(std::abs(gapBelow(hierarchy) - step.gap), 1);  // a rounded pixel
            // Both side panes must keep the same gap at every step. The hierarchy's top stays at
            // 56, so it changes height and does not travel.
            EXPECT_EQ(gapBelow(inspector), gapBelow(hierarchy));
            EXPECT_EQ(hierarchy.y(), 56);
        }
        // At rest no rounding is allowed for; the gap has to be the exact end value.
        EXPECT_EQ(gapBelow(hierarchy), steps.back().gap);
    }
}

// One button serves two settings: the docked flag in the normal layout, and membership of the set
// of floating panes in focus mode. Its tooltip names what a click would do in the current mode.
TEST_F(ContentViewTest, PaneTogglesChangeDockedFlagsOrFloatingPanesByMode) {
    showContent(1400, 900);
    QToolButton& toggle = view_->toolbar().paneToggle(FocusFloatingPane::hierarchy);
    EXPECT_EQ(toggle.toolTip(), "Hide Hierarchy");
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(model_->showHierarchyPane());
    EXPECT_EQ(toggle.toolTip(), "Show Hierarchy");

    QTest::mouseClick(&view_->toolbar().fullscreenToggle(), Qt::LeftButton);
    ASSERT_TRUE(model_->viewportFocusMode());
    EXPECT_EQ(view_->toolbar().fullscreenToggle().toolTip(), "Exit Full 3D View");
    // Both settings would give Show here, as the docked pane is hidden and nothing floats yet. The
    // click that follows tells them apart: the floating set gains the pane while the docked flag
    // stays false.
    EXPECT_EQ(toggle.toolTip(), "Show Hierarchy");
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(view_->state().focusFloatingPanes.contains(FocusFloatingPane::hierarchy));
    EXPECT_EQ(toggle.toolTip(), "Hide Hierarchy");
    EXPECT_FALSE(model_->showHierarchyPane());
    // The docked flag of the project pane is true and has to stay true when its floating pane is
    // opened.
    QTest::mouseClick(&view_->toolbar().paneToggle(FocusFloatingPane::project), Qt::LeftButton);
    EXPECT_TRUE(model_->showProjectPane());

    QTest::mouseClick(&view_->toolbar().fullscreenToggle(), Qt::LeftButton);
    EXPECT_FALSE(model_->viewportFocusMode());
    EXPECT_EQ(view_->toolbar().fullscreenToggle().toolTip(), "Full 3D View");
    // Back in the docked layout the tooltip reads the docked flag again, which is still false
    // although the pane was floating a moment ago.
    EXPECT_EQ(toggle.toolTip(), "Show Hierarchy");
    EXPECT_TRUE(model_->showProjectPane());
}

// Finds a direct entry by its exact text and does not look into submenus. The result is null when
// no entry matches, so a caller that triggers it straight away has to name an existing one.
QAction* menuEntry(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) return action;
    }
    return nullptr;
}

// The armed comment tool and the transform tool are separate states shown in one menu. While the
// comment tool is armed none of the three transform entries is marked, yet the model keeps its
// transform tool underneath.
TEST_F(ContentViewTest, ToolMenuPicksToolsAndArmsTheCommentTool) {
    showContent(1400, 900);
    EditorToolbar& toolbar = view_->toolbar();
    EXPECT_EQ(toolbar.viewportToolMenuButton().text(), "Move");
    EXPECT_EQ(toolbar.viewportToolMenuButton().toolTip(), "Viewport tool");
    menuEntry(toolbar.viewportToolMenu(), "Rotate")->trigger();
    EXPECT_EQ(model_->session().viewport().controls().transformTool, EditorTransformTool::rotate);
    EXPECT_TRUE(menuEntry(toolbar.viewportToolMenu(), "Rotate")->isChecked());

    menuEntry(toolbar.viewportToolMenu(), "Comment")->trigger();
    EXPECT_TRUE(view_->state().viewportCommentToolActive);
    EXPECT_EQ(model_->status(), "Click a scene object to comment");
    EXPECT_EQ(toolbar.viewportToolMenuButton().text(), "Comment");
    EXPECT_EQ(symbolOf(toolbar.viewportToolMenuButton()), "bubble.left");
    EXPECT_EQ(toolbar.viewportToolMenuButton().toolTip(), "Comment tool: click an object to add a comment");
    for (const char* tool : {"Move", "Rotate", "Scale"}) {
        EXPECT_FALSE(menuEntry(toolbar.viewportToolMenu(), tool)->isChecked()) << tool;
    }
    // Choosing the current tool only disarms the comment tool.
    int sent = 0;
    // Counts how often a tool is sent. Rotate is still the model's tool, so picking it leaves the
    // count at 0, while Move is a real change and brings it to 1.
    view_->hooks().sendTransformToolImmediately = [&sent](EditorTransformTool, EditorTransformSpace) { ++sent; };
    menuEntry(toolbar.viewportToolMenu(), "Rotate")->trigger();
    EXPECT_FALSE(view_->state().viewportCommentToolActive);
    EXPECT_EQ(sent, 0);
    menuEntry(toolbar.viewportToolMenu(), "Move")->trigger();
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(menuEntry(toolbar.viewportToolMenu(), "Move")->isChecked());

    menuEntry(toolbar.viewportToolMenu(), "Local Orientation")->trigger();
    EXPECT_EQ(model_->session().viewport().controls().transformSpace, EditorTransformSpace::local);
    EXPECT_EQ(model_->status(), "Local Space");

    // Without a launchable viewport the comment tool stays disarmed.
    view_->hooks().canLaunchViewport = [] { return false; };
    menuEntry(toolbar.viewportToolMenu(), "Comment")->trigger();
    EXPECT_FALSE(view_->state().viewportCommentToolActive);
}

// trigger() flips the mark of a checkable action, so choosing an entry that is already on would
// clear it unless the menu keeps it set. Comment is listed twice because it starts unarmed: the
// first choice arms it and the second is the repeat.
TEST_F(ContentViewTest, ChoosingTheMarkedToolMenuEntryKeepsItMarked) {
    showContent(1400, 900);
    QMenu& menu = view_->toolbar().viewportToolMenu();
    // Each entry is already the current choice when it is chosen again.
    for (const char* title : {"Move", "World Orientation", "Comment", "Comment"}) {
        menuEntry(menu, title)->trigger();
        // Looked up again after the trigger, so the check does not rely on the menu keeping the
        // same action object.
        QAction* entry = menuEntry(menu, title);
        ASSERT_NE(entry, nullptr) << title;
        EXPECT_TRUE(entry->isChecked()) << title;
    }
    EXPECT_TRUE(view_->state().viewportCommentToolActive);
    EXPECT_EQ(model_->session().viewport().controls().transformTool, EditorTransformTool::translate);
    EXPECT_EQ(model_->session().viewport().controls().transformSpace, EditorTransformSpace::world);
}

// The items are set in the order share, agent prompt, history but must appear as history, share,
// agent prompt. Their place comes from the kind of item, not from when it was set.
TEST_F(ContentViewTest, TrailingItemsOfOtherPanesKeepTheirOrder) {
    showContent(1400, 900);
    EditorToolbar& toolbar = view_->toolbar();
    auto* share = new QToolButton;
    auto* history = new QToolButton;
    auto* agent = new QToolButton;
    toolbar.setTrailingItem(EditorToolbar::TrailingItem::share, share);
    toolbar.setTrailingItem(EditorToolbar::TrailingItem::agentPrompt, agent);
    toolbar.setTrailingItem(EditorToolbar::TrailingItem::revisionHistory, history);
    std::vector<QWidget*> order;
    // A toolbar lists its actions in display order. Keeping just the five widgets of interest
    // leaves out separators and other buttons between them.
    for (QAction* action : toolbar.actions()) {
        QWidget* widget = toolbar.widgetForAction(action);
        if (widget == share || widget == history || widget == agent || widget == &toolbar.fullscreenToggle() ||
            widget == &toolbar.paneToggle(FocusFloatingPane::inspector)) {
            order.push_back(widget);
        }
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{&toolbar.paneToggle(FocusFloatingPane::inspector), history, share, agent,
                                            &toolbar.fullscreenToggle()}));
    // A QPointer turns null when its object is destroyed. No events are processed before the
    // check, so the toolbar has to delete the old button during the call itself.
    const QPointer<QToolButton> removed(share);
    toolbar.setTrailingItem(EditorToolbar::TrailingItem::share, nullptr);
    EXPECT_TRUE(removed.isNull());
}

// Qt shows a tooltip that looks like markup as rich text. A name with tags is therefore escaped
// and wrapped in a paragraph so that its letters show as typed, while a name such as Ada stays a
// plain string.
TEST_F(ContentViewTest, ProfileButtonNamesTheUserAsPlainText) {
    model_->setUserIdentity("<img src=x>", "user-1", "not a colour");
    showContent(1400, 900);
    QToolButton& profile = view_->toolbar().profileButton();
    EXPECT_EQ(profile.toolTip(), "<p style=\"white-space:pre-wrap\">Profile (&lt;img src=x&gt;)</p>");
    EXPECT_EQ(profile.property("circleColor").value<QColor>(), profile.palette().color(QPalette::Highlight));
    model_->setUserIdentity("Ada", "user-1", "#ff0000");
    EXPECT_EQ(profile.toolTip(), "Profile (Ada)");
    EXPECT_EQ(profile.property("circleColor").value<QColor>(), QColor(255, 0, 0));
}

// The initial is the first character of the name that is not white space, in upper case. The fill
// takes six hex digits, with or without #, and ignores white space around them.
TEST_F(ContentViewTest, ProfileCircleShowsTheUsersInitialInTheirColour) {
    showContent(1400, 900);
    QToolButton& profile = view_->toolbar().profileButton();
    const QColor accent = profile.palette().color(QPalette::Highlight);
    struct Case {
        const char* name;
        const char* id;
        const char* color;
        QString initial;
        QColor fill;
    };
    // The accent cases each break the colour form: #fff has three digits, #gg0000 has letters
    // outside hex and #ff00001 has seven digits. One name is split after its byte escapes because
    // a hex escape takes in every hex digit that follows, and the c of clair would become part of
    // it.
    const Case cases[] = {
        {"ada", "u-1", "#ff0000", QStringLiteral("A"), QColor(255, 0, 0)},
        {" \n bob", "u-1", "00FF00", QStringLiteral("B"), QColor(0, 255, 0)},
        // The model names a nameless user with its placeholder name.
        {"", "zed-1", " #0000ff\n", QStringLiteral("V"), QColor(0, 0, 255)},
        {"cy", "", "#fff", QStringLiteral("C"), accent},
        {"\xC3\xA9" "clair", "u-1", "#gg0000", QStringLiteral("\u00C9"), accent},
        // One character beyond the first plane is one letter, not half of one.
        {"\xF0\x9D\x92\x9C" "x", "u-1", "#ff00001", QString::fromUtf8("\xF0\x9D\x92\x9C"), accent},
    };
    for (const Case& c : cases) {
        model_->setUserIdentity(c.name, c.id, c.color);
        EXPECT_EQ(profile.property("initial").toString(), c.initial) << c.name << " / " << c.id;
        EXPECT_EQ(profile.property("circleColor").value<QColor>(), c.fill) << c.color;
    }
}

TEST_F(ContentViewTest, ASelectionPublicationRebuildsOnlyTheSelectionReaders) {
    showContent(1400, 900);
    const QList<ReaderView*> readers = view_->findChildren<ReaderView*>();
    ASSERT_GE(readers.size(), 3);
    std::map<ReaderView*, std::size_t> before;
    // Counted after the content is shown, so that rebuilds from showing it are not mistaken for
    // effects of the selection.
    for (ReaderView* reader : readers) before[reader] = reader->rebuilds();

    model_->session().sceneSelection().apply("/World/Cube", {"/World/Cube"});

    int selectionReaders = 0;
    for (ReaderView* reader : readers) {
        const bool isSelection = qobject_cast<SceneSelectionReader*>(reader) != nullptr;
        // Adds 1 or 0. The total is checked after the loop, since without any selection reader the
        // test would show only that the others stay still.
        selectionReaders += isSelection;
        EXPECT_EQ(reader->rebuilds(), before[reader] + (isSelection ? 1 : 0)) << reader->metaObject()->className();
    }
    EXPECT_GE(selectionReaders, 1);
}

TEST_F(ContentViewTest, LinksFromTheCommandLineThenQueuedThenLiveEachOnce) {
    std::vector<std::string> handled;
    view_->hooks().handleIncomingURL = [&handled](const QUrl& url) { handled.push_back(url.toString().toStdString()); };
    view_->setLaunchArguments({QStringLiteral("editor"), QStringLiteral("vorn-editor://open/start")});
    // The URL handler is shared by the whole process, so links left by earlier code are drained
    // before this test queues its own.
    VornEditorURLHandler::shared().takePendingURLs();
    // The content is not on screen yet, so the link has to wait in the queue and the hook must
    // stay uncalled.
    VornEditorURLHandler::shared().receive(QStringLiteral("vorn-editor://open/queued"));
    EXPECT_TRUE(handled.empty());

    showContent(1400, 900);
    EXPECT_EQ(handled, (std::vector<std::string>{"vorn-editor://open/start", "vorn-editor://open/queued"}));
    EXPECT_TRUE(VornEditorURLHandler::shared().pendingURLs().isEmpty());

    // Once the content is shown a link goes straight to the hook and does not stay pending.
    VornEditorURLHandler::shared().receive(QStringLiteral("vorn-editor://open/live"));
    EXPECT_EQ(handled.back(), "vorn-editor://open/live");
    EXPECT_TRUE(VornEditorURLHandler::shared().pendingURLs().isEmpty());

    // Hidden and shown again: the command line again, nothing twice.
    view_->hide();
    view_->show();
    EXPECT_EQ(handled, (std::vector<std::string>{"vorn-editor://open/start", "vorn-editor://open/queued",
                                                 "vorn-editor://open/live", "vorn-editor://open/start"}));
}

// A plain hide and show hands over the launch link again, as the test above expects. Minimising
// has to be told apart from that, so the count stays at 1.
TEST_F(ContentViewTest, MinimisingAndRestoringTheWindowIsNoNewAppearance) {
    int handled = 0;
    view_->hooks().handleIncomingURL = [&handled](const QUrl&) { ++handled; };
    view_->setLaunchArguments({QStringLiteral("editor"), QStringLiteral("vorn-editor://open/start")});
    VornEditorURLHandler::shared().takePendingURLs();
    showContent(1400, 900);
    ASSERT_EQ(handled, 1);

    // The window system hides and shows the content around a minimise; the
    // launch link must not be handed to the model again, and the hotkeys stay.
    view_->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(view_->transformToolHotkeysInstalled());
    view_->setWindowState(Qt::WindowNoState);
    // Lets waiting window events through first; a second delivery caused by them would otherwise
    // come after the check.
    QApplication::processEvents();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(view_->transformToolHotkeysInstalled());
}

TEST_F(ContentViewTest, InitialRefreshRunsOnceAndOneHotkeyFilterLives) {
    // Cleared so that the first show does the initial refresh.
    view_->mutableState().didInitialRefresh = false;
    int watcherStarts = 0;
    view_->hooks().startToolWatcher = [&watcherStarts] { ++watcherStarts; };
    showContent(1400, 900);
    EXPECT_TRUE(view_->state().didInitialRefresh);
    EXPECT_TRUE(view_->transformToolHotkeysInstalled());
    // Hiding takes the hotkey filter out and showing puts it back. The watcher belongs to the
    // initial refresh, so two shows still give one start.
    view_->hide();
    EXPECT_FALSE(view_->transformToolHotkeysInstalled());
    view_->show();
    EXPECT_EQ(watcherStarts, 1);
    EXPECT_TRUE(view_->transformToolHotkeysInstalled());
}

// Each press does one step and leaves the later ones untouched: stop dictation, hide the prompt,
// leave focus mode.
TEST_F(ContentViewTest, EscapeLadderStopsDictationThenHidesThePromptThenLeavesFocusMode) {
    bool listening = true;
    bool visible = true;
    int stops = 0;
    AgentPromptHooks& prompt = view_->hooks().agentPrompt;
    prompt.isListening = [&listening] { return listening; };
    prompt.isVisible = [&visible] { return visible; };
    prompt.stopRecording = [&] {
        ++stops;
        listening = false;
    };
    prompt.hide = [&visible] { visible = false; };
    showContent(1400, 900);
    model_->setViewportFocusMode(true);

    QTest::keyClick(view_.get(), Qt::Key_Escape);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(model_->viewportFocusMode());
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    EXPECT_FALSE(visible);
    EXPECT_TRUE(model_->viewportFocusMode());
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    EXPECT_FALSE(model_->viewportFocusMode());
    // With dictation, prompt and focus mode all done, Escape still ends in stopRecording, so the
    // count goes from 1 to 2.
    QTest::keyClick(view_.get(), Qt::Key_Escape);
    EXPECT_EQ(stops, 2);

    // A control that takes Escape keeps it from the window.
    model_->setViewportFocusMode(true);
    auto* field = new QLineEdit;
    view_->setInspectorPane(field);
    // Plays a control that uses Escape itself. Returning true ends the event at the filter, and
    // accepting it keeps Qt from passing the key on to the field's parents, where it would leave
    // focus mode.
    class TakesEscape : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
            return false;
        }
    } takesEscape;
    field->installEventFilter(&takesEscape);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(model_->viewportFocusMode());
}


TEST_F(ContentViewTest, TitleAndFocusChromeAreKeptAndNeverResizeTheWindow) {
    showContent(1400, 900);
    EXPECT_EQ(view_->windowTitle().toStdString(), model_->projectLabel());
    const QRect frame = view_->geometry();
    model_->setViewportFocusMode(true);
    EXPECT_TRUE(view_->toolbar().floating());
    EXPECT_FALSE(view_->toolbar().autoFillBackground());
    EXPECT_EQ(view_->toolbar().geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(view_->geometry(), frame);
    // Someone turns the toolbar's background back on: the next update undoes it.
    view_->toolbar().setAutoFillBackground(true);
    view_->relayout();
    EXPECT_FALSE(view_->toolbar().autoFillBackground());
    // Left through the model this time, not through the view's exit method; the toolbar has to
    // follow the flag by itself.
    model_->setViewportFocusMode(false);
    EXPECT_FALSE(view_->toolbar().floating());
    EXPECT_TRUE(view_->toolbar().autoFillBackground());
    EXPECT_EQ(view_->geometry(), frame);
}

TEST_F(ContentViewTest, LocalModeTitlesTheWindowLocal) {
    EditorConfiguration local = configuration();
    local.localMode = true;
    // The local flag is part of the configuration a view is made from, so the view is built again
    // before it is shown.
    makeView(local);
    showContent(1400, 900);
    EXPECT_EQ(view_->windowTitle(), QString::fromStdString(model_->projectLabel()) + QStringLiteral(" \u2014 Local"));
}

TEST_F(ContentViewTest, AProjectNameIsTheWindowTitleLetterForLetter) {
    // "[*]" is the toolkit's modified-marker placeholder: a name holding it
    // must still show it.
    EditorConfiguration odd = configuration();
    // The label is the file name without its extension, so the marker ends up in the title.
    odd.projectPath = "/work/Odd[*]Name.tovelproject";
    makeView(odd);
    showContent(1400, 900);
    ASSERT_EQ(model_->projectLabel(), "Odd[*]Name");
    // The native window exists once the content has been shown. Its title is the text handed to
    // the window system, after QWidget has dealt with the marker, so the check is made there and
    // not on windowTitle().
    ASSERT_NE(view_->windowHandle(), nullptr);
    EXPECT_EQ(view_->windowHandle()->title(), QStringLiteral("Odd[*]Name"));
}

TEST_F(ContentViewTest, GlassSurfacesFollowPaletteChanges) {
    showContent(1400, 900);
    GlassAppearanceObserver& glass = GlassAppearanceObserver::shared();
    // The observer is shared, so its counter may already have moved; the checks compare with this
    // starting value.
    const int before = glass.generation();
    glass.checkForChange();
    EXPECT_EQ(glass.generation(), before);
    QPalette palette = QApplication::palette();
    // Picks a colour that differs from the current one in any case: red, or blue if the window
    // colour is red already. An equal palette would be no change and the counter would not move.
    palette.setColor(QPalette::Window, palette.color(QPalette::Window) == Qt::red ? Qt::blue : Qt::red);
    QApplication::setPalette(palette);
    QApplication::processEvents();
    EXPECT_EQ(glass.generation(), before + 1);
    // Activation with the same palette adds nothing.
    QEvent activate(QEvent::ApplicationActivate);
    QApplication::sendEvent(qApp, &activate);
    EXPECT_EQ(glass.generation(), before + 1);
}


TEST_F(ContentViewTest, TrackedItemsMoveSmoothlyWithoutOvershoot) {
    showContent(1400, 900);
    // Lives on the stack as a child of the slot. It is destroyed at the end of the test and takes
    // itself off its parent, so it is not deleted twice.
    QWidget pin(&view_->viewportSlot());
    pin.move(10, 10);
    moveSmoothly(pin, QPoint(100, 50));
    auto* animation = pin.findChild<QPropertyAnimation*>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 120);
    EXPECT_EQ(animation->endValue().toPoint(), QPoint(100, 50));
    // Samples the curve in steps of 0.05. A value above 1.0 would carry the item past its target
    // before it came back.
    for (double t = 0; t <= 1.0; t += 0.05) EXPECT_LE(animation->easingCurve().valueForProgress(t), 1.0);
    // A new target during a move has to redirect the running animation. A second one would fight
    // the first over the position, so the count stays 1 and the pointer found earlier shows the
    // new end.
    moveSmoothly(pin, QPoint(200, 50));
    EXPECT_EQ(pin.findChildren<QPropertyAnimation*>().size(), 1);
    EXPECT_EQ(animation->endValue().toPoint(), QPoint(200, 50));
}

}  // namespace
}  // namespace tovel::editor
