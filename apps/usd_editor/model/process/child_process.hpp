#pragma once

// One child process with pipes, as every helper of the editor runs: started
// with posix_spawn and an explicit environment, its standard input and output
// on O_CLOEXEC pipes the owner reads and writes, its standard error drained by
// a thread of its own into a capture that keeps the last 64 KiB. Stopping is
// SIGTERM, then SIGKILL when the child is still there 1 s later, and the child
// is always reaped: an object never leaves a zombie or a running child behind.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovel::editor {

struct SpawnRequest {
    std::string program;
    std::vector<std::string> arguments;      // without argument 0 (the program)
    std::vector<std::string> environment;    // "NAME=value" entries, used as given
    bool pipeInput = true;                   // else standard input is /dev/null
    // Called on the standard-error thread with each non-empty piece of every
    // chunk read, split at line feeds. A chunk is split by itself: a line that
    // arrives in two reads comes as two pieces. The capture is kept as well.
    std::function<void(std::string_view piece)> standardErrorLine;
    // The child leads a process group of its own, so everything it starts
    // can be signalled together (signalGroup).
    bool newProcessGroup = false;
    // The child's working directory; empty keeps this process's.
    std::string workingDirectory;
    // Standard error goes to /dev/null (nothing is captured): for a child
    // that runs for as long as the editor and whose errors nobody reads.
    bool discardStandardError = false;
    // Standard output and error both go to this file (created or emptied);
    // nothing is piped or captured: for a child whose whole log is read
    // from the file, with no pipe to keep drained.
    std::string outputFile;
};

// This process's environment without TOVEL_AUTH_TOKEN, plus that variable set
// to `token` when the token is not empty: the editor's own token is never
// inherited, only handed on deliberately.
std::vector<std::string> childEnvironment(std::string_view token);

inline constexpr std::size_t kStandardErrorCapture = 64 * 1024;
inline constexpr std::chrono::milliseconds kStopGrace{1000};

class ChildProcess {
public:
    // Throws std::system_error with the spawn's errno when the program cannot
    // be started. Ignores SIGPIPE for the whole process (once): a write to a
    // helper that went away must fail, not end the editor.
    static std::unique_ptr<ChildProcess> spawn(const SpawnRequest& request);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Readable once the child has exited (-1 when the kernel has no pidfd):
    // a descriptor an event loop can watch for the exit.
    int pidFd() const { return pidFd_; }

    // Writes everything; false when the pipe is closed or broken.
    bool writeInput(std::string_view bytes);
    void closeInput();
    // Hands the standard-input pipe's write end to the caller, who closes it.
    int releaseInput() {
        const int fd = input_;
        input_ = -1;
        return fd;
    }
    // A blocking read of standard output: the count read, 0 at end of output
    // (also after closeOutput), -1 on an error.
    long readOutput(char* buffer, std::size_t capacity);
    // The same, but gives up with kReadInterrupted once `wake` is readable.
    static constexpr long kReadInterrupted = -2;
    long readOutputUnless(int wake, char* buffer, std::size_t capacity);
    void closeOutput();

    bool running();
    // The exit status once the child is reaped (128 + signal when killed).
    std::optional<int> exitStatus();
    // The signal that ended the child once it is reaped; none when it exited
    // by itself (an exit code of 137 is not a SIGKILL).
    std::optional<int> terminatingSignal();
    // Waits up to `timeout` for the child to exit, reaping it; true when it has.
    bool waitForExit(std::chrono::milliseconds timeout);
    void signal(int number);
    // Signals the child's whole process group (spawned with newProcessGroup).
    // Only while the leader is unreaped: until then its group id cannot name
    // another group.
    void signalGroup(int number);
    // SIGTERM, up to kStopGrace for the child to go, SIGKILL, reap. Returns
    // the exit status.
    int stop();
    // Waits for the child to exit, however long it takes, and reaps it.
    int wait();

    // What the child wrote to standard error, the last 64 KiB of it.
    std::string standardError() const;
    // Waits until standard error reaches its end (every writer closed it),
    // then returns the capture.
    std::string drainedStandardError();

private:
    ChildProcess() = default;
    void drainStandardError();
    bool reap(bool block);

    pid_t pid_ = -1;
    int pidFd_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errorRead_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread drain_;
    mutable std::mutex stateLock_;  // guards the reaped status and the capture
    std::optional<int> status_;
    std::optional<int> signal_;  // under stateLock_, set with status_
    std::string capture_;
    std::function<void(std::string_view)> standardErrorLine_;
};

}  // namespace tovel::editor
