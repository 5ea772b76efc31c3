#pragma once

// The editor's software updater. No update feed is configured on this
// platform: starting only records that it started, and a check reports that
// in the status line. The application owns the one instance for its life;
// the window's delayed start and the menu's check both go through startOnce,
// so whichever comes first starts it and the other does nothing.

#include <string_view>

namespace tovel::editor {

class StatusLineStore;

inline constexpr std::string_view kNoUpdateFeedStatus = "No update feed is configured.";

class VornUpdater {
public:
    bool started() const { return started_; }
    int startCount() const { return startCount_; }
    void startOnce();
    // "Check for Updates...": starts the updater first if it has not started.
    void checkForUpdates(StatusLineStore& status);

private:
    bool started_ = false;
    int startCount_ = 0;
};

}  // namespace tovel::editor
