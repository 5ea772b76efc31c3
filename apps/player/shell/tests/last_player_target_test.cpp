/*
 * Checks the saved-target file byte for byte, its round trip and the cases that must not save or
 * load. Each test gets its own folder under the temp directory, where path_ repeats the layout
 * that last_player_target_path builds below the data home. The last test changes process-wide
 * environment variables and puts back the ones that held a value.
 */
#include "apps/player/shell/last_player_target.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tovel::runtime {
namespace {

namespace fs = std::filesystem;

class LastPlayerTarget : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart.
        folder_ = fs::temp_directory_path() / ("tovel-last-target-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run may have left under the same name; the folder is then missing
        // until a test writes.
        fs::remove_all(folder_);
        path_ = folder_ / "Vorn Player" / "last-target";
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string file_text() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write_text(const std::string& text) const {
        fs::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }

    fs::path folder_;
    fs::path path_;
};

TEST_F(LastPlayerTarget, WritesTheExactVersionTwoBytesAndReadsThemBack) {
    const PlayerTarget target{"http://127.0.0.1:50051", "p-1", "Scenes/Main.usda", "", "127.0.0.1:50051"};
    // Nothing has created the folders yet, so success also depends on the write making them.
    ASSERT_TRUE(save_last_player_target(target, path_));
    EXPECT_EQ(file_text(),
              "2\n\"http://127.0.0.1:50051\"\n\"p-1\"\n\"Scenes/Main.usda\"\n\"main\"\n\"127.0.0.1:50051\"\n");
    // The file stores the default workspace name, so that one field comes back different from what
    // was saved.
    auto expected = target;
    expected.workspace = "main";
    EXPECT_EQ(load_last_player_target(path_), expected);
}

TEST_F(LastPlayerTarget, QuotesAndBackslashesSurvive) {
    const PlayerTarget target{"https://a", "p\"q\\r", "Scenes/A \"B\".usda", "ws\\1", "grpcs://a:443"};
    ASSERT_TRUE(save_last_player_target(target, path_));
    EXPECT_EQ(load_last_player_target(path_), target);
}

TEST_F(LastPlayerTarget, FilesThatDoNotLoad) {
    const char* files[] = {
        "1\n\"s\"\n\"p\"\n\"c\"\n\"main\"\n\"a\"\n",  // another version
        "2\n\"s\"\n\"p\"\n\"c\"\n\"main\"\n",         // missing last line
        "2\n\"s\"\n\"\"\n\"c\"\n\"main\"\n\"a\"\n",  // empty project id
        "two\n",
        "",
    };
    for (const char* text : files) {
        write_text(text);
        EXPECT_EQ(load_last_player_target(path_), std::nullopt) << text;
    }
    // A missing file gives no value, the same as a malformed one.
    fs::remove_all(folder_);
    EXPECT_EQ(load_last_player_target(path_), std::nullopt);
}

TEST_F(LastPlayerTarget, IncompleteTargetIsNotSavedAndLeavesTheFile) {
    // Any bytes do here, as the test only compares them before and after the refused save.
    write_text("kept");
    const PlayerTarget missing_address{"https://a", "p", "s", "w", ""};
    EXPECT_FALSE(save_last_player_target(missing_address, path_));
    EXPECT_EQ(file_text(), "kept");
}

TEST_F(LastPlayerTarget, PathFollowsXdgDataHomeAndNeedsAHome) {
    // Copied into strings because later setenv and unsetenv calls may invalidate getenv's pointer.
    const std::string saved_xdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    EXPECT_EQ(last_player_target_path(), path_);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/u", 1);
    EXPECT_EQ(last_player_target_path(), fs::path("/home/u/.local/share/Vorn Player/last-target"));
    ::unsetenv("HOME");
    EXPECT_EQ(last_player_target_path(), std::nullopt);
    // The required fields are filled, so it is the missing path that makes this fail.
    EXPECT_FALSE(save_last_player_target({"https://a", "p", "s", "", "a"}));
    if (!saved_home.empty()) ::setenv("HOME", saved_home.c_str(), 1);
    if (!saved_xdg.empty()) ::setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
}

}  // namespace
}  // namespace tovel::runtime
