// Child processes, one-shot runs and the persistent edit helper against a
// recording stand-in.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <mutex>
#include <optional>
#include <thread>

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/process/persistent_edit_client.hpp"
#include "apps/usd_editor/model/process/run_process.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

const std::string kStandin = TOVEL_EDITOR_HELPER_STANDIN;

// Each test gets a new fixture, so its folder and record file are its own. Within one test the
// record grows across helpers, which lets a test count how many were started.
class StandinTest : public ::testing::Test {
protected:
    // The environment belongs to the whole test process, so a mode or token set by an earlier test
    // would still be there without this reset.
    void SetUp() override {
        record_ = (folder_.path() / "record.txt").string();
        ::setenv("EDITOR_STANDIN_RECORD", record_.c_str(), 1);
        ::setenv("EDITOR_STANDIN_MODE", "record", 1);
        ::unsetenv("TOVEL_AUTH_TOKEN");
    }
    // Reaches only children started afterwards; one already running keeps the environment it was
    // started with.
    void mode(const char* name) { ::setenv("EDITOR_STANDIN_MODE", name, 1); }
    // Reads the file anew on each call. A file that does not exist yet gives an empty list, which
    // the waiting loops rely on.
    std::vector<std::string> recorded() const {
        std::ifstream in(record_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    EditClientLaunchSettings settings() const {
        return {kStandin, "grpc://127.0.0.1:50051", "alice", "tovel-usd-editor-1", "/p/scene.usda", "", "", ""};
    }
    // Signal 0 sends nothing and only asks whether the pid exists. A child that has ended but was
    // not waited for still exists, so a failing call means it was reaped too. The check for a
    // positive pid keeps -1 away from kill, which would take it as every process.
    static bool reaped(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0; }

    TemporaryFolder folder_;
    std::string record_;
};

TEST_F(StandinTest, EnvironmentDropsTheEditorsOwnToken) {
    ::setenv("TOVEL_AUTH_TOKEN", "editor-secret", 1);
    // rfind with position 0 can match only at the start, so this is a prefix test on each
    // NAME=value entry.
    for (const auto& entry : childEnvironment("")) EXPECT_NE(entry.rfind("TOVEL_AUTH_TOKEN=", 0), 0u) << entry;
    const auto withToken = childEnvironment("handed-on");
    // The editor's own value is still set here, so a count of one shows that the handed-on token
    // replaces it and is not lost.
    EXPECT_EQ(std::count(withToken.begin(), withToken.end(), "TOVEL_AUTH_TOKEN=handed-on"), 1);
}

TEST_F(StandinTest, RunProcessOutcomes) {
    mode("record");
    EXPECT_EQ(runProcess(kStandin, {"a"}, "", false), "");  // stdin is empty: exits 0 with no output
    mode("inspector-exit3");
    try {
        runProcess(kStandin, {}, "", false);
        FAIL() << "no error";
    } catch (const EditorError& error) {
        EXPECT_EQ(error.code(), 3);
        // The message is expected with its final line feed, so the text must not be trimmed.
        EXPECT_STREQ(error.what(), "OpenUSD could not open scene\n");
    }
    // A program that cannot be started gives std::system_error, while one that ran and failed
    // gives EditorError with its exit code.
    EXPECT_THROW(runProcess("/nonexistent/program", {}, "", false), std::system_error);
}

// A cancelled run ends and its child is reaped, also a child that ignores
// SIGTERM (killed after its grace): a superseded refresh or the editor's
// teardown never waits on it.
TEST_F(StandinTest, RunProcessCancellationStopsTheChild) {
    for (const char* kind : {"inspector-block", "inspector-ignore-term"}) {
        // Without this the second round would find the first child's lines and cancel before its
        // own child has started.
        std::filesystem::remove(record_);
        mode(kind);
        auto cancellation = std::make_shared<ProcessCancellation>();
        // The check sits inside the thread because an exception leaving a thread function would
        // end the whole test program.
        std::thread runner([&] { EXPECT_THROW(runProcess(kStandin, {}, "", false, cancellation), EditorError); });
        // Wait for the child to be running before cancelling: its record line.
        while (recorded().empty()) std::this_thread::yield();
        cancellation->cancel();
        runner.join();
        const auto lines = recorded();
        // The prefix "pid:" is four characters long, so substr(4) leaves the number: "pid:123"
        // gives 123.
        ASSERT_EQ(lines.front().rfind("pid:", 0), 0u) << kind;
        EXPECT_TRUE(reaped(std::stol(lines.front().substr(4)))) << kind;
    }
    // A cancellation that came before the run must count as well. The mode is still
    // inspector-ignore-term, so a child started here would not end by itself.
    auto late = std::make_shared<ProcessCancellation>();
    late->cancel();
    EXPECT_THROW(runProcess(kStandin, {}, "", false, late), EditorError);
}

TEST_F(StandinTest, PrewarmSendsArgumentsAndPingThenQuitAtTeardown) {
    auto launch = settings();
    launch.activeLayer = "/p/layer.usda";
    launch.authorizationToken = "tok-1";
    long pid = -1;
    {
        // The inner scope runs the client's destructor before the record is read; it is what sends
        // the quit line and reaps the helper.
        PersistentEditClient client(launch);
        client.prewarm();
        // prewarm can return before the ping is answered, so the readiness check has to wait for
        // it.
        client.waitForPrewarm();
        EXPECT_TRUE(client.connectionReady());
        pid = client.helperPid();
        EXPECT_GT(pid, 0);
    }
    auto lines = recorded();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "pid:" + std::to_string(pid));
    // The pid differs from run to run, so it is checked by itself and the rest is compared
    // exactly, order included.
    lines.erase(lines.begin());
    // The workspace main is expected though settings() never names it. The token shows up on its
    // own line and not among the arguments.
    const std::vector<std::string> expected = {
        "arg:--stdio", "arg:--author", "arg:alice", "arg:--client-id", "arg:tovel-usd-editor-1", "arg:--scene",
        "arg:/p/scene.usda", "arg:--workspace", "arg:main", "arg:--active-layer", "arg:/p/layer.usda",
        "arg:grpc://127.0.0.1:50051", "token:tok-1", "line:ping", "line:quit"};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(reaped(pid));
}

TEST_F(StandinTest, EmptyLayerAndTokenAreLeftOut) {
    {
        PersistentEditClient client(settings());
        // No prewarm here: submit starts the helper itself. The command holds a real tab, while
        // the raw string expects a backslash and a t, so the reply line comes back with its JSON
        // escape undecoded.
        EXPECT_EQ(client.submit("prims\t1", false), R"({"accepted":true,"revision":7,"message":"ok prims\t1"})");
    }
    const auto lines = recorded();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "arg:--active-layer"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "token:<unset>"), 1);
}

