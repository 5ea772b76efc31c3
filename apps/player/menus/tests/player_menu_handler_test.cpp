// What each menu command does to the clipboard, the status line, the alerts
// and the renderer, with the player's state played by the test.

#include "apps/player/menus/player_clipboard.hpp"
#include "apps/player/menus/player_menu_handler.hpp"
#include "apps/player/menus/tests/qt_test_application.hpp"
#include "client/client_target.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tovel::runtime {
namespace {

using C = PlayerMenuCommand;

// Differs from the server used by open_project(), so a link built from the wrong one of the two
// shows up in the comparisons.
constexpr const char* kDefaultServer = "https://vorn.example";

// Constructed before the fixture's widgets, which need the application.
struct WithApplication {
    // The application is a function-level static, so constructing this again for each test reuses
    // the same one.
    WithApplication() { menu_test_application(); }
};

// Every hook writes what it was asked to do into events or reports, so a test can compare the
// whole sequence of effects. Base classes are constructed before members, which is how the
// application comes to exist before the host widget.
class PlayerMenuHandlerTest : public ::testing::Test, private WithApplication {
protected:
    // A known text on the clipboard lets a test prove that a refused command left it alone.
    PlayerMenuHandlerTest() { put_text_on_clipboard("before"); }

    // Creates the handler on first use and returns the same one afterwards. The hooks capture the
    // fixture, so tests may change state, capture_issue and capture between runs without building
    // a new handler.
    PlayerMenuHandler& handler() {
        if (!handler_) {
            PlayerMenuHooks hooks;
            hooks.default_server = kDefaultServer;
            // Returns a copy of the state as it is at the time of the call.
            hooks.state = [this] { return state; };
            hooks.set_status = [this](const std::string& text) { events.push_back("status: " + text); };
            hooks.show_alert = [this](const std::string& title, const std::string& text) {
                events.push_back("alert: " + title + " | " + text);
            };
            hooks.open_url = [this](const std::string& url) { events.push_back("open: " + url); };
            hooks.report = [this](const std::string& title, const std::string& text) {
                reports.push_back(title + " | " + text);
            };
            hooks.present_project_picker = [this] { events.push_back("project picker"); };
            hooks.present_workspace_picker = [this] { events.push_back("workspace picker"); };
            // Answers at once, inside the call, so the results of a capture command can be checked
            // as soon as run() returns.
            hooks.capture = [this](std::function<void(NativeVornIssue, NativeRuntimeReproCapture)> done) {
                events.push_back("capture");
                done(capture_issue, capture);
            };
            hooks.reset_game = [this] { events.push_back("reset game"); };
            hooks.set_comment_mode = [this](bool on) { events.push_back(on ? "comment mode" : "no comment mode"); };
            hooks.quit = [this] { events.push_back("quit"); };
            hooks.beep = [this] { events.push_back("beep"); };
            hooks.host = [this] { return &host; };
            handler_.emplace(std::move(hooks));
        }
        return *handler_;
    }

    // Fills in only the project's fields. The token stays as it was, which lets a test have an
    // open project without being signed in.
    void open_project() {
        state.current_server_url = "https://share.example";
        state.current_project_id = "p1";
        state.scene = "Scenes/Main.usda";
        state.workspace = "w2";
    }

