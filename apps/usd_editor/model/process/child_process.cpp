/*
 * Starts a helper program with posix_spawn and owns its pipes, its standard-error thread and its
 * exit status. spawn() sets every field before it starts the drain thread, which fills the capture
 * until standard error ends or the destructor writes to the wake pipe. Exit queries, waits and
 * stop() go through reap(), which stores the status once under stateLock_; signals are sent only
 * while no status is stored. The destructor kills a child that is still running, reaps it, joins
 * the thread and only then closes the descriptors that thread polls.
 */
#include "apps/usd_editor/model/process/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace tovel::editor {
namespace {

// Resets the caller's variable, so a second call does nothing and cannot close a number the system
// has since given to another file.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    // The shell's convention: a child ended by SIGKILL (9) gives 137. An exit code of 137 gives
    // the same number, which is why reap() stores the signal separately.
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Closes whatever ends it still holds, so an exception halfway through spawn() leaks no
// descriptor. An end handed to the child object is swapped for -1 first.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        closeFd(read);
        closeFd(write);
    }
};

void makePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    pipe.read = fds[0];
    pipe.write = fds[1];
}

}  // namespace

std::vector<std::string> childEnvironment(std::string_view token) {
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The prefix is 17 characters including '=', so a longer name that merely starts with
        // TOVEL_AUTH_TOKEN is kept.
        if (text.substr(0, 17) == "TOVEL_AUTH_TOKEN=") continue;
        environment.emplace_back(text);
    }
    if (!token.empty()) environment.push_back("TOVEL_AUTH_TOKEN=" + std::string(token));
    return environment;
}

std::unique_ptr<ChildProcess> ChildProcess::spawn(const SpawnRequest& request) {
    ignoreBrokenPipes();
    Pipe input, output, error, wake;
    if (request.pipeInput) makePipe(input);
    makePipe(output);
    makePipe(error);
    makePipe(wake);

    // File actions run in the child in the order they are added. The output file is opened before
    // the directory changes, so a relative path to it is resolved against this process's
    // directory, while a relative program path is resolved after the change.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (request.pipeInput) {
        // The copy on descriptor 0 does not carry close-on-exec, so it survives the exec while the
        // original pipe end does not.
        posix_spawn_file_actions_adddup2(&actions, input.read, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (!request.outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, request.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Duplicates the file just opened instead of opening it twice: both streams share one
        // offset and do not overwrite each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, output.write, 1);
        if (request.discardStandardError) {
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, error.write, 2);
        }
    }
    // Only 0 to 2 reach the child: a descriptor some library opened without
    // close-on-exec (a socket, a device) is closed here too.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!request.workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory.c_str());
    }

    // The child starts with default signal handling, whatever the editor set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so without this the SIG_IGN from
    // ignoreBrokenPipes() would reach the child.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    // The mask is inherited too; a signal blocked in the spawning thread, such as SIGTERM, would
    // otherwise stay pending in the child.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (request.newProcessGroup) {
        // Group 0 means the child's own pid becomes the group id, which is what signalGroup()
        // relies on when it negates pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    // These arrays point into the request's strings, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : request.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (failed != 0) throw std::system_error(failed, std::generic_category(), "could not start " + request.program);

    std::unique_ptr<ChildProcess> child(new ChildProcess());
    child->pid_ = pid;
    child->pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Each swap leaves -1 in the Pipe, whose destructor then closes only the ends meant for the
    // child. This process must not keep output.write or error.write open, or the reads would never
    // see the end.
    std::swap(child->input_, input.write);
    std::swap(child->output_, output.read);
    std::swap(child->errorRead_, error.read);
    std::swap(child->wakeRead_, wake.read);
    std::swap(child->wakeWrite_, wake.write);
    child->standardErrorLine_ = request.standardErrorLine;
    // Started last, as the thread reads the descriptors and the callback without a lock. It holds
    // a raw pointer, which the join in the destructor keeps valid.
    child->drain_ = std::thread([raw = child.get()] { raw->drainStandardError(); });
    return child;
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (running()) {
        signal(SIGKILL);
    }
    reap(true);
    // Something the child started may still hold standard error open after the child is gone, so
    // the end of the pipe cannot be relied on; the byte ends the drain thread regardless.
    if (wakeWrite_ >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    }
    if (drain_.joinable()) drain_.join();
    closeFd(output_);
    closeFd(errorRead_);
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
    closeFd(pidFd_);
}

