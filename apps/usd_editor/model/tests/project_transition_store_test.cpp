// The transition store: what a finished refresh, a failure and a sign-out
// each end, and the active layer kept across a seamless switch.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

#include "apps/usd_editor/model/stores/project_loading_message.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

// Each row starts from the same busy state and applies one ending. The setup makes three calls and
// the ending one, and four signals are expected in all, so an ending that clears several fields at
// once still announces itself once.
TEST(ProjectTransitionStore, EachEndingEndsItsOwnPart) {
    qtTestApplication();
    const struct {
        const char* name;
        std::function<void(ProjectTransitionStore&)> end;
        // True for sign-out alone: it leaves the preserve-viewport flag as it was set, while the
        // other two endings reset it.
        bool keepsViewport;
    } cases[] = {
        {"refresh applied", [](ProjectTransitionStore& store) { store.finishStageRefresh(); }, false},
        {"failure", [](ProjectTransitionStore& store) { store.end(); }, false},
        {"sign-out", [](ProjectTransitionStore& store) { store.endForSignOut(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectTransitionStore store;
        QSignalSpy changed(&store, &ProjectTransitionStore::transitionStateChanged);
        store.setStageRefreshInFlight(true);
        // Set to true first, so that a false after the ending can only come from the ending
        // itself.
        store.setPreserveViewportDuringTransition(true);
        store.beginSeamlessWorkspaceTransition("layer.usda");
        EXPECT_EQ(store.retainedWorkspaceActiveLayerIdentifier(), std::optional<std::string>("layer.usda"));
        c.end(store);
        EXPECT_EQ(changed.count(), 4);
        EXPECT_FALSE(store.seamlessWorkspaceTransitionInFlight());
        EXPECT_FALSE(store.stageRefreshInFlight());
        EXPECT_FALSE(store.retainedWorkspaceActiveLayerIdentifier());
        EXPECT_EQ(store.preserveViewportDuringTransition(), c.keepsViewport);
        // No connection was begun here, so this and the empty message check that an ending does
        // not start one.
        EXPECT_FALSE(store.projectConnectionInFlight());
        EXPECT_EQ(store.projectTransitionMessage(), "");
    }
}

TEST(ProjectTransitionStore, AnEmptyActiveLayerIsStillKept) {
    qtTestApplication();
    ProjectTransitionStore store;
    // The retained layer is an optional: it must come back holding an empty string, which differs
    // from the unset optional an ending leaves behind.
    store.beginSeamlessWorkspaceTransition("");
    // "No layer" is a value to restore, not the absence of one.
    EXPECT_EQ(store.retainedWorkspaceActiveLayerIdentifier(), std::optional<std::string>(""));
}

// The rows fix the order of precedence. The first has all three flags set and yields an empty
// text; the fourth shows that a connection message is ignored once connecting is false.
TEST(ProjectLoadingMessage, TheSeamlessSwitchThenTheConnectionThenTheStage) {
    const struct {
        bool seamless;
        bool connecting;
        const char* connectionMessage;
        bool refreshing;
        const char* expected;
    } cases[] = {
        {true, true, "Switching to Garden", true, ""},
        {false, true, "Switching to Garden", true, "Switching to Garden"},
        {false, true, "", true, "Opening Project"},
        {false, false, "Switching to Garden", true, "Loading stage"},
        {false, false, "", false, "Loading Project"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(projectLoadingMessage(c.seamless, c.connecting, c.connectionMessage, c.refreshing), c.expected)
            << c.seamless << c.connecting << c.connectionMessage << c.refreshing;
    }
    qtTestApplication();
    ProjectTransitionStore store;
    // The overload taking the store reads the same flags. The refresh is still in flight when the
    // seamless switch begins, yet the text turns empty, because the switch outranks it.
    store.setStageRefreshInFlight(true);
    EXPECT_EQ(projectLoadingMessage(store), "Loading stage");
    store.beginSeamlessWorkspaceTransition("layer.usda");
    EXPECT_EQ(projectLoadingMessage(store), "");
}

}  // namespace
}  // namespace tovel::editor
