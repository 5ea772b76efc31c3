#pragma once

// The toolbar's history and profile popovers, the profile sheet, and the
// restore progress overlay over the window's content, each following its
// flag of the window's state (the overlay the model's restore). The history
// button is always enabled; its popover is titled with the current
// workspace's display name at the moment it opens. The banner's "Restore"
// asks the window's confirmation. Questions go through the window's dialogs.

#include <functional>

#include <QObject>

#include "apps/usd_editor/app/account/account_services.hpp"

class QToolButton;

namespace tovel::editor {

class ContentView;
class EditAccountSheet;
class EditorDialogs;
class GameViewPane;
class HistoryRestoreProgressOverlay;
class PopoverPresenter;

class WindowPopovers : public QObject {
    Q_OBJECT
public:
    WindowPopovers(ContentView& view, GameViewPane* viewport, std::function<EditorDialogs&()> dialogs,
                   AccountServices account);

    QToolButton& historyButton() const { return *historyButton_; }
    PopoverPresenter& historyPresenter() const { return *history_; }
    PopoverPresenter& accountPresenter() const { return *account_; }
    // The sheet while it is shown.
    EditAccountSheet* accountSheet() const { return sheet_; }
    HistoryRestoreProgressOverlay& restoreOverlay() const { return *overlay_; }

private:
    void followSheet();

    ContentView& view_;
    std::function<EditorDialogs&()> dialogs_;
    AccountServices accountServices_;
    QToolButton* historyButton_;
    PopoverPresenter* history_;
    PopoverPresenter* account_;
    HistoryRestoreProgressOverlay* overlay_;
    EditAccountSheet* sheet_ = nullptr;
};

}  // namespace tovel::editor