TEST_F(StandinTest, PingReplies) {
    mode("unknown-ping");
    {
        PersistentEditClient client(settings());
        client.prewarm();
        client.waitForPrewarm();
        EXPECT_TRUE(client.connectionReady());
    }
    mode("not-ready");
    // This client is not prewarmed, so submit itself meets the failed ping and must report it.
    PersistentEditClient client(settings());
    try {
        client.submit("x", false);
        FAIL();
    } catch (const EditorError& error) {
        EXPECT_EQ(error.code(), 3);  // a failed attempt is always the enriched error
        EXPECT_NE(std::string(error.what()).find("live edit connection is not ready"), std::string::npos);
    }
}

TEST_F(StandinTest, TwoRepliesInOneChunk) {
    mode("two-lines");
    PersistentEditClient client(settings());
    // Replies carry no mark of their command and are matched by order alone: a gets the first
    // line, b the second.
    EXPECT_NE(client.submit("a", false).find("first"), std::string::npos);
    // The second line was already buffered: returned for the next command.
    EXPECT_NE(client.submit("b", false).find("second"), std::string::npos);
}

TEST_F(StandinTest, OversizedReplyFails) {
    mode("oversized");
    PersistentEditClient client(settings());
    try {
        client.submit("a", false);
        FAIL();
    } catch (const EditorError& error) {
        EXPECT_EQ(error.code(), 3);
        // Only the start of the message is fixed; more text may follow it.
        EXPECT_EQ(std::string(error.what()).rfind("The edit helper returned an invalid oversized response", 0), 0u)
            << error.what();
    }
}

TEST_F(StandinTest, HelperExitIsEnrichedAndRetriedOnce) {
    mode("die-on-command");
    std::vector<std::string> logged;
    // logged is declared before the client, so it outlives the callback that refers to it.
    PersistentEditClient client(settings(), [&](const std::string& line) { logged.push_back(line); });
    try {
        client.submit("set", false);
        FAIL();
    } catch (const EditorError& error) {
        EXPECT_EQ(error.code(), 3);
        // The exit status is named when the helper is reaped within the stop
        // grace; on a loaded machine its exit can take longer, and then the
        // message goes without it.
        const std::string text = error.what();
        EXPECT_TRUE(text == "The edit helper stopped before confirming the change (helper exit status 9): "
                            "fatal: the authoring service went away" ||
                    text == "The edit helper stopped before confirming the change: "
                            "fatal: the authoring service went away")
            << text;
    }
    // With false as its second argument, submit does not send the command again, so nothing is
    // logged.
    EXPECT_TRUE(logged.empty());
    // With true the command is tried once more on a fresh helper, which dies too, so the error
    // still reaches the caller after a single log line.
    EXPECT_THROW(client.submit("set", true), EditorError);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Vorn edit helper stopped; retrying the idempotent property write with a fresh helper");
    const auto lines = recorded();
    // Three helpers: one for the first submit, two for the retried one, each pinged.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "line:ping"), 3);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "line:set"), 3);
}

