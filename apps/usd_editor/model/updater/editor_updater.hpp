#pragma once

// The editor's one software updater. No update feed is configured on this
// platform, so starting it only records the start; what matters is that it
// starts exactly once, from whichever comes first: the start-up delay after
// the window is shown, the window going away before that delay, or the first
// "Check for Updates...". GUI thread only.

#include <string>

namespace tovel::editor {

inline constexpr const char* kNoUpdateFeedStatus = "No update feed is configured.";

class EditorUpdater {
public:
    // Later calls do nothing.
    void startOnce();
    bool started() const { return started_; }
    // Starts the updater if needed, then checks: the status text to show.
    std::string checkForUpdates();

private:
    bool started_ = false;
};

}  // namespace tovel::editor
