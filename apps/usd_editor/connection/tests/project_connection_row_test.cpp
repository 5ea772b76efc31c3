// One project's row of the connection sheet and the share button, clicked
// through QTest on the offscreen platform; the connection modes and the
// switch context beside them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "apps/usd_editor/connection/project_connection_row.hpp"
#include "apps/usd_editor/connection/project_share_button.hpp"
#include "apps/usd_editor/connection/project_share_menu.hpp"
#include "apps/usd_editor/model/stores/project_connection.hpp"
#include "apps/usd_editor/app/tests/widget_test_application.hpp"

namespace tovel::editor {
namespace {


// Takes just the fields that the row's decisions depend on: the open flag, the role and the invite
// permission.
HostedProject project(bool current, std::optional<std::string> role, bool canInvite) {
    HostedProject project;
    project.path = "/projects/Garden.tovelproject";
    project.name = "Garden";
    project.isCurrent = current;
    project.role = std::move(role);
    project.canInvite = canInvite;
    return project;
}

// Counts how often each of a row's callbacks has run.
struct Calls {
    int connect = 0;
    int invite = 0;
    int remove = 0;
    // The lambdas are matched by position to onConnect, onInvite and onDelete, so their order
    // matters. They capture `this`, so the Calls object must outlive the row that uses them.
    ProjectConnectionRow::Actions actions() {
        return {[this] { ++connect; }, [this] { ++invite; }, [this] { ++remove; }};
    }
};

TEST(ProjectConnectionRow, TheCurrentProjectCannotBeConnectedOrDeleted) {
    widgetTestApplication();
    Calls calls;
    ProjectConnectionRow current(project(true, "owner", false), false, calls.actions());
    current.show();
    EXPECT_EQ(current.connectButton().text(), "Current");
    EXPECT_EQ(current.connectButton().property("symbol").toString(), "checkmark");
    EXPECT_FALSE(current.connectButton().isEnabled());
    // The click is sent although the button is disabled, and the count of 0 shows that no connect
    // callback ran.
    QTest::mouseClick(&current.connectButton(), Qt::LeftButton);
    EXPECT_EQ(calls.connect, 0);
    EXPECT_FALSE(current.deleteAction().isEnabled());
    EXPECT_TRUE(current.deleteAction().property("destructive").toBool());
    EXPECT_EQ(current.actionsButton().toolTip(), "Project actions");
    EXPECT_EQ(current.actionsButton().property("symbol").toString(), "ellipsis.circle");

    // Shares `calls` with the first row, so a connect count of exactly 1 below also confirms that
    // the first row added nothing.
    ProjectConnectionRow other(project(false, "editor", false), false, calls.actions());
    other.show();
    EXPECT_EQ(other.connectButton().text(), "Connect");
    EXPECT_EQ(other.connectButton().property("symbol").toString(), "arrow.right");
    QTest::mouseClick(&other.connectButton(), Qt::LeftButton);
    EXPECT_EQ(calls.connect, 1);
    other.deleteAction().trigger();
    EXPECT_EQ(calls.remove, 1);
}

TEST(ProjectConnectionRow, InviteOnlyForOwnersOrThoseWhoMayInvite) {
    widgetTestApplication();
    struct Case {
        std::optional<std::string> role;
        bool canInvite;
        bool invite;
    };
    // The role is compared exactly: "Owner" without the permission gets no invite entry, while
    // "editor" with it does. A project without a role is treated like any other non-owner.
    for (const Case& row : {Case{"owner", false, true}, Case{"editor", false, false}, Case{"editor", true, true},
                            Case{std::nullopt, false, false}, Case{"Owner", false, false}}) {
        Calls calls;
        ProjectConnectionRow widget(project(false, row.role, row.canInvite), false, calls.actions());
        EXPECT_EQ(widget.inviteAction() != nullptr, row.invite) << row.role.value_or("none") << row.canInvite;
        const QList<QAction*> items = widget.actionsButton().menu()->actions();
        // Stops the test on a wrong size, before the entries are reached by index. Delete is there
        // in both cases and comes last, after the invite entry if there is one.
        ASSERT_EQ(items.size(), row.invite ? 2 : 1);
        if (row.invite) {
            EXPECT_EQ(items[0]->text(), "Invite Collaborator…");
            EXPECT_EQ(items[0]->property("symbol").toString(), "person.badge.plus");
            items[0]->trigger();
            EXPECT_EQ(calls.invite, 1);
        }
        EXPECT_EQ(items.back()->text(), "Delete Project");
        EXPECT_EQ(items.back()->property("symbol").toString(), "trash");
    }
}

TEST(ProjectConnectionRow, InFlightDisablesTheWholeMenu) {
    widgetTestApplication();
    Calls calls;
    // Starts in flight, which checks the state set by the constructor alone. The project is not
    // the open one, so setInFlight(false) can then enable all three controls.
    ProjectConnectionRow widget(project(false, "owner", true), true, calls.actions());
    widget.show();
    EXPECT_FALSE(widget.actionsButton().isEnabled());
    EXPECT_FALSE(widget.connectButton().isEnabled());
    QTest::mouseClick(&widget.connectButton(), Qt::LeftButton);
    EXPECT_EQ(calls.connect, 0);
    widget.setInFlight(false);
    EXPECT_TRUE(widget.actionsButton().isEnabled());
    EXPECT_TRUE(widget.connectButton().isEnabled());
    EXPECT_TRUE(widget.deleteAction().isEnabled());
}

TEST(NativeProjectShareButton, KeepsItsActionsForTheSessionsMenu) {
    widgetTestApplication();
    int copies = 0;
    std::string agent;
    NativeProjectShareButton::Actions actions;
    actions.url = "https://example.test/p";
    actions.copyLink = [&] { ++copies; };
    actions.openInAgent = [&](const std::string& name) { agent = name; };
    NativeProjectShareButton button(actions);
    EXPECT_EQ(button.property("symbol").toString(), "square.and.arrow.up");
    EXPECT_EQ(button.popupMode(), QToolButton::InstantPopup);
    // The menu is attached because the actions carry a url; without one setActions() would have
    // detached it.
    ASSERT_NE(button.menu(), nullptr);
    // Called through actions() directly, since no entries have been built into this button's menu.
    button.actions().copyLink();
    button.actions().openInAgent("claude");
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(agent, "claude");
    EXPECT_EQ(button.actions().url, "https://example.test/p");
}

// Clicks `button` and closes the popup the click opened, which runs its own
// event loop; the popup, or none.
QWidget* popupOfClick(QToolButton& button) {
    QWidget* shown = nullptr;
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        shown = QApplication::activePopupWidget();
        if (shown != nullptr) shown->close();
    });
    // Has to start before the click, because a click that opens the menu returns only after the
    // menu closes. The timer then fires inside the popup's own event loop and closes it. If
    // nothing opens, `shown` stays null whether the timer fires or is destroyed unfired at the end
    // of this function.
    closer.start(0);
    QTest::mouseClick(&button, Qt::LeftButton);
    return shown;
}

