#include "apps/usd_editor/model/agent/local_agent_run.hpp"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

#include "apps/usd_editor/model/settings/editor_configuration.hpp"

namespace tovel::editor {
namespace {

constexpr std::chrono::seconds kGroupKillDelay{5};
constexpr std::chrono::seconds kTeardownGrace{1};
// After the group's SIGKILL its members' last writes are in the pipe at
// once; output still open a second later is held by a process that left the
// group (setsid), which no signal of ours reaches: the run stops reading.
constexpr std::chrono::seconds kOutsideHolderGrace{1};

bool usableFolder(const char* value) {
    if (value == nullptr || value[0] != '/') return false;
    std::error_code error;
    return std::filesystem::is_directory(value, error);
}

// Makes `timer` readable once `delay` has passed (at once for zero), and
// not before: arming it again clears an expiry not yet read.
void arm(int timer, std::chrono::nanoseconds delay) {
    itimerspec when{};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay);
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>((delay - seconds).count());
    // A zero value would disarm the timer.
    if (delay.count() == 0) when.it_value.tv_nsec = 1;
    ::timerfd_settime(timer, 0, &when, nullptr);
}

}  // namespace

std::filesystem::path LocalAgentRun::workingFolderParent() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const std::optional<std::string> value = environmentValue(name);
        if (value && usableFolder(value->c_str())) return *value;
    }
    return "/tmp";
}

std::unique_ptr<LocalAgentRun> LocalAgentRun::start(
    const std::string& executable,
    const std::function<std::vector<std::string>(const std::string& workingFolder)>& arguments,
    VornAgentAuthoringScope scope, AgentRunEvents events) {
    std::string pattern = (workingFolderParent() / "vorn-agent-XXXXXX").string();
    // mkdtemp makes the folder 0700 and fails rather than reuse one.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "could not make the agent's working folder");
    }
    std::unique_ptr<LocalAgentRun> run(new LocalAgentRun());
    run->folder_ = pattern;
    run->events_ = std::move(events);
    // -1 when the kernel gives no timer: the reading then waits for the end
    // of output alone.
    run->timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    SpawnRequest request;
    request.program = executable;
    request.arguments = arguments(pattern);
    // The session token never reaches an agent.
    request.environment = childEnvironment("");
    request.pipeInput = false;
    request.newProcessGroup = true;
    request.workingDirectory = pattern;
    try {
        run->child_ = ChildProcess::spawn(request);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(run->folder_, ignored);
        if (run->timer_ >= 0) ::close(run->timer_);
        run->timer_ = -1;
        throw;
    }
    run->thread_ = std::thread([raw = run.get(), scope = std::move(scope)]() mutable { raw->read(std::move(scope)); });
    return run;
}

LocalAgentRun::~LocalAgentRun() {
    if (thread_.joinable()) {
        terminate();
        bool finished;
        {
            std::unique_lock lock(lock_);
            finished = finished_.wait_for(lock, kTeardownGrace, [this] { return done_; });
        }
        if (!finished) {
            // The reading may wait on output that a process outside the group
            // holds open: it stops at its next wake, which these give it.
            stopping_ = true;
            kill();
            if (timer_ >= 0) arm(timer_, std::chrono::nanoseconds(0));
        }
        thread_.join();
    }
    if (timer_ >= 0) ::close(timer_);
    child_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void LocalAgentRun::terminate() { child_->signalGroup(SIGTERM); }

void LocalAgentRun::kill() { child_->signalGroup(SIGKILL); }

bool LocalAgentRun::leaderRunning() const {
    const std::lock_guard lock(lock_);
    return !leaderExited_;
}

void LocalAgentRun::read(VornAgentAuthoringScope scope) {
    AgentOutputScanner scanner(std::move(scope));
    std::string reportedLabel;
    bool receiptReported = false;
    bool leaderExited = false;
    bool groupKilled = false;
    const auto noteLeaderExit = [&] {
        leaderExited = true;
        const std::lock_guard lock(lock_);
        leaderExited_ = true;
    };
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // Before the leader ends its pid descriptor interrupts the reading;
        // after, the timer that escalates to SIGKILL does.
        const int wake = leaderExited ? timer_ : child_->pidFd();
        const long count = child_->readOutputUnless(wake, buffer.data(), buffer.size());
        if (count == ChildProcess::kReadInterrupted) {
            if (stopping_) break;
            if (!leaderExited) {
                noteLeaderExit();
                // The leader is a zombie, unreaped: the group id is still ours.
                child_->signalGroup(SIGTERM);
                if (timer_ >= 0) arm(timer_, kGroupKillDelay);
            } else if (!groupKilled) {
                groupKilled = true;
                child_->signalGroup(SIGKILL);
                arm(timer_, kOutsideHolderGrace);
            } else {
                break;
            }
            continue;
        }
        if (count <= 0) break;
        scanner.append(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
        if (leaderExited || !events_.progress) continue;
        std::optional<std::string> receipt = receiptReported ? std::nullopt : scanner.receiptSummary();
        std::string label = scanner.progressLabel();
        if (!receipt && label == reportedLabel) continue;
        receiptReported = receiptReported || receipt.has_value();
        reportedLabel = label;
        events_.progress(AgentRunProgress{std::move(label), std::move(receipt)});
    }
    scanner.finish();
    if (!leaderExited && child_->pidFd() >= 0) {
        // An agent that closed its output still runs until it ends or is stopped.
        pollfd exit{child_->pidFd(), POLLIN, 0};
        while (::poll(&exit, 1, -1) < 0 && errno == EINTR) {
        }
    }
    // Output is closed, by the leader and by everyone it started; what is
    // left of the group holds nothing the run reads and is stopped outright.
    child_->signalGroup(SIGKILL);
    child_->wait();
    noteLeaderExit();
    AgentRunEnd end{scanner.receiptSummary(), scanner.recentOutput(), child_->standardError()};
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    if (events_.ended) events_.ended(end);
    {
        const std::lock_guard lock(lock_);
        done_ = true;
    }
    finished_.notify_all();
}

}  // namespace tovel::editor
