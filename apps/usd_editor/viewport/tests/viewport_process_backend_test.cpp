// The out-of-process backend against stand-in viewport programs: launch
// order, readiness and its fallback, the runtime's command line and
// environment, frames shown from shared memory, relaunch after a crash, the
// back-off for a missing program, the watchdog, and a quit that leaves no
// child. Waits are on events (the event loop runs until the
// condition holds); every delay of the host is on the manual scheduler.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QMimeData>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include "apps/usd_editor/viewport/tests/host_view_fixture.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor::test {
namespace {

constexpr int kDeadlineMs = 30000;
const std::string kStandin = TOVEL_VIEWPORT_STANDIN;

std::vector<std::string> fileLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool gone(int pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

class ProcessBackend : public HostViewFixture {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("viewport-backend-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        runtimeRecord = folder_ / "runtime.txt";
        clientRecord = folder_ / "client.txt";
        clientArguments = folder_ / "client-arguments.txt";
        ::setenv("STANDIN_RUNTIME_RECORD", runtimeRecord.c_str(), 1);
        ::setenv("STANDIN_CLIENT_RECORD", clientRecord.c_str(), 1);
        ::setenv("STANDIN_CLIENT_ARGUMENTS_RECORD", clientArguments.c_str(), 1);
        for (const char* name : {"STANDIN_RUNTIME_SILENT", "STANDIN_RUNTIME_HUNG", "STANDIN_FRAMES",
                                 "STANDIN_CLIENT_STUCK", "STANDIN_DROPS_UNANSWERED",
                                 "TOVEL_VIEWPORT_FRAME_RATE",
                                 "TOVEL_VIEWPORT_DISPLAY_ID"}) {
            ::unsetenv(name);
        }
        ::setenv("TOVEL_AUTH_TOKEN", "never-handed-on", 1);
    }
    void TearDown() override {
        HostViewFixture::TearDown();
        std::filesystem::remove_all(folder_);
    }

    RuntimeViewport processValues() {
        RuntimeViewport viewport = values();
        viewport.configuration.viewportBackend = EditorViewportBackend::ioSurface;
        viewport.configuration.viewportPath = kStandin;
        viewport.configuration.viewportClientPath = kStandin;
        return viewport;
    }

    // Shown, with the runtime ready and the client started (its open sent).
    void showConnected(const RuntimeViewport& viewport) {
        show(viewport);
        TOVEL_WAIT_UNTIL(host->clientProcessRunning() && host->hasSentOpen(), kDeadlineMs);
        TOVEL_WAIT_UNTIL(host->isConnected(), kDeadlineMs);
    }

    // Connected, with the stand-in's one frame shown and its forced resize
    // sent (the watchdog holds off for 10 s after it).
    void showWithOneFrame() {
        ::setenv("STANDIN_FRAMES", "1", 1);
        showConnected(processValues());
        TOVEL_WAIT_UNTIL(host->displayedFrameCount() == 1, kDeadlineMs);
        scheduler.advance(1);
    }
    // The runtime's processor time as the watchdog reads it: half a processor
    // busy while it works, standing still once it stops.
    void runtimeKeepsWorking() {
        runtimeProcessorTime = [this](int) { return std::optional<std::uint64_t>(clock.nowNanoseconds() / 2); };
    }
    void runtimeStopsWorking() {
        const std::uint64_t stoppedAt = clock.nowNanoseconds() / 2;
        runtimeProcessorTime = [stoppedAt](int) { return std::optional<std::uint64_t>(stoppedAt); };
    }
    void advanceSeconds(int seconds) {
        for (int second = 0; second < seconds; ++second) scheduler.advance(1'000'000'000);
    }

    std::filesystem::path folder_;
    std::filesystem::path runtimeRecord;
    std::filesystem::path clientRecord;
    std::filesystem::path clientArguments;
};

// "--address A --parent-pid P" → A.
std::string runtimeAddressOf(const std::string& arguments) {
    const std::string prefix = "--address ";
    if (arguments.rfind(prefix, 0) != 0) return {};
    return arguments.substr(prefix.size(), arguments.find(' ', prefix.size()) - prefix.size());
}

TEST_F(ProcessBackend, TheClientStartsAfterTheListeningLineAndOpens) {
    ::setenv("TOVEL_VIEWPORT_DISPLAY_ID", "7", 1);
    showConnected(processValues());
    EXPECT_EQ(loggedCount("TovelUsdEditor: viewport backend out-of-process"), 1u);
    TOVEL_WAIT_UNTIL(loggedCount("Vorn viewport runtime error: runtime standing by") == 1, kDeadlineMs);
    EXPECT_EQ(loggedCount("TovelUsdEditor: viewport runtime readiness line not observed"), 0u);
    const auto runtime = fileLines(runtimeRecord);
    ASSERT_EQ(runtime.size(), 2u);
    // A free port of this launch, the same for the runtime and its client.
    const std::string address = runtimeAddressOf(runtime[0]);
    ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << runtime[0];
    EXPECT_GT(std::stoi(address.substr(10)), 0);
    EXPECT_EQ(runtime[0], "--address " + address + " --parent-pid " + std::to_string(::getpid()));
    EXPECT_EQ(loggedCount("Vorn viewport runtime: Viewport server listening on " + address), 1u);
    EXPECT_EQ(fileLines(clientArguments), std::vector<std::string>{"--address " + address + " --json-lines"});
    EXPECT_EQ(runtime[1].rfind("rate=", 0), 0u);
    EXPECT_NE(runtime[1].find(" display=7 token=-"), std::string::npos) << runtime[1];
    const long rate = std::strtol(runtime[1].c_str() + 5, nullptr, 10);
    EXPECT_GE(rate, 15);
    EXPECT_LE(rate, 120);

    host->flushClientInput();
    TOVEL_WAIT_UNTIL(!fileLines(clientRecord).empty(), kDeadlineMs);
    const auto client = fileLines(clientRecord);
    EXPECT_EQ(client[0].rfind("open|/w/scenes/a.usda|127.0.0.1:50051|editor-viewport|400|300|1.0|1|0|||main|token|p1|1|0", 0),
              0u)
        << client[0];
}

TEST_F(ProcessBackend, ASilentRuntimeGetsItsClientAfterTheFallback) {
    ::setenv("STANDIN_RUNTIME_SILENT", "1", 1);
    show(processValues());
    TOVEL_WAIT_UNTIL(std::filesystem::exists(runtimeRecord), kDeadlineMs);
    EXPECT_FALSE(host->clientProcessRunning());
    scheduler.advance(999'000'000);
    EXPECT_FALSE(host->clientProcessRunning());
    scheduler.advance(2'000'000);
    EXPECT_EQ(loggedCount("TovelUsdEditor: viewport runtime readiness line not observed; starting client after "
                          "fallback delay"),
              1u);
    EXPECT_TRUE(host->clientProcessRunning());
    TOVEL_WAIT_UNTIL(host->isConnected(), kDeadlineMs);
}

TEST_F(ProcessBackend, FramesComeFromSharedMemoryAndAreAcknowledgedToTheClient) {
    ::setenv("STANDIN_FRAMES", "1", 1);
    showConnected(processValues());
    TOVEL_WAIT_UNTIL(host->displayedFrameCount() == 1, kDeadlineMs);
    EXPECT_EQ(host->displayedFrame().size(), QSize(64, 48));
    EXPECT_EQ(qGreen(host->displayedFrame().pixel(10, 10)), 180);
    EXPECT_EQ(loggedCount("Vorn viewport: first frame displayed scene="), 1u);
    host->flushClientInput();
    // The client records lines as they come; other lines may precede the
    // acknowledgement, so the wait is for the acknowledgement itself.
    const auto acknowledged = [&] {
        for (const auto& line : fileLines(clientRecord)) {
            if (line.rfind("frame-ack|1|", 0) == 0) return true;
        }
        return false;
    };
    TOVEL_WAIT_UNTIL(acknowledged(), kDeadlineMs);
    // The first frame asks for one forced size line.
    scheduler.advance(1);
    host->flushClientInput();
    TOVEL_WAIT_UNTIL(fileLines(clientRecord).back() == "resize|400|300|1.0", kDeadlineMs);
    QImage grabbed = host->grab().toImage();
    EXPECT_EQ(qGreen(grabbed.pixel(200, 150)), 180);
}

TEST_F(ProcessBackend, AKilledRuntimeIsRelaunchedHalfASecondAfterItsExit) {
    showConnected(processValues());
    const int first = host->viewportProcessId();
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    // The signal's number and "ended by a signal", not a shell's 128 + 9.
    TOVEL_WAIT_UNTIL(loggedCount("TovelUsdEditor: viewport runtime exited status=9 reason=2") == 1,
                             kDeadlineMs);
    EXPECT_EQ(loggedCount("TovelUsdEditor: viewport runtime exited status=137"), 0u);
    EXPECT_EQ(host->viewportProcessId(), -1);
    EXPECT_FALSE(host->hasSentOpen());
    scheduler.advance(499'000'000);
    EXPECT_EQ(host->viewportProcessId(), -1);
    scheduler.advance(2'000'000);
    EXPECT_GT(host->viewportProcessId(), 0);
    EXPECT_NE(host->viewportProcessId(), first);
    EXPECT_TRUE(gone(first));
}

TEST_F(ProcessBackend, AMissingProgramIsLoggedOnceAndRetriedAfterTenSeconds) {
    RuntimeViewport viewport = processValues();
    viewport.configuration.viewportPath = "missing/tovel_runtime_viewport";
    show(viewport);
    const std::string message = "TovelUsdEditor: viewport runtime missing or not executable: /w/missing/tovel_runtime_viewport";
    EXPECT_EQ(loggedCount(message), 1u);
    scheduler.advance(3'000'000'000);
    host->launchIfNeeded();
    EXPECT_EQ(loggedCount(message), 1u);
    scheduler.advance(7'000'000'000);
    host->launchIfNeeded();
    EXPECT_EQ(loggedCount(message), 2u);
}

TEST_F(ProcessBackend, TheWatchdogRestartsARuntimeThatNeverShowsAFrame) {
    showConnected(processValues());
    const int first = host->viewportProcessId();
    scheduler.advance(19'000'000'000);
    EXPECT_EQ(loggedCount("Vorn viewport: no first frame after 20s"), 0u);
    scheduler.advance(2'000'000'000);
    EXPECT_EQ(loggedCount("Vorn viewport: no first frame after 20s, restarting embedded runtime"), 1u);
    EXPECT_FALSE(host->clientProcessRunning());
    // The terminated runtime's exit relaunches it half a second later.
    TOVEL_WAIT_UNTIL(gone(first) && loggedCount("TovelUsdEditor: viewport runtime exited") == 1, kDeadlineMs);
    scheduler.advance(600'000'000);
    TOVEL_WAIT_UNTIL(host->clientProcessRunning() && host->viewportProcessId() != first, kDeadlineMs);
    EXPECT_EQ(loggedCount("TovelUsdEditor: viewport runtime exited status=15 reason=2"), 1u);

    // The kill that ends the stop grace was for the stopped runtime only: it
    // leaves the relaunched one alone. Ended by a SIGTERM of the test, the
    // relaunched runtime logs that signal; a kill sent by the grace before it
    // would have ended it first.
    const int second = host->viewportProcessId();
    scheduler.advance(1'000'000'000);
    ::kill(second, SIGTERM);
    TOVEL_WAIT_UNTIL(loggedCount("TovelUsdEditor: viewport runtime exited") == 2, kDeadlineMs);
    EXPECT_EQ(loggedCount("TovelUsdEditor: viewport runtime exited status=15 reason=2"), 2u);
}

TEST_F(ProcessBackend, AHungRuntimeIsKilledAfterTheStopGraceAndReplaced) {
    ::setenv("STANDIN_RUNTIME_HUNG", "1", 1);
    showConnected(processValues());
    const int first = host->viewportProcessId();
    scheduler.advance(21'000'000'000);
    ASSERT_EQ(loggedCount("Vorn viewport: no first frame after 20s, restarting embedded runtime"), 1u);
    // SIGTERM is ignored: the runtime is still there until the grace ends.
    scheduler.advance(900'000'000);
    EXPECT_FALSE(gone(first));
    EXPECT_EQ(host->viewportProcessId(), first);
    scheduler.advance(200'000'000);
    TOVEL_WAIT_UNTIL(loggedCount("TovelUsdEditor: viewport runtime exited status=9 reason=2") == 1,
                             kDeadlineMs);
    EXPECT_TRUE(gone(first));
    scheduler.advance(600'000'000);
    TOVEL_WAIT_UNTIL(host->clientProcessRunning() && host->viewportProcessId() > 0 &&
                                 host->viewportProcessId() != first,
                             kDeadlineMs);
}

const std::string kStalled = "Vorn viewport: frame stream stalled, restarting embedded runtime";

TEST_F(ProcessBackend, AStalledStreamIsRestartedButNotWithinTenSecondsOfAResize) {
    showWithOneFrame();
    scheduler.advance(9'500'000'000);
    EXPECT_EQ(loggedCount(kStalled), 0u);
    scheduler.advance(1'000'000'000);
    EXPECT_EQ(loggedCount(kStalled), 1u);
    EXPECT_FALSE(host->clientProcessRunning());
}

// One frame of a large scene on a loaded machine can take longer than the
// stall limit: a runtime that keeps the processor busy meanwhile is drawing,
// not stalled, and is left to finish; once it stops working it is restarted.
TEST_F(ProcessBackend, ARuntimeStillAtWorkIsNoStalledStream) {
    runtimeKeepsWorking();
    showWithOneFrame();
    const int runtime = host->viewportProcessId();
    advanceSeconds(30);
    EXPECT_EQ(loggedCount(kStalled), 0u);
    EXPECT_EQ(host->viewportProcessId(), runtime);
    EXPECT_TRUE(host->clientProcessRunning());
    runtimeStopsWorking();
    advanceSeconds(5);
    EXPECT_EQ(loggedCount(kStalled), 0u);
    advanceSeconds(1);
    EXPECT_EQ(loggedCount(kStalled), 1u);
    EXPECT_FALSE(host->clientProcessRunning());
}

// A drop onto a runtime busy with a long frame: its answer comes late, and
// the drop waits for it while the runtime works, so the object lands where
// it was let go; once the runtime stops working it is restarted and the drop
// completes without a placement.
TEST_F(ProcessBackend, ADropWaitsForALiveButBusyRuntimesAnswer) {
    ::setenv("STANDIN_DROPS_UNANSWERED", "1", 1);
    runtimeKeepsWorking();
    showWithOneFrame();
    const auto drop = [this] {
        QMimeData data;
        data.setText(QStringLiteral("mesh"));
        QDragEnterEvent enter(QPoint(15, 25), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host, &enter);
        QDropEvent event(QPointF(15, 25), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host, &event);
        host->flushClientInput();
    };
    const auto requestIdSent = [this] {
        std::string id;
        for (const std::string& line : fileLines(clientRecord)) {
            if (line.rfind("drop-hover|", 0) == 0) id = line.substr(line.find("|0.75|0.75|0.75|") + 16, 36);
        }
        return id;
    };
    drop();
    TOVEL_WAIT_UNTIL(requestIdSent().size() == 36, kDeadlineMs) << testing::PrintToString(fileLines(clientRecord));
    advanceSeconds(3);
    EXPECT_TRUE(drops.empty()) << "a busy runtime's drop was given up after " << 3 << " s";
    host->handleClientOutput("{\"type\":\"dropTarget\",\"requestId\":\"" + requestIdSent() +
                             "\",\"valid\":true,\"parentPath\":\"/World\",\"translation\":[1,0,2]}\n");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_TRUE(drops[0].second.valid);
    EXPECT_EQ(drops[0].second.translation, (std::vector<double>{1, 0, 2}));

    // The runtime answers before it draws on: frames that keep coming
    // without the answer mean it was lost, and the drop does not wait on.
    drop();
    for (int frame = 1; frame <= 3; ++frame) {
        host->handleClientOutput("{\"type\":\"frame\",\"frameIndex\":" + std::to_string(100 + frame) +
                                 ",\"surfaceId\":1}\n");
    }
    scheduler.advance(400'000'000);
    ASSERT_EQ(drops.size(), 2u) << "the drop waits for an answer that frames show was lost";
    EXPECT_EQ(drops[1].second, EditorViewportDropPlacement::empty());

    runtimeStopsWorking();
    drop();
    advanceSeconds(4);
    EXPECT_EQ(drops.size(), 2u);
    advanceSeconds(4);
    ASSERT_EQ(drops.size(), 3u) << "the drop still waits on a stalled runtime";
    EXPECT_EQ(drops[2].second, EditorViewportDropPlacement::empty());
    EXPECT_EQ(loggedCount(kStalled), 1u);
}

TEST_F(ProcessBackend, ADeadClientIsRestartedByTheNextWatchdogCheck) {
    showConnected(processValues());
    const int runtime = host->viewportProcessId();
    const int client = host->clientProcessId();
    ASSERT_GT(client, 0);
    ::kill(client, SIGKILL);
    // Dead but not yet reaped, and no event handled: the exit handler has not
    // run, so the view still counts the open as sent.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(client), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(host->hasSentOpen());
    scheduler.advance(1'000'000'000);  // the next watchdog check
    EXPECT_NE(host->clientProcessId(), client);
    TOVEL_WAIT_UNTIL(host->clientProcessRunning() && host->isConnected(), kDeadlineMs);
    EXPECT_EQ(host->viewportProcessId(), runtime);
    EXPECT_TRUE(gone(client));
    EXPECT_EQ(loggedCount("TovelUsdEditor: viewport client exited"), 0u);
}

TEST_F(ProcessBackend, QuittingLeavesNoChild) {
    showConnected(processValues());
    const int runtime = host->viewportProcessId();
    QSignalSpy sent(host, &RuntimeViewportHostView::lineSent);
    const int client = host->clientProcessId();
    window.reset();  // destroys the host view: close, writer joined, children stopped and reaped
    EXPECT_TRUE(gone(runtime));
    EXPECT_TRUE(gone(client));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.back().at(0).toString(), "close");
    // The client read its close before anything stopped it: it ended by
    // itself at the end of its input, no signal overtaking the close.
    std::vector<std::string> lines;
    std::ifstream in(clientRecord);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "close");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "signal:TERM"), 0);
}

TEST_F(ProcessBackend, QuittingDoesNotWaitForAClientThatStoppedReading) {
    ::setenv("STANDIN_CLIENT_STUCK", "1", 1);
    showConnected(processValues());
    const int runtime = host->viewportProcessId();
    const int client = host->clientProcessId();
    ASSERT_GT(client, 0);
    // Far more than a pipe holds: the writer is left blocked on the pipe.
    const std::string path(1000, 'p');
    for (int i = 0; i < 200; ++i) host->sendLine("selection|/" + path);
    window.reset();
    EXPECT_TRUE(gone(client));
    EXPECT_TRUE(gone(runtime));
}

}  // namespace
}  // namespace tovel::editor::test