TEST(NativeProjectShareButton, AClickWithoutALinkOpensNothingAndOnlyBeeps) {
    widgetTestApplication();
    int beeps = 0;
    // The counter replaces the application's beep for the button only. projectShareMenu() below
    // gets no beep of its own, so what is counted comes from the button's click handler.
    NativeProjectShareButton button(NativeProjectShareButton::Actions{}, nullptr, [&] { ++beeps; });
    projectShareMenu(button.shareMenu(), button);
    button.show();
    // Still enabled, as by a host that has not caught up: the click arrives.
    ASSERT_TRUE(button.isEnabled());
    EXPECT_EQ(popupOfClick(button), nullptr);
    EXPECT_EQ(beeps, 1);

    NativeProjectShareButton::Actions linked;
    linked.url = "https://example.test/p";
    button.setActions(linked);
    // With a url the same click opens the menu and the count stays at 1, so the click handler did
    // not beep.
    EXPECT_EQ(popupOfClick(button), &button.shareMenu());
    EXPECT_EQ(beeps, 1);

    // Empty actions detach the menu again, so the state follows the latest setActions() call and
    // not the first link seen.
    button.setActions({});
    EXPECT_EQ(popupOfClick(button), nullptr);
    EXPECT_EQ(beeps, 2);
}

TEST(ProjectConnectionMode, RawValues) {
    EXPECT_EQ(projectConnectionModeFromRaw("open"), ProjectConnectionMode::open);
    EXPECT_EQ(projectConnectionModeFromRaw("create"), ProjectConnectionMode::create);
    // Raw values are matched with their case, and an unknown or empty text gives no mode instead
    // of a default one.
    EXPECT_FALSE(projectConnectionModeFromRaw("Open"));
    EXPECT_FALSE(projectConnectionModeFromRaw(""));
    // Takes each listed mode to its raw value and back, so a listed mode whose text is not
    // recognised on the way back fails here.
    for (const ProjectConnectionMode mode : kAllProjectConnectionModes) {
        EXPECT_EQ(projectConnectionModeFromRaw(rawValue(mode)), mode);
    }
    RetainedProjectSwitchContext context;
    EXPECT_EQ(context.scope, SharedClientScope{});  // six empty texts
}

}  // namespace
}  // namespace tovel::editor
