#pragma once

// One run of the user's agent program: a private working folder made for the
// run (0700, under $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp, so no other user
// can plant instruction files where the agent looks), the agent started there
// in a process group of its own with standard input on /dev/null and the
// editor's environment without its session token, and a thread that reads
// its standard output through an AgentOutputScanner.
//
// The thread reports on itself: `progress` when the label changes or a
// receipt turns up while the leader still runs, then `ended` exactly once,
// after the leader has ended, the rest of its group has been stopped (SIGTERM,
// SIGKILL 5 s later while output stays open), the pipes are read to their
// end (output still open 1 s after that SIGKILL is held by a process that
// left the group, and is read no further), the leader is reaped and the
// folder is gone. Both are called on the run's thread; the owner hops to its
// own thread.
//
// The group is signalled only while the leader is unreaped, so a recycled
// process id is never signalled. Destroying the run stops the group (SIGTERM,
// 1 s, SIGKILL), reaps it and joins the thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/usd_editor/model/agent/agent_output_reading.hpp"
#include "apps/usd_editor/model/process/child_process.hpp"

namespace tovel::editor {

struct AgentRunProgress {
    std::string label;
    std::optional<std::string> receiptSummary;
};

struct AgentRunEnd {
    std::optional<std::string> receiptSummary;
    std::string output;  // the last characters of standard output
    std::string error;   // standard error (its last 64 KiB)
};

struct AgentRunEvents {
    std::function<void(const AgentRunProgress&)> progress;
    std::function<void(const AgentRunEnd&)> ended;
};

class LocalAgentRun {
public:
    // Makes the folder and starts `executable` with `arguments` (built by the
    // caller once it knows the folder). Throws std::system_error when the
    // folder cannot be made or the program cannot start; nothing is left
    // behind then.
    static std::unique_ptr<LocalAgentRun> start(
        const std::string& executable,
        const std::function<std::vector<std::string>(const std::string& workingFolder)>& arguments,
        VornAgentAuthoringScope scope, AgentRunEvents events);

    ~LocalAgentRun();
    LocalAgentRun(const LocalAgentRun&) = delete;
    LocalAgentRun& operator=(const LocalAgentRun&) = delete;

    // SIGTERM (SIGKILL) to the whole group while its leader is unreaped.
    void terminate();
    void kill();
    // The leader has not exited yet.
    [[nodiscard]] bool leaderRunning() const;
    [[nodiscard]] const std::filesystem::path& workingFolder() const { return folder_; }
    [[nodiscard]] pid_t pid() const { return child_->pid(); }

    // The folder agents run in: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
    static std::filesystem::path workingFolderParent();

private:
    LocalAgentRun() = default;
    void read(VornAgentAuthoringScope scope);

    std::filesystem::path folder_;
    std::unique_ptr<ChildProcess> child_;
    AgentRunEvents events_;
    std::thread thread_;
    // Wakes the reading after the leader ended (the group's SIGKILL, then
    // the end of waiting on output held outside the group) and at teardown.
    int timer_ = -1;
    std::atomic<bool> stopping_ = false;
    mutable std::mutex lock_;
    std::condition_variable finished_;
    bool leaderExited_ = false;
    bool done_ = false;
};

}  // namespace tovel::editor
