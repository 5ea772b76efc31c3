/*
 * Keeps the state of a history preview and of a workspace restore, announced through one shared
 * signal. A restore passes from beginRestore to markRestoreStageRefreshPending, then
 * noteStageRefreshApplied and finishRestoreAtViewportFrame; endLoadingAndRestore can end it at any
 * step.
 */
#include "apps/usd_editor/model/stores/history_preview_store.hpp"

namespace tovel::editor {

void HistoryPreviewStore::setPreview(std::optional<WorkspaceHistoryPreviewState> preview) {
    preview_ = std::move(preview);
    emit changed();
}

void HistoryPreviewStore::setLoading(bool value) {
    loading_ = value;
    emit changed();
}

void HistoryPreviewStore::beginRestore() {
    restoreInFlight_ = true;
    restoreStageRefreshPending_ = false;
    restoreAwaitingViewportFrame_ = false;
    emit changed();
}

void HistoryPreviewStore::markRestoreStageRefreshPending() {
    restoreInFlight_ = true;
    restoreStageRefreshPending_ = true;
    emit changed();
}

void HistoryPreviewStore::noteStageRefreshApplied() {
    // Collects both changes so that listeners get one signal, or none if nothing moved. Loading
    // ends only once a preview is set.
    bool any = false;
    if (loading_ && preview_) {
        loading_ = false;
        any = true;
    }
    if (restoreStageRefreshPending_) {
        restoreStageRefreshPending_ = false;
        restoreAwaitingViewportFrame_ = true;
        any = true;
    }
    if (any) emit changed();
}

bool HistoryPreviewStore::finishRestoreAtViewportFrame() {
    // False tells the caller that no restore was waiting for a frame, including one whose stage is
    // still pending.
    if (!restoreAwaitingViewportFrame_) return false;
    restoreAwaitingViewportFrame_ = false;
    restoreInFlight_ = false;
    emit changed();
    return true;
}

void HistoryPreviewStore::endLoadingAndRestore() {
    if (!loading_ && !restoreInFlight_ && !restoreStageRefreshPending_ && !restoreAwaitingViewportFrame_) return;
    loading_ = false;
    restoreInFlight_ = false;
    restoreStageRefreshPending_ = false;
    restoreAwaitingViewportFrame_ = false;
    emit changed();
}

}  // namespace tovel::editor
