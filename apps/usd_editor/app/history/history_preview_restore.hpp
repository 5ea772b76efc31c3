#pragma once

// The window's restore of the revision being previewed: "Restore this
// revision?" with "Restore as New Revision" and "Keep Previewing" (which
// leaves the preview as it is and sends nothing); a failure is kept in the
// window state's `historyPreviewRestoreError` and shown in the alert "Vorn
// Could Not Restore This Revision" until acknowledged. On success the model
// itself leaves the preview.

#include <functional>

#include "apps/usd_editor/records/confirm_request.hpp"

namespace tovel::editor {

class EditorDialogs;
class EditorModel;
struct ContentViewState;

void requestHistoryPreviewRestore(EditorModel& model, EditorDialogs& dialogs, ContentViewState& state,
                                  std::function<void()> stateChanged);

// The confirmation both restores ask, with the given declining button.
ConfirmRequest restoreRevisionQuestion(const char* cancelLabel);
inline constexpr const char* kRestoreFailedTitle = "Vorn Could Not Restore This Revision";

}  // namespace tovel::editor
