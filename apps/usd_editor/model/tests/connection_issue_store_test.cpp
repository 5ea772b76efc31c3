// The connection issue store: which issues are shown, the start-up sheet's
// sign-in flag, and the sign-out's state and signal order.

#include <functional>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/model/stores/connection_issue_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

VornConnectionIssue issue(bool blocks, bool retryable, VornConnectionAction action) {
    VornConnectionIssue result;
    result.code = "c";
    result.blocksProject = blocks;
    result.retryable = retryable;
    result.primaryAction = action;
    return result;
}

TEST(ConnectionIssueStore, OnlyBlockingOrRetryableIssuesAreShown) {
    qtTestApplication();
    const struct {
        VornConnectionIssue issue;
        bool shown;
        bool asksSignIn;
    } cases[] = {
        {issue(false, false, VornConnectionAction::none), false, false},
        {issue(true, false, VornConnectionAction::chooseProject), true, false},
        {issue(false, true, VornConnectionAction::retry), true, false},
        {issue(false, false, VornConnectionAction::login), false, true},
    };
    for (const auto& c : cases) {
        ConnectionIssueStore store;
        QSignalSpy shown(&store, &ConnectionIssueStore::connectionIssueChanged);
        QSignalSpy initial(&store, &ConnectionIssueStore::initialProjectStateChanged);
        store.registerIssue(c.issue);
        store.registerIssue(c.issue);
        EXPECT_EQ(store.connectionIssue().has_value(), c.shown);
        EXPECT_EQ(shown.count(), c.shown ? 2 : 0);
        EXPECT_EQ(store.initialProjectNeedsSignIn(), c.asksSignIn);
        EXPECT_EQ(initial.count(), c.asksSignIn ? 1 : 0);  // only the first one changes the flag
    }
}

TEST(ConnectionIssueStore, StartUpStateAndSignOut) {
    qtTestApplication();
    ConnectionIssueStore store;
    store.setInitialProjectFailure(true, "Sign in to open Garden");
    EXPECT_TRUE(store.initialProjectNeedsSignIn());
    EXPECT_EQ(store.initialProjectError(), "Sign in to open Garden");
    store.markProjectResponsive();
    EXPECT_TRUE(store.initialProjectResponsive());
    EXPECT_FALSE(store.initialProjectNeedsSignIn());
    EXPECT_EQ(store.initialProjectError(), "");

    std::vector<std::string> order;
    QObject::connect(&store, &ConnectionIssueStore::initialProjectStateChanged, [&] { order.push_back("initial"); });
    QObject::connect(&store, &ConnectionIssueStore::connectionIssueChanged, [&] { order.push_back("issue"); });
    QObject::connect(&store, &ConnectionIssueStore::signedOut, [&] {
        order.push_back("signedOut");
        // Listeners of the sign-out see the session's end in full.
        EXPECT_TRUE(store.initialProjectNeedsSignIn());
        EXPECT_TRUE(store.connectionIssue());
    });
    store.requireSignIn(classifyConnectionIssue(401, std::string("login_required"), false, std::nullopt, ""));
    EXPECT_EQ(order, (std::vector<std::string>{"initial", "issue", "signedOut"}));
    EXPECT_FALSE(store.initialProjectResponsive());
    EXPECT_FALSE(store.initialProjectResolved());
    EXPECT_EQ(store.connectionIssue()->primaryAction, VornConnectionAction::login);

    QSignalSpy loading(&store, &ConnectionIssueStore::initialStageLoadInFlightChanged);
    store.setInitialStageLoadInFlight(false);
    EXPECT_EQ(loading.count(), 1);  // published: every assignment
}

// A hosted start-up settles once the project has answered with a stage and a
// project document has been applied, in either order, and once only; a
// sign-out unsettles it until both arrive again.
TEST(ConnectionIssueStore, StartUpSettlesOnAStageAndADocument) {
    qtTestApplication();
    for (const bool documentFirst : {false, true}) {
        ConnectionIssueStore store;
        QSignalSpy changed(&store, &ConnectionIssueStore::initialProjectStateChanged);
        store.setInitialProjectFailure(false, "Project refresh failed");
        if (documentFirst) store.markProjectDocumentApplied();
        else store.markProjectResponsive();
        EXPECT_FALSE(store.initialProjectResolved()) << documentFirst;
        if (documentFirst) store.markProjectResponsive();
        else store.markProjectDocumentApplied();
        EXPECT_TRUE(store.initialProjectResolved()) << documentFirst;
        EXPECT_EQ(store.initialProjectError(), "") << documentFirst;
        // The failure, then the step that settled (a document alone changes nothing shown).
        const int expected = documentFirst ? 2 : 3;
        EXPECT_EQ(changed.count(), expected) << documentFirst;
        store.markProjectDocumentApplied();
        EXPECT_EQ(changed.count(), expected) << documentFirst;  // settled already: no signal

        store.requireSignIn(classifyConnectionIssue(401, std::string("login_required"), false, std::nullopt, ""));
        EXPECT_FALSE(store.initialProjectResolved());
        store.markProjectResponsive();
        EXPECT_FALSE(store.initialProjectResolved());  // the document from before the sign-out does not count
        store.markProjectDocumentApplied();
        EXPECT_TRUE(store.initialProjectResolved());
    }
}

// The viewport may start before the start-up settles when the start named
// its whole scope (it reads the scene from the server by itself), or once
// the server's list completed the scope; not on a start that has to choose
// its project, nor while the start-up asks for sign-in or shows a failure.
TEST(ConnectionIssueStore, TheViewportMayStartOnceTheScopeIsNamed) {
    qtTestApplication();
    const auto loginRequired = [] {
        return classifyConnectionIssue(401, std::string("login_required"), false, std::nullopt, "");
    };
    const struct {
        const char* what;
        bool scopeNamed;
        std::function<void(ConnectionIssueStore&)> then;
        bool mayStart;
        bool settled;  // the start-up sheet gone
    } cases[] = {
        {"a start naming its scope", true, [](ConnectionIssueStore&) {}, true, false},
        {"a start choosing its project", false, [](ConnectionIssueStore&) {}, false, false},
        {"the list completed the scope", false, [](ConnectionIssueStore& s) { s.noteStartUpScopeNamed(); }, true,
         false},
        {"a named start that failed", true,
         [](ConnectionIssueStore& s) { s.setInitialProjectFailure(false, "Project refresh failed"); }, false, false},
        {"a named start asking for sign-in", true,
         [&](ConnectionIssueStore& s) { s.requireSignIn(loginRequired()); }, false, false},
        {"a choosing start that settled", false,
         [](ConnectionIssueStore& s) {
             s.markProjectResponsive();
             s.markProjectDocumentApplied();
         },
         true, true},
    };
    for (const auto& c : cases) {
        ConnectionIssueStore store;
        store.beginStartUp(false, c.scopeNamed);
        c.then(store);
        EXPECT_EQ(store.viewportMayStart(), c.mayStart) << c.what;
        // Starting the viewport early leaves the sheet up until the stage and the document are in.
        EXPECT_EQ(store.initialProjectResolved(), c.settled) << c.what;
    }
    // Naming the scope again changes nothing the viewport pane listens for.
    ConnectionIssueStore store;
    store.beginStartUp(false, false);
    QSignalSpy changed(&store, &ConnectionIssueStore::initialProjectStateChanged);
    store.noteStartUpScopeNamed();
    store.noteStartUpScopeNamed();
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace tovel::editor
