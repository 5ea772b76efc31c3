// TovelUsdEditor's window as a program, offscreen on a copy of the sample:
// the selection and hierarchy timing runs drive the real window, and the
// window's picture is saved once the document is there. Against the real
// tovel_project_server serving the copy (local-folder mode with --address,
// the real edit helper): the structural run adds, duplicates, reparents and
// deletes its prims and leaves none behind, and the play run samples twelve
// times once the embedded viewport is connected.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "apps/usd_editor/app/tests/program_run.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "libs/base/project_server_flush.hpp"

namespace tovel::editor {
namespace {

// Runs the editor as a child process and judges it by the lines it prints. GoogleTest builds a new
// fixture for each test, so each has its own folder, project copy and server. Call start() once
// per test: the recursive copy has no overwrite option and throws when it meets files that are
// already there.
class WindowProgram : public ::testing::Test {
protected:
    std::filesystem::path project() const { return folder_.path() / "Garden.tovelproject"; }

    // `served`: the copy is served by the real project server, and edits go
    // through the real edit helper to it.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& switches, bool served = false) {
        std::filesystem::copy(kSample, project(), std::filesystem::copy_options::recursive);
        std::vector<std::string> serving;
        if (served) {
            server_ = startProjectServer(kProjectServer, project(), folder_.path());
            // Without an address there is nothing for the editor to connect to. Tests that ask for
            // a server therefore check the returned pointer before they use it.
            if (server_.address.empty()) return nullptr;
            serving = {"--address", server_.address};
        }
        SpawnRequest request;
        request.program = "/bin/sh";
        // The shell takes kProgram as $0 and the rest as "$@", which keeps each argument whole.
        // 2>&1 puts error output into the same stream as normal output, so one reader sees both.
        // exec replaces the shell with the editor, so a later signal() and wait() act on the
        // editor itself and not on a shell around it.
        request.arguments = {"-c", "exec \"$0\" \"$@\" 2>&1", kProgram, "--project-server-url", "", "--project",
                             project().string(), "--scene", "Scenes/Main.usda", "--edit-client",
                             served ? kEditClient : kStandin, "--inspector", kInspector, "--local-mode"};
        request.arguments.insert(request.arguments.end(), serving.begin(), serving.end());
        // The runtime and configuration folders lie in the temporary folder, which keeps a run
        // apart from the settings of the user who starts the tests. The switches of the test,
        // which turn on its timing run, are added after these.
        std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless",
                                             "SDL_AUDIODRIVER=dummy",
                                             "XDG_RUNTIME_DIR=" + folder_.path().string(),
                                             "XDG_CONFIG_HOME=" + (folder_.path() / "config").string()};
        environment.insert(environment.end(), switches.begin(), switches.end());
        request.environment = environmentWith(environment);
        request.pipeInput = false;
        return ChildProcess::spawn(request);
    }
    // Keeps the order of the lines and cuts the prefix off: "Tovel selection timing: autorun end"
    // becomes "end". The rfind call with position 0 matches only at the start of a line.
    static std::vector<std::string> withPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
        }
        return found;
    }

    // Every text layer of the project copy holding `text`, read as any
    // reader of the folder does: the server writes its logged edits first.
    std::vector<std::string> layersHolding(const std::string& text) const {
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns a vector.
        EXPECT_EQ(flush_project_files(project()), "");
        std::vector<std::string> found;
        // The directory iterator gives no fixed order, so a test that expects several layers here
        // would have to sort them first.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(project())) {
            if (entry.path().extension() != ".usda") continue;
            std::ifstream in(entry.path());
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (content.find(text) != std::string::npos) found.push_back(entry.path().string());
        }
        return found;
    }

    // Members are destroyed in reverse order, so server_ goes before the folder it serves from.
    // Keep folder_ declared first.
    TemporaryFolder folder_;
    RunningProjectServer server_;
};

TEST_F(WindowProgram, SelectionRunNamesTheVisibleRowsTwiceAndThePictureIsSaved) {
    const auto shots = folder_.path() / "shots";
    auto editor = start({"TOVEL_SELECTION_TIMING=1", "TOVEL_SELECTION_TIMING_AUTORUN=1",
                         "TOVEL_EDITOR_SCREENSHOTS=" + shots.string()});
    std::string buffer;
    std::vector<std::string> lines;
    // The same buffer and lines go into the later readUntil call, so output that has already been
    // read is not lost between the two waits.
    ASSERT_TRUE(readUntil(*editor, buffer, lines, "Tovel selection timing: autorun end")) << lines.size();
    const auto own = withPrefix(lines, "Tovel selection timing: autorun ");
    ASSERT_FALSE(own.empty());
    const auto begin = std::find_if(own.begin(), own.end(), [](const std::string& line) {
        return line.rfind("begin count=", 0) == 0;
    });
    ASSERT_NE(begin, own.end());
    // stoi stops at the first character that is not a digit, so more text may follow the count.
    // The number is taken from the run itself, as the visible rows decide it.
    const int targets = std::stoi(begin->substr(std::string("begin count=").size()));
    EXPECT_GE(targets, 2);
    EXPECT_LE(targets, 12);
    std::vector<std::string> selected;
    // regex_match must cover the whole line: round 1 or 2, an absolute path without spaces and a
    // time with exactly three decimals. A line in another form is not collected and shows up as a
    // wrong size below.
    const std::regex selectedLine("round=([12]) selected path=(/\\S*) elapsed_ms=\\d+\\.\\d{3}");
    for (const std::string& line : own) {
        std::smatch match;
        if (std::regex_match(line, match, selectedLine)) selected.push_back(match[2]);
    }
    // Must stop the test on failure, since the loop below reads up to index 2 * targets - 1. With
    // 5 targets, entries 0 to 4 are the first round and 5 to 9 the second, and both must visit the
    // same paths in the same order.
    ASSERT_EQ(selected.size(), static_cast<std::size_t>(2 * targets));
    EXPECT_EQ(selected.front(), "/World");
    for (int i = 0; i < targets; ++i) EXPECT_EQ(selected[i], selected[i + targets]);
    EXPECT_EQ(own.back(), "end");

    // Wait for this line before looking at the file: file_size throws if the picture does not
    // exist yet.
    ASSERT_TRUE(readUntil(*editor, buffer, lines, "Tovel editor screenshot: saved window.png"));
    EXPECT_GT(std::filesystem::file_size(shots / "window.png"), 0u);
    editor->signal(SIGTERM);
    // An exit status of 0 after SIGTERM means that the editor has to end in an orderly way when it
    // gets the signal.
    EXPECT_EQ(editor->wait(), 0);
}

