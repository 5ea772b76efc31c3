// The tool watcher with stand-in programs (shell scripts) on the manual
// scheduler: its command line, one child however often it is started, the
// lines it cuts from output bytes, the back-off of its restarts, and where the
// session token may go.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <QTest>

#include "apps/usd_editor/model/collaboration/tool_watcher.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Runs the tool watcher with real child processes, but with its restart timers on a clock that
// moves only when a test calls scheduler_.advance(). What a child does, such as printing or
// exiting, is therefore awaited on the event loop, up to kWaitCap, while a back-off passes in no
// real time. The fixture's watcher() writes the script and builds the project store and the
// watcher around it. Callbacks then collect status texts, output lines and presence cancels in
// fixture members, which the tests compare with what they expect.
constexpr int kWaitCap = 30'000;

// watcher() copies address_ and serverURL_ into the configuration, so a test that needs other
// values sets them before the call. A further call builds a new project store and a new watcher,
// while the recorded lines and statuses stay until a test clears them.
class ToolWatcherTest : public ::testing::Test {
protected:
    void SetUp() override { qtTestApplication(); }

    // A watcher whose tool client is the script `body`.
    ToolWatcher& watcher(const std::string& body, const std::string& scene = "Scenes/Main.usda",
                         const std::string& workspace = "") {
        const fs::path script = folder_.path() / "tool_client";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before it is made executable and started.
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0755);
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder_.path().string());
        configuration.toolClientPath = "tool_client";
        configuration.address = address_;
        configuration.projectServerURL = serverURL_;
        configuration.clientId = "c1";
        configuration.scenePath = scene;
        configuration.workspace = workspace;
        project_ = std::make_unique<ProjectStore>(configuration);
        watcher_ = std::make_unique<ToolWatcher>(ToolWatcher::Services{
            *project_, identity_, restarts_, [this](const std::string& text) { statuses_.push_back(text); },
            [this](const std::string& line) { lines_.push_back(line); }, [this] { ++presenceCancels_; }});
        // The restart action looks up watcher_ when it fires, so it starts whichever watcher the
        // fixture holds by then. The other actions stay empty because these tests need only the
        // restart.
        restarts_.setActions(DeferredTasks::Actions{{}, [this] { watcher_->startToolWatcher(); }, {}, {}});
        return *watcher_;
    }

    TemporaryFolder folder_;
    ManualMonotonicClock clock_;
    // Members are built in the order they are declared: the scheduler needs clock_, and restarts_
    // needs both, so these three lines cannot be swapped.
    ManualScheduler scheduler_{clock_};
    DeferredTasks restarts_{scheduler_, clock_};
    std::string address_ = "127.0.0.1:1";
    std::string serverURL_;
    UserIdentityStore identity_{UserIdentity{"Ada", "ada", "#27ae60"}, {}, "sesame"};
    std::unique_ptr<ProjectStore> project_;
    std::unique_ptr<ToolWatcher> watcher_;
    std::vector<std::string> statuses_;
    std::vector<std::string> lines_;
    int presenceCancels_ = 0;
};

TEST_F(ToolWatcherTest, TheCommandLineNamesSceneAndWorkspaceOnlyWhenTheyAreSet) {
    const std::vector<std::string> head{"--address", "127.0.0.1:1", "--client-id", "c1", "--watch", "--json-lines"};
    struct Case {
        std::string scene;
        std::string workspace;
        std::vector<std::string> tail;
    };
    // A scene of only a space and a line break counts as unset, so its flag is left out. A
    // workspace with real text is passed exactly as given: " main " keeps its spaces.
    for (const Case& row : std::vector<Case>{{"Scenes/Main.usda", "review", {"--scene", "Scenes/Main.usda", "--workspace", "review"}},
                                             {" \n", "", {}},
                                             {"", " main ", {"--workspace", " main "}}}) {
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), row.tail.begin(), row.tail.end());
        // Only the argument list is read and no child is started, so the script's body has no
        // effect here.
        EXPECT_EQ(watcher("exit 0", row.scene, row.workspace).watchArguments(), expected);
    }
}

