#include "apps/usd_editor/app/history/history_preview_restore.hpp"

#include <memory>

#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/window/content_view_state.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/workspace/workspace_history_controller.hpp"

namespace tovel::editor {

ConfirmRequest restoreRevisionQuestion(const char* cancelLabel) {
    ConfirmRequest request;
    request.message = "Restore this revision?";
    request.informative =
        "Vorn will create a new revision from this state. The current state and later history will remain available.";
    request.confirmLabel = "Restore as New Revision";
    request.cancelLabel = cancelLabel;
    return request;
}

void requestHistoryPreviewRestore(EditorModel& model, EditorDialogs& dialogs, ContentViewState& state,
                                  std::function<void()> stateChanged) {
    const std::optional<WorkspaceHistoryPreviewState> pending = model.workspaceHistoryPreview();
    if (!pending) return;
    if (!dialogs.confirm(restoreRevisionQuestion("Keep Previewing"))) return;
    model.workspaceHistory().restoreWorkspaceRevision(
        pending->item, pending->scope,
        [&dialogs, &state, stateChanged = std::move(stateChanged)](std::optional<WorkspaceHistoryError> error) {
            if (!error) return;
            state.historyPreviewRestoreError = error->message;
            if (stateChanged) stateChanged();
            dialogs.alert(kRestoreFailedTitle, error->message);
            state.historyPreviewRestoreError.clear();
            if (stateChanged) stateChanged();
        });
}

}  // namespace tovel::editor
