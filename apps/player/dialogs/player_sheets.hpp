#pragma once

// Alerts and sheets of the player as Qt message boxes, window-modal on one
// hidden host widget and opened without a nested event loop: the frame loop
// keeps running and processes Qt events once per frame.

#include "apps/player/native/native_vorn_issue.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace tovel::runtime {

struct SheetButton {
    std::string label;
    std::function<void()> action;  // may be empty: the button only closes
};

struct SheetSpec {
    std::string identifier;        // the window's object name
    std::string message;           // headline
    std::string informative;       // explanation
    bool warning = false;
    std::vector<SheetButton> buttons;  // none: one default "OK" that only closes
};

// The actions an issue sheet can run (1 sign in, 2 retry, 3 request access,
// 4 choose project); the host binds them.
struct IssueActions {
    std::function<void()> sign_in;
    std::function<void()> retry;
    std::function<void()> request_access;
    std::function<void()> choose_project;
};

class PlayerSheets {
public:
    // Needs a QApplication.
    PlayerSheets();
    ~PlayerSheets();
    PlayerSheets(const PlayerSheets&) = delete;
    PlayerSheets& operator=(const PlayerSheets&) = delete;

    // Opens the sheet unless a dialog (a sheet or a picker) is attached to the
    // host: then drops it and returns false.
    bool show(SheetSpec spec);
    [[nodiscard]] bool has_sheet() const;
    // Closes an attached sheet with that identifier, running nothing.
    void close(const std::string& identifier);
    [[nodiscard]] QWidget* host() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The issue sheet: "vorn.connection.issue", warning style, the title (or
// "Vorn could not connect") and message (or "The connection was interrupted.
// Your project was not changed."), the primary button (when its action is not
// none) and the secondary one (when labelled), each running its own action.
[[nodiscard]] SheetSpec issue_sheet(const NativeVornIssue& issue, const IssueActions& actions);

}  // namespace tovel::runtime