TEST_F(ToolWatcherTest, TheSessionTokenGoesOnlyToTheProjectServersOwnAddress) {
    // The editor's own token is never handed on, whichever row.
    ::setenv("TOVEL_AUTH_TOKEN", "inherited", 1);
    struct Case {
        std::string address;
        std::string serverURL;
        std::string seen;
    };
    for (const Case& row : std::vector<Case>{{"127.0.0.1:7001", "http://127.0.0.1:7001", "sesame"},
                                             {"LOCALHOST:80", "http://localhost", "sesame"},
                                             {"127.0.0.1:7002", "http://127.0.0.1:7001", "none"},
                                             {"localhost:7001", "http://127.0.0.1:7001", "none"},
                                             {"elsewhere.example:443", "https://127.0.0.1", "none"},
                                             {"127.0.0.1:7001", "", "none"}}) {
        SCOPED_TRACE(row.address + " " + row.serverURL);
        address_ = row.address;
        serverURL_ = row.serverURL;
        lines_.clear();
        // The form ${NAME-none} prints "none" only when the variable is unset; one that is set but
        // empty would print an empty line. The exec turns the shell into a tail that does not end
        // by itself, so no restart adds a second line to the row.
        ToolWatcher& tool = watcher("echo \"${TOVEL_AUTH_TOKEN-none}\"; exec tail -f /dev/null");
        tool.startToolWatcher();
        TOVEL_WAIT_UNTIL(!lines_.empty(), kWaitCap);
        EXPECT_EQ(lines_, std::vector<std::string>{row.seen});
        tool.stopToolWatcher();
    }
    ::unsetenv("TOVEL_AUTH_TOKEN");
}

TEST_F(ToolWatcherTest, StartingTwiceRunsOneChildAndStoppingLeavesNone) {
    ToolWatcher& tool = watcher("exec tail -f /dev/null", "Scenes/Main.usda", "review");
    tool.startToolWatcher();
    ASSERT_TRUE(tool.running());
    // Kept so that the same process can be looked up after the watcher has let go of it.
    const pid_t child = tool.pid();
    tool.startToolWatcher();
    EXPECT_EQ(tool.pid(), child);
    EXPECT_EQ(tool.toolWatchScene(), "Scenes/Main.usda");
    EXPECT_EQ(tool.toolWatchWorkspace(), "review");
    tool.stopToolWatcher();
    EXPECT_FALSE(tool.running());
    // Signal 0 delivers nothing and only asks whether the pid exists.
    EXPECT_EQ(::kill(child, 0), -1);  // reaped, not a zombie
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(tool.toolWatchScene().empty());
    EXPECT_EQ(presenceCancels_, 1);
    // A deliberate stop must not leave a restart timer behind, as a child's own exit does.
    EXPECT_EQ(scheduler_.pending(), 0u);
}

