// TovelUsdEditor as a program: offscreen on a copy of the sample with project
// timing on, it loads the stage, publishes its client document and ends with
// status 0 on SIGTERM, leaving no helper behind.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

#include "apps/usd_editor/app/tests/program_run.hpp"
#include "apps/usd_editor/model/process/child_process.hpp"
#include "apps/usd_editor/model/stage_normalisation.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/records/project_response.hpp"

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
    // The project's files are listed at once and may publish a document of
    // their own; the one that matters carries the stage.
    ASSERT_TRUE(readUntil(*editor, buffer, lines, "stage refresh completed generation=1")) << lines.size();
    std::vector<std::string> afterStage;
    ASSERT_TRUE(readUntil(*editor, buffer, afterStage, "client document ready")) << afterStage.size();
    EXPECT_EQ(afterStage.back().rfind("Vorn project timing: client document ready generation=", 0), 0u)
        << afterStage.back();
    EXPECT_EQ(afterStage.back().find(" prims=0 "), std::string::npos) << afterStage.back();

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

// The body of a GET, read with curl.
std::string fetched(const std::string& url) {
    SpawnRequest request;
    request.program = "/usr/bin/curl";
    request.arguments = {"-s", url};
    request.environment = childEnvironment("");
    request.pipeInput = false;
    auto curl = ChildProcess::spawn(request);
    std::string body;
    char chunk[4096];
    for (long count; (count = curl->readOutput(chunk, sizeof chunk)) > 0;) body.append(chunk, static_cast<std::size_t>(count));
    curl->wait();
    return body;
}

TEST(EditorProgram, OpensAHostedProjectWithoutLocalFiles) {
    TemporaryFolder folder;
    const auto project = folder.path() / "HelloWorld.tovelproject";
    const RunningProjectServer server = serveSampleCopy(kProjectServer, kHelloWorld, project, folder.path());
    ASSERT_FALSE(server.address.empty());
    const std::string base = "http://" + server.address;
    const std::string query = "?p=hello-world-sample-0001&s=Scenes/Main.usda&w=main";
    const std::size_t prims =
        normalizedAuthoringStage(decode_record<RemoteStageResponse>(fetched(base + "/api/stage" + query)).stage)
            .prims.size();
    const std::size_t assets = decode_record<ProjectResponse>(fetched(base + "/api/project" + query)).assets.size();
    ASSERT_GT(prims, 0u);
    ASSERT_GT(assets, 0u);

    // No project folder: the stage and the files come from the server alone.
    SpawnRequest request;
    request.program = "/bin/sh";
    // Run from the scratch folder: nothing the editor resolves against its
    // working folder may find the project.
    request.arguments = {"-c", "cd \"$1\" || exit 1; shift; exec \"$0\" \"$@\" 2>&1", kProgram,
                         folder.path().string(), "--project-server-url", base, "--project-id",
                         "hello-world-sample-0001", "--scene", "Scenes/Main.usda", "--address", server.address,
                         "--edit-client", kStandin, "--inspector", "/nonexistent/tovel_usd_inspector"};
    const std::string runtime = "XDG_RUNTIME_DIR=" + folder.path().string();
    request.environment = environmentWith({"QT_QPA_PLATFORM=offscreen", "TOVEL_PROJECT_SWITCH_TIMING=1", runtime,
                                           "XDG_CONFIG_HOME=" + (folder.path() / "config").string(),
                                           "EDITOR_STANDIN_MODE=record",
                                           "EDITOR_STANDIN_RECORD=" + (folder.path() / "helper.txt").string()});
    request.pipeInput = false;
    auto editor = ChildProcess::spawn(request);
    std::string buffer;
    std::vector<std::string> lines;
    const std::string ready = " prims=" + std::to_string(prims) + " assets=" + std::to_string(assets);
    ASSERT_TRUE(readUntil(*editor, buffer, lines, ready)) << (lines.empty() ? "" : lines.back());
    EXPECT_EQ(lines.back().rfind("Vorn project timing: client document ready generation=", 0), 0u) << lines.back();
    // An id with a relative scene names no folder: the server's list names
    // it, and the stage is asked for the scene in that folder.
    const std::string scene = (project / "Scenes" / "Main.usda").string();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&scene](const std::string& line) {
                               return line.rfind("Vorn project timing: stage refresh begin generation=", 0) == 0 &&
                                      line.find(" scene=" + scene + " ") != std::string::npos;
                           }),
              lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.rfind("Vorn project timing: project metadata request generation=", 0) == 0;
                           }),
              lines.end());
    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(), 0);
}

}  // namespace
}  // namespace tovel::editor
