#include "apps/usd_editor/model/agent/local_agent_run.hpp"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace tovel::editor {
namespace {

constexpr std::chrono::seconds kGroupKillDelay{5};
constexpr std::chrono::seconds kTeardownGrace{1};

bool usableFolder(const char* value) {
    if (value == nullptr || value[0] != '/') return false;
    std::error_code error;
    return std::filesystem::is_directory(value, error);
}

// Readable once `delay` has passed; -1 when the kernel gives no timer, and
// the reading then waits for the end of output alone.
int armedTimer(std::chrono::seconds delay) {
    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (timer < 0) return -1;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(delay.count());
    if (::timerfd_settime(timer, 0, &when, nullptr) != 0) {
        ::close(timer);
        return -1;
    }
    return timer;
}

}  // namespace

std::filesystem::path LocalAgentRun::workingFolderParent() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = ::getenv(name);
        if (usableFolder(value)) return value;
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
        if (!finished) kill();
        thread_.join();
    }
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
    int timer = -1;
    const auto noteLeaderExit = [&] {
        leaderExited = true;
        const std::lock_guard lock(lock_);
        leaderExited_ = true;
    };
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // Before the leader ends its pid descriptor interrupts the reading;
        // after, the timer that escalates to SIGKILL does.
        const int wake = leaderExited ? timer : child_->pidFd();
        const long count = child_->readOutputUnless(wake, buffer.data(), buffer.size());
        if (count == ChildProcess::kReadInterrupted) {
            if (!leaderExited) {
                noteLeaderExit();
                // The leader is a zombie, unreaped: the group id is still ours.
                child_->signalGroup(SIGTERM);
                timer = armedTimer(kGroupKillDelay);
            } else {
                child_->signalGroup(SIGKILL);
                ::close(timer);
                timer = -1;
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
    if (timer >= 0) ::close(timer);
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
