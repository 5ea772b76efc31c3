// The failure path of requests: the verdict on a reply, the failure's log
// line, status and start-up sheet, and the sign-out (only for the token it
// was meant for).

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/refresh/connection_controller.hpp"
#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

// Drives the connection controller against real stores and checks what each failed reply or
// sign-out leaves behind in them. The fixture owns the stores, a hand-driven clock and scheduler,
// and a captured log; each test adds its own project store and builds a controller over the lot.
// Effects are read back from the stores, from the captured log lines, and from the list of servers
// whose stored token the controller asked to have forgotten. GoogleTest builds a new fixture for
// each test, so none of this carries over.
class ConnectionControllerTest : public ::testing::Test {
protected:
    void SetUp() override { qtTestApplication(); }
    // The controller works on the caller's project store and the fixture's own, so the project has
    // to outlive it. In place of deleting a saved token, the callback records the server it was
    // called with.
    ConnectionController controllerFor(ProjectStore& project) {
        return ConnectionController({connection_, status_, project, identity_, transitions_, stage_}, editorLog_,
                                    [this](const std::string& server) { forgotten_.push_back(server); });
    }
    static ProjectStore remoteProject() {
        EditorConfiguration configuration;
        configuration.projectServerURL = "https://vorn.example";
        configuration.remoteStageURL = "https://vorn.example/api/stage";
        return ProjectStore(configuration);
    }

    // Members are built in the order they are declared, and later ones are handed earlier ones:
    // the scheduler needs the clock, the log needs the sink and clock, and the stage store needs
    // the scheduler. Keep that order when adding a field.
    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    CapturedLog log_;
    EditorLog editorLog_{log_.sink(), clock_, false, false};
    ConnectionIssueStore connection_;
    StatusLineStore status_;
    // The last value is the session token that the sign-out tests compare against.
    UserIdentityStore identity_{{"Ann", "ann", "#112233"}, {}, "token-1"};
    ProjectTransitionStore transitions_;
    StageStore stage_{scheduler_, 1};
    std::vector<std::string> forgotten_;
};