    PlayerMenuState state;
    // A default value stands for a request that did not fail.
    NativeVornIssue capture_issue;
    NativeRuntimeReproCapture capture;
    std::vector<std::string> events;
    std::vector<std::string> reports;  // lines for standard error
    QWidget host;
    // Declared last and therefore destroyed first, while the host widget and the recorders that
    // its hooks refer to still exist.
    std::optional<PlayerMenuHandler> handler_;
};

using Events = std::vector<std::string>;

// The expected link comes from the same helper the client offers, so this checks which server,
// project, scene and workspace go into it, not how a link is spelled.
TEST_F(PlayerMenuHandlerTest, CopyProjectLinkPutsTheOpenProjectsLinkOnTheClipboard) {
    open_project();
    handler().run(C::copy_project_link);
    EXPECT_EQ(clipboard_text(), client::project_deep_link("https://share.example", "p1", "Scenes/Main.usda", "w2"));
    EXPECT_EQ(events, Events{"status: Project link copied"});
}

// The two commands differ in what they need. Copying a link is refused here for lack of a project
// even with a token, while commenting needs both: a project without a token and a token without a
// project give the same alert.
TEST_F(PlayerMenuHandlerTest, CommandsThatNeedAHostedProjectRefuseWithoutOne) {
    struct Case {
        C command;
        bool project;
        bool token;
        Events expected;
    };
    const std::vector<Case> cases = {
        {C::copy_project_link, false, true, {"alert: Could Not Copy Project Link | Open a hosted Vorn project first."}},
        {C::add_comment, false, true,
         {"alert: Open a Vorn Project First | Sign in and open a hosted project before adding a game comment."}},
        {C::add_comment, true, false,
         {"alert: Open a Vorn Project First | Sign in and open a hosted project before adding a game comment."}},
        {C::add_comment, true, true, {"comment mode"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        // Cases share one fixture, so the project and token of the case before must be wiped
        // first.
        state = {};
        if (c.project) open_project();
        if (c.token) state.auth_token = "t";
        events.clear();
        handler().run(c.command);
        EXPECT_EQ(events, c.expected);
        // The clipboard is not reset between cases; it must still hold the text from the fixture's
        // constructor after all of them, the successful comment mode included.
        EXPECT_EQ(clipboard_text(), "before");
    }
}

// Compares the full event list, so an extra status line or a changed order fails as well.
// Resetting, for example, must come before the message that reports it.
TEST_F(PlayerMenuHandlerTest, CommandsThatForwardToTheirFlows) {
    struct Case {
        C command;
        bool renderer_ready;
        Events expected;
    };
    const std::vector<Case> cases = {
        {C::reset_state, true, {"reset game", "status: Player state reset"}},
        {C::reset_state, false, {}},  // before the renderer runs: nothing
        {C::check_for_updates, true, {"status: No update feed is configured.", "beep"}},
        {C::quit, true, {"quit"}},
        {C::open_project, true, {"project picker"}},
        {C::switch_workspace, true, {"workspace picker"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        // The only part of the state that varies here; no project is open in any of these cases.
        state.renderer_ready = c.renderer_ready;
        events.clear();
        handler().run(c.command);
        EXPECT_EQ(events, c.expected);
    }
}

// Copying takes both an accepted capture and a link. The samples below break one condition at a
// time and expect the clipboard to keep its old text.
TEST_F(PlayerMenuHandlerTest, StateLinkCommandsCopyOnlyAnAcceptedLink) {
    NativeVornIssue failed;
    failed.kind = 9;
    failed.message = "Check your connection, then try again. No project data was changed.";
    NativeRuntimeReproCapture accepted;
    accepted.accepted = true;
    accepted.deep_link = "https://share.example/p/p1/state/sha256:ab?tick=42";
    accepted.tick = 42;
    // Accepted but without a link: the flag alone must not be enough to overwrite the clipboard.
    NativeRuntimeReproCapture no_link = accepted;
    no_link.deep_link.clear();
    no_link.message = "capture stored nowhere";
    // The opposite case: a link is present, but accepted keeps its default and the link must not
    // be used.
    NativeRuntimeReproCapture refused;
    refused.message = "runtime not found";
    refused.deep_link = "https://share.example/p/p1/state/sha256:cd";

    struct Case {
        C command;
        NativeVornIssue issue;
        NativeRuntimeReproCapture capture;
        std::string clipboard;
        Events expected;
    };
    // Both commands share the capture step and differ in their messages; marking an issue also
    // raises an alert on success, before the status line.
    const std::vector<Case> cases = {
        {C::copy_state_link, {}, accepted, accepted.deep_link,
         {"capture", "status: Exact runtime state link copied at tick 42"}},
        {C::mark_issue, {}, accepted, accepted.deep_link,
         {"capture",
          "alert: Runtime State Marked | The exact-state link is on your clipboard. Paste it into Jira or any other "
          "issue tracker.",
          "status: Runtime state marked and link copied at tick 42"}},
        {C::copy_state_link, {}, no_link, "before", {"capture", "alert: Could Not Copy Deep State Link | capture stored nowhere"}},
        {C::mark_issue, {}, refused, "before", {"capture", "alert: Could Not Mark Issue | runtime not found"}},
        // A failed request speaks for itself, whatever the body held.
        {C::copy_state_link, failed, refused, "before", {"capture", "alert: Could Not Copy Deep State Link | " + failed.message}},
    };
    for (const Case& c : cases) {
        // The last event names the outcome, which tells apart cases that run the same command.
        SCOPED_TRACE(c.expected.back());
        // Needed for each case, since a successful one leaves its link behind and would spoil the
        // next check for "before".
        put_text_on_clipboard("before");
        capture_issue = c.issue;
        capture = c.capture;
        events.clear();
        handler().run(c.command);
        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(clipboard_text(), c.clipboard);
    }
}

// Finds the field by type, which relies on the alert holding a single line edit.
QLineEdit* link_field(QDialog* alert) { return alert->findChild<QLineEdit*>(); }

// Looks only inside the dialog's button box and returns null when no label matches exactly.
QPushButton* button(QDialog* alert, const QString& label) {
    for (QPushButton* candidate : alert->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>()) {
        if (candidate->text() == label) return candidate;
    }
    return nullptr;
}

// The assertion leaves only this helper, not the calling test. A missing button is thus reported
// and never clicked, and the caller's own checks still run.
void press(QDialog* alert, const QString& label) {
    QPushButton* pressed = button(alert, label);
    ASSERT_NE(pressed, nullptr) << label.toStdString();
    pressed->click();
}

// Only text that reads as a link is offered; other words and an empty clipboard leave the field
// blank. The alert must also belong to the host window and block just that window.
TEST_F(PlayerMenuHandlerTest, LinkAlertOffersALinkFromTheClipboardSelected) {
    const std::string link = std::string(kDefaultServer) + "/p/abc?w=w2";
    struct Case {
        std::string clipboard;
        std::string field;
    };
    for (const Case& c : std::vector<Case>{{link, link}, {"some plain words", ""}, {"", ""}}) {
        SCOPED_TRACE(c.clipboard);
        put_text_on_clipboard(c.clipboard);
        handler().run(C::open_link);
        QDialog* alert = handler().link_alert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->parentWidget(), &host);
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        QLineEdit* field = link_field(alert);
        EXPECT_EQ(field->text().toStdString(), c.field);
        // The offered text is selected as a whole, so typing or pasting replaces it.
        EXPECT_EQ(field->selectedText().toStdString(), c.field);
        EXPECT_EQ(field->placeholderText().toStdString(), std::string(kDefaultServer) + "/p/...");
        EXPECT_TRUE(button(alert, "Open")->isDefault());  // the return key opens
        // Closing must clear the handler's alert at once, because the next case opens a new one.
        press(alert, "Cancel");
        EXPECT_EQ(handler().link_alert(), nullptr);
    }
    // Three rounds of opening and cancelling reach no event hook, but each opening adds one line
    // to reports, hence the three equal entries.
    EXPECT_TRUE(events.empty());
    // Every opening is also told on standard error, for a player without a screen.
    EXPECT_EQ(reports, Events(3, "Open Vorn Link | Paste a project, workspace, or Deep State Link."));
}

// Blanks around a link are dropped, while a blank inside it makes it invalid. The accepted web
// link is not on the default server, so the host need not match it; the path does matter, as
// /elsewhere is refused.
TEST_F(PlayerMenuHandlerTest, LinkAlertOpensAValidLinkAndRefusesAnythingElse) {
    const std::string invalid =
        "alert: That Vorn Link Is Not Valid | Paste a Vorn project, workspace, or Deep State Link and try again.";
    struct Case {
        std::string typed;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"  https://share.example/p/abc \n", "open: https://share.example/p/abc"},
        {"vorn://open?p=x&w=w2", "open: vorn://open?p=x&w=w2"},
        {"   ", invalid},
        {"", invalid},
        {"https://share.example/elsewhere", invalid},
        {"https://share.example/p/a b", invalid},
        {"not a link", invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts with an empty clipboard so that no link is offered and the field holds only what
        // the case types.
        put_text_on_clipboard("");
        events.clear();
        handler().run(C::open_link);
        QDialog* alert = handler().link_alert();
        ASSERT_NE(alert, nullptr);
        link_field(alert)->setText(QString::fromStdString(c.typed));
        press(alert, "Open");
        EXPECT_EQ(events, Events{c.expected});
        // A refused link closes the alert too; the user has to open it again to retry.
        EXPECT_EQ(handler().link_alert(), nullptr);
    }
}

// Ties the two commands together: what one writes must be recognised by the other, offered in the
// field and opened unchanged.
TEST_F(PlayerMenuHandlerTest, ALinkCopiedByTheProjectCommandPastesIntoTheLinkAlert) {
    open_project();
    handler().run(C::copy_project_link);
    handler().run(C::open_link);
    QDialog* alert = handler().link_alert();
    ASSERT_NE(alert, nullptr);
    const std::string expected = client::project_deep_link("https://share.example", "p1", "Scenes/Main.usda", "w2");
    EXPECT_EQ(link_field(alert)->text().toStdString(), expected);
    press(alert, "Open");
    // Events are not cleared between the commands, so the list shows both in order.
    EXPECT_EQ(events, (Events{"status: Project link copied", "open: " + expected}));
}

}  // namespace
}  // namespace tovel::runtime