TEST_F(WindowProgram, HierarchyRunTogglesTheFirstRowWithChildren) {
    auto editor = start({"TOVEL_HIERARCHY_TIMING=1", "TOVEL_HIERARCHY_TIMING_AUTORUN=1"});
    std::string buffer;
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(*editor, buffer, lines, "Vorn hierarchy timing: autorun complete")) << lines.size();
    const auto own = withPrefix(lines, "Vorn hierarchy timing: autorun ");
    // The closing "complete" line carries the prefix too, so two lines are the least that a run
    // with a beginning and an end can give.
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(own.front().rfind("begin path=/World visible_rows=", 0), 0u) << own.front();
    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(), 0);
}

TEST_F(WindowProgram, StructuralRunAgainstTheServerLogsEveryStepAndLeavesNoPrimBehind) {
    auto editor = start({"TOVEL_STRUCTURAL_TIMING_AUTORUN=1"}, true);
    ASSERT_NE(editor, nullptr) << "the project server never listened";
    std::string buffer;
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(*editor, buffer, lines, "Vorn structural autorun: complete")) << lines.size();
    const auto own = withPrefix(lines, "Vorn structural autorun: ");
    std::vector<std::string> steps;
    // Only the step name is captured. The time must have one decimal, but its value is left open,
    // so a slow machine does not fail the test here.
    const std::regex stepLine("(add|duplicate|reparent|delete-child|delete-duplicate) visibleMs=\\d+\\.\\d");
    for (const std::string& line : own) {
        EXPECT_EQ(line.find("TIMEOUT"), std::string::npos) << line;
        std::smatch match;
        if (std::regex_match(line, match, stepLine)) steps.push_back(match[1]);
    }
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.front().rfind("begin base=/World/PerfAuto", 0), 0u) << own.front();
    // Comparing whole vectors checks the order as well: a missing, repeated or swapped step fails.
    EXPECT_EQ(steps, (std::vector<std::string>{"add", "duplicate", "reparent", "delete-child", "delete-duplicate"}));
    EXPECT_EQ(own.back(), "complete");

    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(), 0);
    // The server writes what it holds before it ends: the saved scene has no
    // prim of the run left.
    server_.process->signal(SIGTERM);
    // The wait has to come before the layers are read, or the server could still be writing them.
    // The search is for plain text, so any prim whose name contains PerfAuto is found, in every
    // .usda layer of the copy.
    server_.process->wait();
    EXPECT_EQ(layersHolding("PerfAuto"), std::vector<std::string>{});
}

TEST_F(WindowProgram, PlayRunSamplesTwelveTimesOnceTheViewportIsConnected) {
    auto editor = start({"TOVEL_PLAY_TIMING=1", "TOVEL_PLAY_TIMING_AUTORUN=1"}, true);
    ASSERT_NE(editor, nullptr) << "the project server never listened";
    std::string buffer;
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(*editor, buffer, lines, "Vorn play timing: autorun-complete samples=12")) << lines.size();
    // The prefix ends in "autorun-", so "autorun-sample=3 play-serial=7" is kept as "sample=3
    // play-serial=7", the form that the pattern below expects.
    const auto own = withPrefix(lines, "Vorn play timing: autorun-");
    ASSERT_FALSE(own.empty());
    // "ready" comes only once the embedded viewport reports itself connected.
    EXPECT_EQ(own.front().rfind("ready attempt=", 0), 0u) << own.front();
    std::vector<int> samples;
    const std::regex sampleLine("sample=(\\d+) play-serial=\\d+");
    for (const std::string& line : own) {
        std::smatch match;
        if (std::regex_match(line, match, sampleLine)) samples.push_back(std::stoi(match[1]));
    }
    // The numbers must run from 1 to 12 without a gap or a repeat. The closing "complete
    // samples=12" line does not match the pattern, so it adds no thirteenth entry. The play serial
    // only has to be digits.
    EXPECT_EQ(samples, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(), 0);
}

}  // namespace
}  // namespace tovel::editor