TEST_F(ConnectionControllerTest, TheVerdictOnAReply) {
    ProjectStore project = remoteProject();
    auto controller = controllerFor(project);
    // Status alone does not decide the verdict. A 304 is a success although its body is empty, a
    // 200 fails when the reply passed its size cap, and a 200 whose JSON says accepted is false
    // fails with the code from that JSON. Status 0 stands for no reply at all.
    const struct {
        const char* name;
        HttpGetResult reply;
        bool fails;
        const char* code;
    } cases[] = {
        {"ok", {200, "{}", "", "", false}, false, ""},
        {"not modified", {304, "", "", "", false}, false, ""},
        {"over the cap", {200, "", "", "", true}, true, "request_failed"},
        {"no reply", {0, "", "", "Connection refused", false}, true, "network_unavailable"},
        {"server error", {500, "oops", "", "", false}, true, "server_error"},
        {"refused 2xx", {200, R"({"accepted":false,"code":"login_required"})", "", "", false}, true,
         "login_required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With false as the second argument the verdict is only returned, which lets the
        // connection store be checked as untouched after every row.
        const auto quiet = controller.registerConnectionFailureIfNeeded(c.reply, false);
        EXPECT_EQ(quiet != nullptr, c.fails);
        EXPECT_FALSE(connection_.connectionIssue());  // not published
        // A reply that passed yields a null pointer, so there is no issue to classify below.
        if (!c.fails) continue;
        EXPECT_EQ(vornConnectionIssue(*quiet).code, c.code);
    }
    // Published: the issue is shown, naming the cap the reply passed.
    HttpGetResult overJsonCap{200, "", "", "", true};
    // The diagnostic takes its size from this field, so the cap has to be set for the text to say
    // 32 MiB.
    overJsonCap.capBytes = kMaxProjectServerJsonReplyBytes;
    const auto overCap = controller.registerConnectionFailureIfNeeded(overJsonCap, true);
    EXPECT_EQ(vornConnectionIssue(*overCap).diagnostic, "Project server reply exceeds 32 MiB");
    ASSERT_TRUE(connection_.connectionIssue());
    EXPECT_EQ(connection_.connectionIssue()->diagnostic, "Project server reply exceeds 32 MiB");
}

TEST_F(ConnectionControllerTest, AFailureIsLoggedShownAndReachesTheStartUpSheetOnlyBeforeAStage) {
    ProjectStore project = remoteProject();
    auto controller = controllerFor(project);
    controller.handleConnectionFailure(EditorError(EditorErrorCode::failed, "Invalid remote stage URL"),
                                       std::string("Refresh failed"));
    // The context given with the failure is put in front of the message in the status line; the
    // start-up sheet gets the message alone.
    EXPECT_EQ(status_.status(), "Refresh failed: " + connection_.connectionIssue()->message);
    EXPECT_EQ(connection_.initialProjectError(), connection_.connectionIssue()->message);
    EXPECT_EQ(log_.linesStartingWith("Vorn editor connection failure code=request_failed domain=TovelUsdEditor "
                                     "nativeCode=1 diagnostic=Invalid remote stage URL")
                  .size(),
              1u);
    // Once a stage is shown the sheet is left alone.
    StageInspection shown;
    // One root prim is enough for the stage to count as shown.
    shown.rootPrims.push_back(UsdPrimNode{});
    stage_.setStage(shown);
    controller.handleConnectionFailure(NetworkTransportError("reset"), std::nullopt);
    EXPECT_EQ(status_.status(), "Check your connection, then try again. No project data was changed.");
    // This is still the first failure's text. The status line has moved on to the network failure,
    // but the sheet has not.
    EXPECT_EQ(connection_.initialProjectError(), "Nothing was changed. Try again, or return to your projects.");
    // A local project never shows it.
    ProjectStore local{EditorConfiguration{}};
    // The fixture's store already holds a start-up error from above, so a new one is needed to
    // show that none is set. No sign-out happens here, so the controller gets an empty callback.
    ConnectionIssueStore fresh;
    ConnectionController localController({fresh, status_, local, identity_, transitions_, stage_}, editorLog_, {});
    localController.handleConnectionFailure(EditorError(EditorErrorCode::failed, "x"), std::nullopt);
    EXPECT_EQ(fresh.initialProjectError(), "");
}

TEST_F(ConnectionControllerTest, ASignOutOnlyForTheTokenItWasMeantFor) {
    ProjectStore project = remoteProject();
    auto controller = controllerFor(project);
    QSignalSpy signedOut(&connection_, &ConnectionIssueStore::signedOut);
    // A refusal can arrive for a request sent before the user signed in again. Its token no longer
    // matches the one held, so the newer session must survive.
    controller.requireVornSignIn(std::string("an-older-token"));
    EXPECT_EQ(signedOut.count(), 0);
    EXPECT_EQ(identity_.vornSessionToken(), "token-1");
    EXPECT_TRUE(forgotten_.empty());

    // Both are set beforehand so that the checks below can tell what a sign-out ends, the
    // workspace transition, from what it leaves alone.
    transitions_.beginSeamlessWorkspaceTransition("layer");
    transitions_.setPreserveViewportDuringTransition(true);
    controller.requireVornSignIn(std::string("token-1"));
    EXPECT_EQ(signedOut.count(), 1);
    // The stored token is forgotten by project server URL, and exactly once.
    EXPECT_EQ(forgotten_, std::vector<std::string>{"https://vorn.example"});
    EXPECT_EQ(identity_.vornSessionToken(), "");
    EXPECT_EQ(status_.status(), "Sign in to continue.");
    EXPECT_EQ(project.workspaceCatalogError(), "Sign in to load workspaces.");
    EXPECT_FALSE(transitions_.seamlessWorkspaceTransitionInFlight());
    EXPECT_TRUE(transitions_.preserveViewportDuringTransition());  // the viewport stays as it is
    EXPECT_EQ(connection_.connectionIssue()->code, "login_required");
    EXPECT_TRUE(connection_.initialProjectNeedsSignIn());
}

// A session that held no token sent none, so nothing stored was refused:
// what the store holds is a token this run could not read (a keyring that
// stayed locked) or one another program saved since, and it stays. The
// editor signs out all the same.
TEST_F(ConnectionControllerTest, ASignOutWithoutATokenDeletesNothingStored) {
    ProjectStore project = remoteProject();
    // A token of nothing but whitespace counts as no token, just like an empty one.
    for (const char* held : {"", " \n"}) {
        SCOPED_TRACE(held);
        UserIdentityStore identity{{"Ann", "ann", "#112233"}, {}, held};
        ConnectionIssueStore connection;
        ConnectionController controller({connection, status_, project, identity, transitions_, stage_}, editorLog_,
                                        [this](const std::string& server) { forgotten_.push_back(server); });
        QSignalSpy signedOut(&connection, &ConnectionIssueStore::signedOut);
        controller.requireVornSignIn(std::string(held));
        // Called with no token, the sign-out applies to whatever session is held. Together with
        // the call above that makes two signals, so signing out while already signed out is
        // announced again.
        controller.requireVornSignIn();
        EXPECT_TRUE(forgotten_.empty());
        EXPECT_EQ(signedOut.count(), 2);
        EXPECT_EQ(connection.connectionIssue()->code, "login_required");
        EXPECT_TRUE(connection.initialProjectNeedsSignIn());
        EXPECT_EQ(status_.status(), "Sign in to continue.");
    }
}

}  // namespace
}  // namespace tovel::editor
