#pragma once

// The long-running edit helper: `tovel_edit_client --stdio`, fed one command
// line per edit and answering each with one JSON reply line. The client owns
// the child and its pipes, starts it on demand, checks its live connection
// with a "ping" exchange, sends one command at a time under its lock and
// enriches failures with the helper's exit status and error output.
//
// Every child it starts is reaped: a stopped helper gets "quit" (graceful) or
// SIGTERM, then SIGKILL after the stop grace (kStopGrace unless the owner
// gives another), on a reaper thread the client joins when it goes.
// Destroying the client while a prewarm waits for "ping" stops the helper
// first, so teardown never hangs on a helper that does not answer.
//
// A reply line (the "ping" answer included) must be complete within the
// reply limit (60 s unless the owner gives another): a helper that stays
// silent fails the attempt with code 3 and is stopped hard, and a silent
// helper is never sent the command again. interrupt() lets the owner end a
// submit that another thread is blocked in, at once.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/usd_editor/model/process/child_process.hpp"

namespace tovel::editor {

struct EditClientLaunchSettings {
    std::string executable;
    std::string address;
    std::string author;
    std::string clientId;
    std::string scene;
    std::string workspace;
    std::string activeLayer;
    std::string authorizationToken;

    bool operator==(const EditClientLaunchSettings&) const = default;
};

// "--stdio", "--author", author, "--client-id", id, "--scene", scene,
// "--workspace", workspace ("main" when empty), ["--active-layer", layer],
// address.
std::vector<std::string> editClientArguments(const EditClientLaunchSettings& settings);

inline constexpr std::size_t kMaxEditReplyBytes = 1024 * 1024;
inline constexpr std::size_t kEnrichedStandardErrorCharacters = 600;
inline constexpr std::chrono::milliseconds kEditReplyLimit{60'000};

class PersistentEditClient {
public:
    using Log = std::function<void(const std::string&)>;

    explicit PersistentEditClient(EditClientLaunchSettings settings, Log log = {},
                                  std::chrono::milliseconds replyLimit = kEditReplyLimit,
                                  std::chrono::milliseconds stopGrace = kStopGrace);
    ~PersistentEditClient();
    PersistentEditClient(const PersistentEditClient&) = delete;
    PersistentEditClient& operator=(const PersistentEditClient&) = delete;

    const EditClientLaunchSettings& settings() const { return settings_; }

    // Starts the helper and its readiness exchange on a thread of the client;
    // returns at once. Errors are dropped: they surface on the first submit.
    void prewarm();
    // Waits for a prewarm started earlier (tests and teardown).
    void waitForPrewarm();

    // One command line (no line feed) in, one reply line out, or EditorError.
    std::string submit(const std::string& command, bool retryOnUnexpectedClosure);

    // Any thread: kills the running helper, so a submit blocked on it fails
    // now, and refuses to start another. For the owner's teardown.
    void interrupt();

    bool connectionReady();
    // The pid of the running helper, -1 when none (tests).
    long helperPid();

private:
    void ensureStartedLocked();
    void ensureConnectionReadyLocked();
    std::string readLineLocked();
    [[noreturn]] void throwEnrichedLocked(const std::exception& error);
    void stopLocked(bool graceful);
    void retire(std::unique_ptr<ChildProcess> child, bool graceful);

    const EditClientLaunchSettings settings_;
    Log log_;
    const std::chrono::milliseconds replyLimit_;
    const std::chrono::milliseconds stopGrace_;
    std::atomic<bool> interrupted_{false};
    std::timed_mutex lock_;
    std::unique_ptr<ChildProcess> process_;
    std::string outputBuffer_;
    bool connectionReady_ = false;
    std::string lastStandardError_;

    // Lets teardown reach a helper while another thread holds lock_.
    std::mutex interruptLock_;
    ChildProcess* interruptible_ = nullptr;
    // True while a prewarm waits for the helper's answer to "ping", the one
    // wait under lock_ that may not end by itself.
    bool prewarmAwaitingReady_ = false;

    std::mutex threadsLock_;
    std::thread prewarmThread_;
    std::vector<std::thread> reapers_;
};

}  // namespace tovel::editor
