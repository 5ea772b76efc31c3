// tovel_project_tool as the editor runs it: one request per process.

#include "tools/clients/tests/child_process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tovel::client {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;

// Separates a problem in running the program from the program's own result. A non-empty failure is
// reported here with both output streams, while the exit status is left to the caller because some
// cases expect 1 or 2.
ProgramRun run_project_tool_program(const std::vector<std::string>& arguments) {
    ProgramRun run = testing::run_program(TOVEL_PROJECT_TOOL_PROGRAM, arguments);
    EXPECT_EQ(run.failure, "") << run.out << run.err;
    return run;
}

TEST(ProjectToolProgram, UsageCreateAndFailureLine) {
    // Compared in full with stderr, so any change to the tool's commands or their spacing has to
    // be repeated here.
    const std::string usage =
        "usage:\n"
        "  tovel_project_tool create <Project.tovelproject> [--name <name>] [--template <scene.usda>]\n"
        "  tovel_project_tool scene <Project.tovelproject|scene.usda>\n"
        "  tovel_project_tool id <Project.tovelproject>\n"
        "  tovel_project_tool scene-ref <Project.tovelproject>\n"
        "  tovel_project_tool initialize-history <Project.tovelproject>\n"
        "  tovel_project_tool create-workspace <Project.tovelproject> <parent-workspace> <name> [--author <author>]\n"
        "  tovel_project_tool prepare-visual-restore-proof <Project.tovelproject>\n"
        "  tovel_project_tool restore-proof <Project.tovelproject>\n"
        "  tovel_project_tool commit-workspace <Project.tovelproject> <workspace> <project-relative-path>...\n"
        "  tovel_project_tool sync-workspace <Project.tovelproject> <workspace> <project-relative-path>...\n";
    // Covers no command, a command without its project, and sync-workspace with a workspace but no
    // path, which needs at least one. Usage errors exit with 2 and keep stdout empty, so a caller
    // reading stdout never takes the help for a result.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"create"}, {"sync-workspace", "P.tovelproject", "main"}}) {
        const ProgramRun run = run_project_tool_program(arguments);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, usage);
    }

    // The process id keeps test processes running side by side out of each other's directories.
    const fs::path root = fs::temp_directory_path() / ("tovel-project-tool-program-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, since create has to start
    // from a fresh path.
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path package = root / "Game.tovelproject";
    const ProgramRun created = run_project_tool_program({"create", package.string(), "--name", "My Game"});
    EXPECT_EQ(created.exit_status, 0) << created.err;
    // Stdout holds just the package path and a newline, so it can be read back directly.
    EXPECT_EQ(created.out, package.string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(package / "project.json"));
    const ProgramRun scene_ref = run_project_tool_program({"scene-ref", package.string()});
    EXPECT_EQ(scene_ref.exit_status, 0);
    EXPECT_EQ(scene_ref.out, "Scenes/Main.usda\n");

    // The history commands reach the real store.
    fs::create_directories(root / "remote");
    // The remote is a directory under root, reached through a file URL, so the history step stays
    // on this machine. The second variable has no value at all, which is distinct from an empty
    // string.
    testing::ProgramOptions with_remote;
    with_remote.environment["TOVEL_SKERRY_REMOTE_URL"] = "file://" + (root / "remote").string();
    with_remote.environment["VORN_SKERRY_REMOTE_URL"] = std::nullopt;
    const fs::path tracked = root / "Tracked.tovelproject";
    // Stops the test on failure, because initialize-history below works on this project.
    ASSERT_EQ(testing::run_program(TOVEL_PROJECT_TOOL_PROGRAM, {"create", tracked.string()}, with_remote).exit_status, 0);
    const ProgramRun initialized =
        testing::run_program(TOVEL_PROJECT_TOOL_PROGRAM, {"initialize-history", tracked.string()}, with_remote);
    EXPECT_EQ(initialized.exit_status, 0) << initialized.err;
    EXPECT_EQ(initialized.out, "Initialized project history at revision 1\n");

    // This path is never created. A well-formed command that fails exits with 1, not the 2 of a
    // usage error, and puts one prefixed line on stderr.
    const fs::path missing = root / "Missing.tovelproject";
    const ProgramRun failed = run_project_tool_program({"id", missing.string()});
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "tovel_project_tool: Project is not a directory: " + missing.string() + "\n");
    fs::remove_all(root);
}

}  // namespace
}  // namespace tovel::client
