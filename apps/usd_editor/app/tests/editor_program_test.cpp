// TovelUsdEditor as a program: offscreen on a copy of the sample with project
// timing on, it loads the stage, publishes its client document and ends with
// status 0 on SIGTERM, leaving no helper behind.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

#include "apps/usd_editor/app/tests/program_run.hpp"
#include "apps/usd_editor/model/process/child_process.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

TEST(EditorProgram, OpensTheSampleAndEndsOnSigterm) {
    TemporaryFolder folder;
    const auto project = folder.path() / "Garden.tovelproject";
    std::filesystem::copy(kSample, project, std::filesystem::copy_options::recursive);
    const std::string record = (folder.path() / "helper.txt").string();
    SpawnRequest request;
    // Standard error joins standard output so one pipe carries the timing lines.
    request.program = "/bin/sh";
    request.arguments = {"-c", "exec \"$0\" \"$@\" 2>&1", kProgram, "--project-server-url", "", "--project",
                         project.string(), "--scene", "Scenes/Main.usda", "--edit-client", kStandin,
                         "--inspector", kInspector, "--local-mode"};
    const std::string runtime = "XDG_RUNTIME_DIR=" + folder.path().string();
    request.environment = environmentWith({"QT_QPA_PLATFORM=offscreen", "TOVEL_PROJECT_SWITCH_TIMING=1", runtime,
                                           "XDG_CONFIG_HOME=" + (folder.path() / "config").string(),
                                           "EDITOR_STANDIN_MODE=record", "EDITOR_STANDIN_RECORD=" + record});
    request.pipeInput = false;
    auto editor = ChildProcess::spawn(request);
    std::string buffer;
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(*editor, buffer, lines, "client document ready")) << lines.size();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Vorn project timing: stage refresh completed generation=1"),
              lines.end());
    EXPECT_EQ(lines.back().rfind("Vorn project timing: client document ready generation=", 0), 0u) << lines.back();

    // A second editor started with a link hands it to the running one and ends with 0.
    SpawnRequest second;
    second.program = kProgram;
    second.arguments = {"vorn-editor://open?project=p1"};
    second.environment = environmentWith({"QT_QPA_PLATFORM=offscreen", runtime,
                                          "XDG_CONFIG_HOME=" + (folder.path() / "config").string()});
    second.pipeInput = false;
    EXPECT_EQ(ChildProcess::spawn(second)->wait(), 0);

    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(), 0);

    // Every edit helper was prewarmed and is gone. The first refresh picks the
    // default edit layer, which replaces the first helper. A helper is told to
    // quit, unless its prewarm was still waiting for the "ping" answer when it
    // was let go; then it is stopped by signal, since neither replacing a
    // helper nor quitting waits on one.
    std::ifstream in(record);
    std::vector<std::vector<std::string>> helpers;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("pid:", 0) == 0) helpers.emplace_back();
        ASSERT_FALSE(helpers.empty()) << line;
        helpers.back().push_back(line);
    }
    ASSERT_FALSE(helpers.empty());
    for (const auto& lines : helpers) {
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        EXPECT_NE(std::find(lines.begin(), lines.end(), "line:ping"), lines.end()) << text;
        EXPECT_TRUE(lines.back() == "line:quit" || lines.back() == "line:ping") << text;
        const pid_t helper = static_cast<pid_t>(std::stol(lines.front().substr(4)));
        EXPECT_NE(::kill(helper, 0), 0) << "helper " << helper << " is still there";
    }
}

}  // namespace
}  // namespace tovel::editor