// The chunks go straight into handleToolOutput(), so the test decides where each read ends, which
// a real pipe would not allow.
TEST_F(ToolWatcherTest, LinesAreCutOnBytesAndOnlyBadLinesAreDropped) {
    ToolWatcher& tool = watcher("exit 0");
    struct Case {
        std::string name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        // The bytes still buffered once every chunk has been handled.
        std::string left;
    };
    // One byte over the limit. Its second piece alone is shorter than the limit, so the length has
    // to be counted across chunks, and the newline that ends the bad line comes only with the
    // third.
    const std::string huge(kToolWatchLineLimit + 1, 'x');
    const std::vector<Case> cases{
        {"a line closed in a later chunk", {"a\nb", "c\n"}, {"a", "bc"}, ""},
        {"a carriage return stays", {"x\r\n"}, {"x\r"}, ""},
        {"empty lines pass", {"\n\n"}, {"", ""}, ""},
        {"a character across two reads", {"\xc3", "\xa9\n"}, {"\xc3\xa9"}, ""},
        {"a line that is no UTF-8 goes alone", {"\xff\xfe\nok\n"}, {"ok"}, ""},
        {"a line over the limit goes alone", {huge.substr(0, 1000), huge.substr(1000), "\nnext\n"}, {"next"}, ""},
        {"the unfinished rest waits", {"done\npart"}, {"done"}, "part"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        lines_.clear();
        tool.stopToolWatcher();  // an empty buffer for each row
        for (const std::string& chunk : row.chunks) tool.handleToolOutput(chunk);
        EXPECT_EQ(lines_, row.lines);
        EXPECT_EQ(tool.toolWatchBuffer(), row.left);
    }
}

TEST_F(ToolWatcherTest, RestartsBackOffToFiveSecondsAndOutputResetsTheWait) {
    ToolWatcher& tool = watcher("exit 0");
    tool.startToolWatcher();
    // Nanoseconds: the wait starts at 200 ms and doubles, and the sixth, which would be 6.4 s, is
    // held at 5 s.
    const std::vector<std::uint64_t> delays{200'000'000,   400'000'000,   800'000'000, 1'600'000'000,
                                            3'200'000'000, 5'000'000'000, 5'000'000'000};
    for (std::size_t attempt = 0; attempt < delays.size(); ++attempt) {
        SCOPED_TRACE(attempt);
        TOVEL_WAIT_UNTIL(!tool.running() && restarts_.toolWatcherReconnectPending(), kWaitCap);
        // The counter stops at 6, the first attempt that reaches the cap: the sixth and seventh
        // rounds both read 6.
        EXPECT_EQ(restarts_.toolWatchRestartAttempt(), static_cast<int>(std::min<std::size_t>(attempt + 1, 6)));
        // One nanosecond short of the delay nothing may start; the last nanosecond then starts the
        // child from within advance().
        scheduler_.advance(delays[attempt] - 1);
        EXPECT_FALSE(tool.running());
        scheduler_.advance(1);
        EXPECT_TRUE(tool.running());
    }
    // Output proves the watcher alive: the next wait is the shortest again.
    TOVEL_WAIT_UNTIL(!tool.running() && restarts_.toolWatcherReconnectPending(), kWaitCap);
    tool.handleToolOutput("{}\n");
    EXPECT_EQ(restarts_.toolWatchRestartAttempt(), 0);
    // Asked for directly, this restart counts as the first attempt again, not as the eighth or
    // ninth.
    restarts_.scheduleToolWatcherReconnect();
    EXPECT_EQ(restarts_.toolWatchRestartAttempt(), 1);

    // Stopped while a restart waits: nothing starts afterwards.
    tool.stopToolWatcher();
    EXPECT_FALSE(restarts_.toolWatcherReconnectPending());
    // Ten seconds is twice the longest wait, so a timer that survived the stop would have fired.
    scheduler_.advance(10'000'000'000);
    EXPECT_FALSE(tool.running());
}

TEST_F(ToolWatcherTest, AMissingToolClientSaysSoAndKeepsRetrying) {
    ToolWatcher& tool = watcher("exit 0");
    fs::remove(folder_.path() / "tool_client");
    tool.startToolWatcher();
    EXPECT_FALSE(tool.running());
    ASSERT_EQ(statuses_.size(), 1u);
    // rfind() with position 0 matches only at the start, so this checks the prefix and leaves the
    // command after "Run: " open.
    EXPECT_EQ(statuses_[0].rfind("Tool selection watcher disabled: tool_client is not built. Run: ", 0), 0u)
        << statuses_[0];
    EXPECT_TRUE(restarts_.toolWatcherReconnectPending());
    // The retry tries again without saying it again: a repeated line would
    // write over whatever the status line shows by then.
    scheduler_.advance(200'000'000);
    EXPECT_EQ(statuses_.size(), 1u);
    // The failed start counted as attempt 1 and the retry after 200 ms as attempt 2, which shows
    // that the retry did run although it stayed silent.
    EXPECT_EQ(restarts_.toolWatchRestartAttempt(), 2);
}

}  // namespace
}  // namespace tovel::editor
