// The history preview store: a restore's two waits (its stage refresh, then
// the viewport's frame), a preview's loading ending with a refresh, and
// resets that signal only when they change something.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

TEST(HistoryPreviewStore, ARestoreWaitsForItsRefreshThenForAFrame) {
    qtTestApplication();
    HistoryPreviewStore store;
    QSignalSpy changed(&store, &HistoryPreviewStore::changed);
    EXPECT_FALSE(store.finishRestoreAtViewportFrame());  // no restore: a frame ends nothing
    store.noteStageRefreshApplied();
    EXPECT_EQ(changed.count(), 0);

    store.markRestoreStageRefreshPending();
    EXPECT_TRUE(store.restoreInFlight());
    EXPECT_FALSE(store.finishRestoreAtViewportFrame());  // a frame before the refresh does not end it
    store.noteStageRefreshApplied();
    EXPECT_FALSE(store.restoreStageRefreshPending());
    EXPECT_TRUE(store.restoreAwaitingViewportFrame());
    EXPECT_TRUE(store.restoreInFlight());
    EXPECT_TRUE(store.finishRestoreAtViewportFrame());
    EXPECT_FALSE(store.restoreInFlight());
    EXPECT_FALSE(store.finishRestoreAtViewportFrame());
    EXPECT_EQ(changed.count(), 3);
}

TEST(HistoryPreviewStore, APreviewsLoadingEndsWithARefreshAndResetsAreQuietWhenIdle) {
    qtTestApplication();
    HistoryPreviewStore store;
    QSignalSpy changed(&store, &HistoryPreviewStore::changed);
    store.setLoading(true);
    store.noteStageRefreshApplied();  // loading without a preview shown: it stays
    EXPECT_TRUE(store.loading());
    store.setPreview(WorkspaceHistoryPreviewState{});
    store.noteStageRefreshApplied();
    EXPECT_FALSE(store.loading());
    EXPECT_TRUE(store.preview());
    EXPECT_EQ(changed.count(), 3);
    store.endLoadingAndRestore();
    EXPECT_EQ(changed.count(), 3);
    store.markRestoreStageRefreshPending();
    store.setLoading(true);
    store.endLoadingAndRestore();
    EXPECT_EQ(changed.count(), 6);
    EXPECT_FALSE(store.loading());
    EXPECT_FALSE(store.restoreInFlight());
    EXPECT_FALSE(store.restoreStageRefreshPending());
    EXPECT_TRUE(store.preview());  // the preview itself stays
}

}  // namespace
}  // namespace tovel::editor
