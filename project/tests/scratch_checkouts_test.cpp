#include "project/scratch_checkouts.hpp"

#include "project/tests/temp_folder.hpp"
#include "project/workspace_checkouts.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tovel {
namespace {

namespace fs = std::filesystem;

TEST(ScratchCheckouts, TheTokenIsReadFromEveryScratchNameAndNoOtherName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {".main-commit-12-345", "12-345"},
        {".metadata-12-345", "12-345"},
        {".remote-bootstrap-12-345", "12-345"},
        {".main-materialize-12-345", "12-345"},
        {".workspace-commit-feature-2-12-345", "12-345"},
        {".workspace-restore-feature-2-12-345-1700000000000", "12-345"},
        {".workspace-restore-feature-2-12-345-1700000000000-selected-tree", "12-345"},
        // Named workspace checkouts and anything else stay unrecognised.
        {"feature-2", ""},
        {"metadata-12-345", ""},  // a workspace may be called that
        {"12-345", ""},
        {".main-commit-", ""},
        {".main-commit-12-345-extra", ""},
        {".main-commit-12", ""},
        {".workspace-commit-12-345", ""},
        {".history-preview", ""},
    };
    for (const auto& [name, token] : cases) EXPECT_EQ(scratch_checkout_token(name), token) << name;
}

class ScratchCheckoutsTest : public test::TempFolderTest {};

TEST_F(ScratchCheckoutsTest, OwnAndDeadProcessesScratchGoesAndNothingElse) {
    const fs::path project = root_ / "Game.tovelproject";
    const fs::path base = workspace_checkout_base(project);
    const std::string own = workspace_process_token();
    // A pid above any pid_max: that process cannot be running.
    const std::string dead = "2147483000-1";
    // The parent of this test runs, so its scratch stays.
    const std::string alive = std::to_string(::getppid()) + "-1";
    // This pid with another token: an earlier run in the same pid space.
    const std::string earlier = std::to_string(::getpid()) + "-1";
    for (const std::string& name :
         {".main-commit-" + own, ".main-commit-" + dead, ".metadata-" + alive, ".main-commit-" + earlier,
          ".workspace-commit-feature-" + dead, std::string("feature"), std::string("12-34"), "metadata-" + dead,
          ".history-preview/main/abc/" + dead, ".history-preview/main/abc/" + alive}) {
        fs::create_directories(base / name);
    }
    std::ofstream(base / ".history-preview/main/abc" / ("." + dead + ".ready")) << "";

    EXPECT_EQ(remove_stale_scratch_checkouts(project), 5u);
    const auto exists = [&](const std::string& name) { return fs::exists(base / name); };
    EXPECT_FALSE(exists(".main-commit-" + dead));
    EXPECT_FALSE(exists(".main-commit-" + earlier));
    EXPECT_FALSE(exists(".workspace-commit-feature-" + dead));
    EXPECT_FALSE(exists(".history-preview/main/abc/" + dead));
    EXPECT_FALSE(exists(".history-preview/main/abc/." + dead + ".ready"));
    for (const std::string& kept : {".main-commit-" + own, ".metadata-" + alive, "metadata-" + dead, std::string("feature"),
                                    std::string("12-34"), ".history-preview/main/abc/" + alive}) {
        EXPECT_TRUE(exists(kept)) << kept;
    }

    {
        const OwnScratchCheckoutsCleanup cleanup({project});
    }
    EXPECT_FALSE(exists(".main-commit-" + own));
    EXPECT_TRUE(exists(".metadata-" + alive));
}

// Links under the folder are never followed out of it: a scratch-named link
// goes as a link, and a link on the way to history previews is left alone.
TEST_F(ScratchCheckoutsTest, LinksAreRemovedOrSkippedNeverFollowed) {
    const fs::path project = root_ / "Game.tovelproject";
    const fs::path base = workspace_checkout_base(project);
    const std::string dead = "2147483000-1";
    const fs::path outside = root_ / "elsewhere";
    fs::create_directories(outside / "main" / "abc" / dead);
    std::ofstream(outside / "work.txt") << "keep";
    fs::create_directories(base);
    fs::create_directory_symlink(outside, base / (".main-commit-" + dead));
    fs::create_directory_symlink(outside, base / ".history-preview");

    EXPECT_EQ(remove_stale_scratch_checkouts(project), 1u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / (".main-commit-" + dead))));
    EXPECT_TRUE(fs::exists(outside / "work.txt"));
    EXPECT_TRUE(fs::exists(outside / "main" / "abc" / dead));

    // One level further down: a workspace folder that is a link.
    fs::remove(base / ".history-preview");
    fs::create_directories(base / ".history-preview");
    fs::create_directory_symlink(outside / "main", base / ".history-preview" / "main");
    EXPECT_EQ(remove_stale_scratch_checkouts(project), 0u);
    EXPECT_TRUE(fs::exists(outside / "main" / "abc" / dead));
}

}  // namespace
}  // namespace tovel
