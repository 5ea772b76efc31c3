// TovelUsdEditor's window as a program, offscreen on a copy of the sample:
// the selection and hierarchy timing runs drive the real window, and the
// window's picture is saved once the document is there.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <regex>

#include "apps/usd_editor/app/tests/program_run.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

class WindowProgram : public ::testing::Test {
protected:
    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& switches) {
        const auto project = folder_.path() / "Garden.tovelproject";
        std::filesystem::copy(kSample, project, std::filesystem::copy_options::recursive);
        SpawnRequest request;
        request.program = "/bin/sh";
        request.arguments = {"-c", "exec \"$0\" \"$@\" 2>&1", kProgram, "--project-server-url", "", "--project",
                             project.string(), "--scene", "Scenes/Main.usda", "--edit-client", kStandin,
                             "--inspector", kInspector, "--local-mode"};
        std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen",
                                             "XDG_RUNTIME_DIR=" + folder_.path().string(),
                                             "XDG_CONFIG_HOME=" + (folder_.path() / "config").string()};
        environment.insert(environment.end(), switches.begin(), switches.end());
        request.environment = environmentWith(environment);
        request.pipeInput = false;
        return ChildProcess::spawn(request);
    }
    static std::vector<std::string> withPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
        }
        return found;
    }

    TemporaryFolder folder_;
};

TEST_F(WindowProgram, SelectionRunNamesTheVisibleRowsTwiceAndThePictureIsSaved) {
    const auto shots = folder_.path() / "shots";
    auto editor = start({"TOVEL_SELECTION_TIMING=1", "TOVEL_SELECTION_TIMING_AUTORUN=1",
                         "TOVEL_EDITOR_SCREENSHOTS=" + shots.string()});
    std::string buffer;
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(*editor, buffer, lines, "Tovel selection timing: autorun end")) << lines.size();
    const auto own = withPrefix(lines, "Tovel selection timing: autorun ");
    ASSERT_FALSE(own.empty());
    const auto begin = std::find_if(own.begin(), own.end(), [](const std::string& line) {
        return line.rfind("begin count=", 0) == 0;
    });
    ASSERT_NE(begin, own.end());
    const int targets = std::stoi(begin->substr(std::string("begin count=").size()));
    EXPECT_GE(targets, 2);
    EXPECT_LE(targets, 12);
    std::vector<std::string> selected;
    const std::regex selectedLine("round=([12]) selected path=(/\\S*) elapsed_ms=\\d+\\.\\d{3}");
    for (const std::string& line : own) {
        std::smatch match;
        if (std::regex_match(line, match, selectedLine)) selected.push_back(match[2]);
    }
    ASSERT_EQ(selected.size(), static_cast<std::size_t>(2 * targets));
    EXPECT_EQ(selected.front(), "/World");
    for (int i = 0; i < targets; ++i) EXPECT_EQ(selected[i], selected[i + targets]);
    EXPECT_EQ(own.back(), "end");

    ASSERT_TRUE(readUntil(*editor, buffer, lines, "Tovel editor screenshot: saved window.png"));
    EXPECT_GT(std::filesystem::file_size(shots / "window.png"), 0u);
    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(), 0);
}

TEST_F(WindowProgram, HierarchyRunTogglesTheFirstRowWithChildren) {
    auto editor = start({"TOVEL_HIERARCHY_TIMING=1", "TOVEL_HIERARCHY_TIMING_AUTORUN=1"});
    std::string buffer;
    std::vector<std::string> lines;
    ASSERT_TRUE(readUntil(*editor, buffer, lines, "Vorn hierarchy timing: autorun complete")) << lines.size();
    const auto own = withPrefix(lines, "Vorn hierarchy timing: autorun ");
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(own.front().rfind("begin path=/World visible_rows=", 0), 0u) << own.front();
    editor->signal(SIGTERM);
    EXPECT_EQ(editor->wait(), 0);
}

}  // namespace
}  // namespace tovel::editor
