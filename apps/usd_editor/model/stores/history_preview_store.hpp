#pragma once

// The workspace history: the read-only preview of an earlier revision and
// its loading state, and a restore in progress. A restore runs in two waits:
// first for its stage refresh (after the server restored the revision),
// then for the viewport's next frame, which ends it. GUI thread only; every
// method that changes a field signals changed once.

#include <optional>

#include <QObject>

#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

// What every write refused while a preview is shown says.
inline constexpr char kHistoryPreviewReadOnly[] = "History preview is read-only";

class HistoryPreviewStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<WorkspaceHistoryPreviewState>& preview() const { return preview_; }
    bool loading() const { return loading_; }
    bool restoreInFlight() const { return restoreInFlight_; }
    bool restoreStageRefreshPending() const { return restoreStageRefreshPending_; }
    bool restoreAwaitingViewportFrame() const { return restoreAwaitingViewportFrame_; }

    // Signal on every assignment.
    void setPreview(std::optional<WorkspaceHistoryPreviewState> preview);
    void setLoading(bool value);

    // A restore request goes out: in flight, neither wait begun.
    void beginRestore();
    // The restore's server step came back: its stage refresh is due.
    void markRestoreStageRefreshPending();
    // A stage refresh was applied: with a preview shown its loading ends; a
    // restore that waited for the refresh now waits for the viewport's frame.
    void noteStageRefreshApplied();
    // The viewport shows a frame: a restore waiting for it ends. Whether one did.
    bool finishRestoreAtViewportFrame();
    // Loading and every restore flag end (the preview itself stays).
    void endLoadingAndRestore();

signals:
    void changed();

private:
    std::optional<WorkspaceHistoryPreviewState> preview_;
    bool loading_ = false;
    bool restoreInFlight_ = false;
    bool restoreStageRefreshPending_ = false;
    bool restoreAwaitingViewportFrame_ = false;
};

}  // namespace tovel::editor