void ChildProcess::drainStandardError() {
    char chunk[4096];
    for (;;) {
        pollfd fds[2] = {{errorRead_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is checked first, so pending error output does not delay destruction.
        if (fds[1].revents != 0) return;
        // Any event counts, including a hang-up, which read() then reports as 0. That also ends
        // the thread early when standard error was sent elsewhere and the pipe has no writer.
        if (fds[0].revents == 0) continue;
        const ssize_t count = ::read(errorRead_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        {
            const std::lock_guard lock(stateLock_);
            capture_.append(chunk, static_cast<std::size_t>(count));
            // Keeps the newest bytes: 65000 held plus a chunk of 4096 makes 69096, so the first
            // 3560 go and 65536 remain.
            if (capture_.size() > kStandardErrorCapture) capture_.erase(0, capture_.size() - kStandardErrorCapture);
        }
        // Called outside the lock, so the callback may call standardError(). The chunk "a\n\nb"
        // yields the pieces "a" and "b".
        if (standardErrorLine_) {
            std::string_view rest(chunk, static_cast<std::size_t>(count));
            while (!rest.empty()) {
                const auto end = rest.find('\n');
                const std::string_view piece = rest.substr(0, end);
                if (!piece.empty()) standardErrorLine_(piece);
                if (end == std::string_view::npos) break;
                rest.remove_prefix(end + 1);
            }
        }
    }
}

bool ChildProcess::writeInput(std::string_view bytes) {
    // A pipe may take only part of the bytes, so the loop goes on with the rest. Writing nothing
    // succeeds even after closeInput().
    while (!bytes.empty()) {
        if (input_ < 0) return false;
        const ssize_t count = ::write(input_, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

void ChildProcess::closeInput() { closeFd(input_); }

long ChildProcess::readOutput(char* buffer, std::size_t capacity) {
    for (;;) {
        if (output_ < 0) return 0;
        const ssize_t count = ::read(output_, buffer, capacity);
        if (count < 0 && errno == EINTR) continue;
        return static_cast<long>(count);
    }
}

long ChildProcess::readOutputUnless(int wake, char* buffer, std::size_t capacity) {
    if (wake < 0) return readOutput(buffer, capacity);
    for (;;) {
        if (output_ < 0) return 0;
        pollfd fds[2] = {{output_, POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // The wake descriptor wins over waiting output and is not read here, so it stays readable
        // for the next call until its owner drains it.
        if (fds[1].revents != 0) return kReadInterrupted;
        if (fds[0].revents != 0) return readOutput(buffer, capacity);
    }
}

void ChildProcess::closeOutput() { closeFd(output_); }

bool ChildProcess::reap(bool block) {
    {
        const std::lock_guard lock(stateLock_);
        if (status_) return true;
    }
    int waitStatus = 0;
    pid_t result;
    do {
        // The lock is not held here. The drain thread needs it to store what it reads; were it
        // kept waiting, a child blocked on a full error pipe could never exit.
        result = ::waitpid(pid_, &waitStatus, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result != pid_) return false;
    const std::lock_guard lock(stateLock_);
    status_ = statusOf(waitStatus);
    if (WIFSIGNALED(waitStatus)) signal_ = WTERMSIG(waitStatus);
    return true;
}

bool ChildProcess::running() { return !reap(false); }

std::optional<int> ChildProcess::exitStatus() {
    reap(false);
    const std::lock_guard lock(stateLock_);
    return status_;
}

std::optional<int> ChildProcess::terminatingSignal() {
    reap(false);
    const std::lock_guard lock(stateLock_);
    return signal_;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (reap(false)) return true;
    if (pidFd_ >= 0) {
        // The pid descriptor becomes readable when the child exits: an event
        // to wait on, not a polling loop.
        pollfd fd{pidFd_, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Recomputed on each turn, so an interrupted poll does not restart the timeout: after
            // 300 of 1000 ms, 700 are left.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (ready > 0) break;
            if (ready == 0) return reap(false);
            if (errno != EINTR) break;
        }
        return reap(true);
    }
    return reap(false);
}

void ChildProcess::signal(int number) {
    const std::lock_guard lock(stateLock_);
    // Only a child not yet reaped: a reaped pid may belong to someone else now.
    if (!status_) ::kill(pid_, number);
}

void ChildProcess::signalGroup(int number) {
    const std::lock_guard lock(stateLock_);
    if (!status_) ::kill(-pid_, number);
}

int ChildProcess::stop() {
    if (running()) {
        signal(SIGTERM);
        if (!waitForExit(kStopGrace)) {
            signal(SIGKILL);
            reap(true);
        }
    }
    // Returns at once when the status is already stored, so stopping a child that has exited just
    // yields its status.
    reap(true);
    const std::lock_guard lock(stateLock_);
    return status_.value_or(-1);
}

int ChildProcess::wait() {
    reap(true);
    const std::lock_guard lock(stateLock_);
    return status_.value_or(-1);
}

std::string ChildProcess::drainedStandardError() {
    // Must not be called from the standardErrorLine callback, which runs on the very thread being
    // joined. A repeated call finds nothing to join and returns the same capture.
    if (drain_.joinable()) drain_.join();
    return standardError();
}

std::string ChildProcess::standardError() const {
    const std::lock_guard lock(stateLock_);
    return capture_;
}

}  // namespace tovel::editor
