// Finding the user's agent: configured path, home candidates, system
// folders, then PATH; only regular files this user may run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/usd_editor/model/agent/agent_executable.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Builds small shell files in a temporary folder and asks localAgentExecutable which one it would
// run. The tests vary the home folder, the PATH text and the configured path it is given, and
// change what lies at each place. One test adds better places step by step; the other offers
// entries that must be passed over.
class AgentExecutableTest : public ::testing::Test {
protected:
    // The mode replaces the file's permissions, so a test passing only read and write gets a file
    // without any execute bit.
    fs::path program(const fs::path& path, fs::perms mode = fs::perms::owner_all) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, mode);
        return path;
    }
    TemporaryFolder folder_;
    fs::path home() const { return folder_.path() / "home"; }
};

TEST_F(AgentExecutableTest, SearchOrder) {
    const fs::path onPath = program(folder_.path() / "bin" / "codex");
    // The first PATH entry is relative and the second names a folder that is not created, so the
    // search has to get past both to reach bin.
    const std::string path = "relative/bin:" + (folder_.path() / "empty").string() + ":" + onPath.parent_path().string();
    EXPECT_EQ(localAgentExecutable(VornAgentProvider::codex, {home(), path, ""}), onPath.string());
    // Earlier programs stay in place, so each new result proves precedence: .local/bin beats
    // .npm-global/bin, which beats PATH.
    const fs::path npm = program(home() / ".npm-global/bin/codex");
    EXPECT_EQ(localAgentExecutable(VornAgentProvider::codex, {home(), path, ""}), npm.string());
    const fs::path local = program(home() / ".local/bin/codex");
    EXPECT_EQ(localAgentExecutable(VornAgentProvider::codex, {home(), path, ""}), local.string());
    const fs::path configured = program(folder_.path() / "mine" / "my-codex");
    EXPECT_EQ(localAgentExecutable(VornAgentProvider::codex, {home(), path, configured.string()}), configured.string());
    // Claude has its own names and home places.
    if (!fs::exists("/usr/local/bin/claude") && !fs::exists("/usr/bin/claude")) {
        EXPECT_EQ(localAgentExecutable(VornAgentProvider::claude, {home(), path, ""}), std::nullopt);
    }
    const fs::path claude = program(home() / ".claude/local/claude");
    EXPECT_EQ(localAgentExecutable(VornAgentProvider::claude, {home(), path, ""}), claude.string());
}

TEST_F(AgentExecutableTest, SkipsWhatCannotRun) {
    if (fs::exists("/usr/local/bin/codex") || fs::exists("/usr/bin/codex")) GTEST_SKIP() << "codex is installed";
    program(home() / ".local/bin/codex", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(home() / ".npm-global/bin/codex");  // a folder
    const fs::path target = program(folder_.path() / "real" / "codex-1.0");
    fs::create_directories(folder_.path() / "bin");
    fs::create_symlink(target, folder_.path() / "bin" / "codex");
    // The configured path is relative and is passed over. Both home candidates cannot run either,
    // which leaves PATH.
    const AgentSearchPaths paths{home(), (folder_.path() / "bin").string(), "relative/codex"};
    // The link's own path is expected, not its target codex-1.0.
    EXPECT_EQ(localAgentExecutable(VornAgentProvider::codex, paths), (folder_.path() / "bin" / "codex").string());
    EXPECT_EQ(localAgentExecutable(VornAgentProvider::codex, {home(), "", ""}), std::nullopt);
    EXPECT_EQ(localAgentExecutable(VornAgentProvider::codex, {}), std::nullopt);
}

}  // namespace
}  // namespace tovel::editor
