// The workspace store: the presentation shows the current pair and is
// republished only on a change, never while a suppression is held; a
// suppression restores what it found, so suppressions nest.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/workspace_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/workspace_list.hpp"

namespace tovel::editor {
namespace {


TEST(WorkspaceStore, ChangesRepublishUnlessSuppressed) {
    qtTestApplication();
    WorkspaceStore store;
    QSignalSpy presented(&store.presentation(), &WorkspacePresentationState::snapshotChanged);
    QSignalSpy current(&store, &WorkspaceStore::currentWorkspaceChanged);
    store.setCurrentWorkspace("main");  // the initial name: announced, nothing to republish
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(presented.count(), 0);
    store.setWorkspaces(workspaceList({"main", "feature"}));
    store.setWorkspaces(workspaceList({"main", "feature"}));
    EXPECT_EQ(presented.count(), 1);
    {
        const auto suppressed = store.suppressPresentationUpdates();
        store.setCurrentWorkspace("feature");
        store.setWorkspaces(workspaceList({"main", "feature", "third"}));
        EXPECT_EQ(presented.count(), 1);
        EXPECT_EQ(store.presentation().snapshot().currentWorkspace, "main");
        // Republishing on purpose shows the pair even while suppressed.
        store.republish();
        EXPECT_EQ(presented.count(), 2);
    }
    EXPECT_EQ(store.presentation().snapshot().currentWorkspace, "feature");
    EXPECT_EQ(store.presentation().snapshot().workspaces.size(), 3u);
    store.setCurrentWorkspace("main");
    EXPECT_EQ(presented.count(), 3);
}

TEST(WorkspaceStore, SuppressionsNestAndRestore) {
    qtTestApplication();
    WorkspaceStore store;
    EXPECT_FALSE(store.presentationUpdatesSuppressed());
    {
        auto outer = store.suppressPresentationUpdates();
        {
            const auto inner = store.suppressPresentationUpdates();
            EXPECT_TRUE(store.presentationUpdatesSuppressed());
        }
        // The inner one found it held: it leaves it held.
        EXPECT_TRUE(store.presentationUpdatesSuppressed());
        {
            // A moved guard restores once, when its new owner goes.
            const auto moved = std::move(outer);
            EXPECT_TRUE(store.presentationUpdatesSuppressed());
        }
        EXPECT_FALSE(store.presentationUpdatesSuppressed());
    }
    EXPECT_FALSE(store.presentationUpdatesSuppressed());
}

}  // namespace
}  // namespace tovel::editor
