/*
 * Connects presentation flags in the view's state to the history popover, the account popover and
 * the account sheet. The two popovers each get a presenter bound to one flag, while followSheet()
 * does the same job for the sheet whenever viewStateChanged fires. Code that opens or closes
 * something writes the flag first and emits the signal after it. The restore overlay and the
 * viewport's restore request are set up here too.
 */
#include "apps/usd_editor/app/toolbar/window_popovers.hpp"

#include <QPointer>
#include <QToolButton>

#include "apps/usd_editor/app/account/account_popover.hpp"
#include "apps/usd_editor/app/account/edit_account_sheet.hpp"
#include "apps/usd_editor/app/history/history_preview_restore.hpp"
#include "apps/usd_editor/app/history/history_restore_progress_overlay.hpp"
#include "apps/usd_editor/app/history/workspace_revision_history_popover.hpp"
#include "apps/usd_editor/app/toolbar/context_titles.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/toolbar/symbols.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/popover_presenter.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"

namespace tovel::editor {

// The view is the QObject parent, so this object is destroyed together with it.
WindowPopovers::WindowPopovers(ContentView& view, GameViewPane* viewport, std::function<EditorDialogs&()> dialogs,
                               AccountServices account)
    : QObject(&view), view_(view), dialogs_(std::move(dialogs)), accountServices_(std::move(account)) {
    EditorModel& model = view_.model();
    const auto stateChanged = [this] { emit view_.viewStateChanged(); };

    historyButton_ = new QToolButton;
    historyButton_->setObjectName(QStringLiteral("workspaceHistoryButton"));
    setSymbol(*historyButton_, QStringLiteral("clock.arrow.circlepath"));
    historyButton_->setToolTip(QStringLiteral("Workspace History"));
    historyButton_->setText(QStringLiteral("History"));
    connect(historyButton_, &QToolButton::clicked, this, [this, stateChanged] {
        view_.mutableState().workspaceHistoryPopoverPresented = !view_.state().workspaceHistoryPopoverPresented;
        stateChanged();
    });
    view_.toolbar().setTrailingItem(EditorToolbar::TrailingItem::revisionHistory, historyButton_);
    // The builder runs for each opening, not here, so dialogs_() is first called and the workspace
    // name read at that time.
    history_ = new PopoverPresenter(view_, *historyButton_, &ContentViewState::workspaceHistoryPopoverPresented,
                                    [this, &model, stateChanged]() -> QWidget* {
                                        return new WorkspaceRevisionHistoryPopover(
                                            model, dialogs_(),
                                            workspaceDisplayName(model.currentWorkspace(), model.workspaces()),
                                            [this, stateChanged] {
                                                view_.mutableState().workspaceHistoryPopoverPresented = false;
                                                stateChanged();
                                            });
                                    });

    account_ = new PopoverPresenter(view_, view_.toolbar().profileButton(), &ContentViewState::accountPopoverPresented,
                                    [this, &model, stateChanged]() -> QWidget* {
                                        return new AccountPopover(model, accountServices_, view_.mutableState(),
                                                                  stateChanged);
                                    });
    connect(&view_, &ContentView::viewStateChanged, this, [this] { followSheet(); });

    overlay_ = new HistoryRestoreProgressOverlay(model, view_);
    // The viewport is optional; without one, no restore handler is registered.
    if (viewport != nullptr) {
        viewport->setHistoryRestoreRequested([this, &model, stateChanged] {
            requestHistoryPreviewRestore(model, dialogs_(), view_.mutableState(), stateChanged);
        });
    }
}

// Compares the flag with the sheet that exists and acts only when they differ, so the many
// unrelated state changes that lead here do nothing.
void WindowPopovers::followSheet() {
    const bool wanted = view_.state().editAccountSheetPresented;
    if (wanted && sheet_ == nullptr) {
        // Made fresh for every presentation, with the drafts as they are now.
        auto* sheet = new EditAccountSheet(view_.model(), accountServices_, view_.mutableState(),
                                           [this] { emit view_.viewStateChanged(); }, view_.window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet_ = sheet;
        // The sheet deletes itself on close, so the pointer has to be dropped when it finishes,
        // whoever closed it.
        connect(sheet, &QDialog::finished, this, [this] { sheet_ = nullptr; });
        // open() returns at once, so the signal that led here is not held up while the sheet is
        // shown.
        sheet->open();
    } else if (!wanted && sheet_ != nullptr) {
        // The pointer is cleared before closing because close() can lead back into this function
        // through a state change; the nested call then finds no sheet and does not close it twice.
        EditAccountSheet* sheet = std::exchange(sheet_, nullptr);
        sheet->close();
    }
}

}  // namespace tovel::editor