TEST_F(StandinTest, LaunchFailureKeepsNoProcess) {
    auto launch = settings();
    launch.executable = "/nonexistent/tovel_edit_client";
    PersistentEditClient client(launch);
    EXPECT_THROW(client.submit("x", false), EditorError);
    // A failed start leaves -1, the value that stands for no helper.
    EXPECT_EQ(client.helperPid(), -1);
}

TEST_F(StandinTest, TeardownEndsAPrewarmWaitingForPing) {
    mode("ignore-term");
    long pid = -1;
    {
        PersistentEditClient client(settings());
        // waitForPrewarm is left out on purpose: the ping gets no answer, and teardown has to end
        // that wait.
        client.prewarm();
        // The helper is up once it has recorded the ping it will never answer.
        while (true) {
            const auto lines = recorded();
            if (std::find(lines.begin(), lines.end(), "line:ping") != lines.end()) break;
            std::this_thread::yield();
        }
        pid = client.helperPid() ;
    }
    // The destructor returned: the helper, which ignores SIGTERM, was killed and reaped.
    EXPECT_TRUE(pid == -1 || reaped(pid));
}

TEST(ChildProcess, StandardErrorComesAsPiecesOfEachChunkAndIsStillCaptured) {
    std::mutex lock;
    std::vector<std::string> pieces;
    SpawnRequest request;
    request.program = "/bin/sh";
    // One write with empty lines and no final line feed.
    request.arguments = {"-c", "printf 'one\\n\\ntwo\\nthree' >&2"};
    request.environment = childEnvironment("");
    request.pipeInput = false;
    // The piece is a view, so it is copied into a string before the call returns. The lock allows
    // the callback to run on another thread than the test's.
    request.standardErrorLine = [&](std::string_view piece) {
        const std::lock_guard guard(lock);
        pieces.emplace_back(piece);
    };
    auto child = ChildProcess::spawn(request);
    EXPECT_EQ(child->wait(), 0);
    // The capture keeps the text byte for byte, while the pieces leave out the empty line and
    // still include "three", which has no line feed.
    EXPECT_EQ(child->drainedStandardError(), "one\n\ntwo\nthree");
    const std::lock_guard guard(lock);
    EXPECT_EQ(pieces, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_GE(child->pidFd(), 0);
}

TEST(ChildProcess, ASignalIsToldApartFromAnExitCodeOfTheSameStatus) {
    struct Case {
        const char* script;
        int status;
        std::optional<int> signal;
    };
    // $$ is the shell's own pid, so the shell itself is killed. SIGKILL is 9 and 128 + 9 = 137,
    // the same status as exit 137; only terminatingSignal tells the two apart.
    for (const Case& c : {Case{"exit 0", 0, std::nullopt}, Case{"exit 137", 137, std::nullopt},
                          Case{"kill -KILL $$", 137, SIGKILL}, Case{"kill -TERM $$", 128 + SIGTERM, SIGTERM}}) {
        SCOPED_TRACE(c.script);
        SpawnRequest request;
        request.program = "/bin/sh";
        request.arguments = {"-c", c.script};
        request.environment = childEnvironment("");
        request.pipeInput = false;
        auto child = ChildProcess::spawn(request);
        EXPECT_EQ(child->wait(), c.status);
        EXPECT_EQ(child->terminatingSignal(), c.signal);
    }
}

TEST(ChildProcess, TheChildGetsNoDescriptorBeyondItsStandardThree) {
    // A descriptor the editor holds without close-on-exec (a library's
    // socket, say) must not reach the child.
    const int held = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 are ones the child rightly has, so a lower number would prove nothing.
    ASSERT_GE(held, 3);
    SpawnRequest request;
    request.program = "/bin/sh";
    // The shell looks for the number among its own open descriptors: exit 7 means it was
    // inherited, 0 that it was not.
    request.arguments = {"-c", "[ -e /proc/$$/fd/" + std::to_string(held) + " ] && exit 7; exit 0"};
    request.environment = childEnvironment("");
    request.pipeInput = false;
    auto child = ChildProcess::spawn(request);
    EXPECT_EQ(child->wait(), 0);
    ::close(held);
}

}  // namespace
}  // namespace tovel::editor
