// Files of a project changed through folders opened beneath its root: a
// folder swapped for a link leading out after the path was checked cannot
// take a write, a read or a removal out of the project.

#include "libs/base/new_file_writes.hpp"
#include "project/tests/temp_folder.hpp"
#include "server/project_asset_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;

class ProjectAssetFilesTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        project_ = root_ / "Game.tovelproject";
        outside_ = root_ / "outside";
        fs::create_directories(project_ / "Assets" / "Audio");
        fs::create_directories(outside_);
        std::ofstream(project_ / "Assets" / "Audio" / "ping.wav") << "inside";
        std::ofstream(outside_ / "ping.wav") << "outside";
    }
    ConfinedProjectPath confined(const std::string& relative, ConfinedTarget target) {
        std::string failure;
        auto path = confine_project_path(project_, project_, relative, target, failure);
        EXPECT_TRUE(path) << failure;
        return path.value_or(ConfinedProjectPath{});
    }
    // The checked folder moves aside and a link to the outside takes its name.
    void swap_audio_for_a_link_out() {
        fs::rename(project_ / "Assets" / "Audio", project_ / "Assets" / "Moved");
        fs::create_symlink(outside_, project_ / "Assets" / "Audio");
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path project_;
    fs::path outside_;
};

TEST_F(ProjectAssetFilesTest, AFolderOpenedBeforeTheSwapKeepsItsWritesInside) {
    const OpenProjectFolder folder = open_project_folder(project_, project_, "Assets/Audio", false);
    swap_audio_for_a_link_out();
    EXPECT_EQ(writeNewFileAt(folder.fd.get(), "hit", "wav", "bytes"), "hit.wav");
    EXPECT_EQ(read(project_ / "Assets" / "Moved" / "hit.wav"), "bytes");
    EXPECT_FALSE(fs::exists(outside_ / "hit.wav"));
}

TEST_F(ProjectAssetFilesTest, PathsCheckedBeforeTheSwapAreNotFollowedOut) {
    const ConfinedProjectPath ping = confined("Assets/Audio/ping.wav", ConfinedTarget::regular_file);
    const ConfinedProjectPath folder = confined("Assets/Audio", ConfinedTarget::anything);
    swap_audio_for_a_link_out();
    EXPECT_THROW((void)open_project_file(project_, ping), std::runtime_error);
    EXPECT_THROW((void)open_folder_of(project_, ping), std::runtime_error);
    EXPECT_THROW(remove_project_file(project_, ping), std::runtime_error);
    EXPECT_THROW((void)open_project_folder(project_, project_, folder.relative, true), std::runtime_error);
    EXPECT_EQ(read(outside_ / "ping.wav"), "outside");
    EXPECT_EQ(read(project_ / "Assets" / "Moved" / "ping.wav"), "inside");
}

TEST_F(ProjectAssetFilesTest, LinksThatStayInsideAreFollowedAndMissingFoldersMade) {
    // An absolute link back into the project (which a resolution beneath the
    // root refuses outright) is checked by where it leads.
    fs::create_symlink(project_ / "Assets" / "Audio", project_ / "Assets" / "Sounds");
    const ConfinedProjectPath ping = confined("Assets/Sounds/ping.wav", ConfinedTarget::regular_file);
    const UniqueFd file = open_project_file(project_, ping);
    char byte = 0;
    EXPECT_EQ(::read(file.get(), &byte, 1), 1);
    EXPECT_EQ(byte, 'i');
    const OpenProjectFolder made = open_project_folder(project_, project_, "Assets/New/Deep", true);
    EXPECT_TRUE(fs::is_directory(project_ / "Assets" / "New" / "Deep"));
    EXPECT_EQ(made.absolute, project_ / "Assets/New/Deep");
    remove_project_file(project_, ping);
    EXPECT_FALSE(fs::exists(project_ / "Assets" / "Audio" / "ping.wav"));
}

}  // namespace
}  // namespace tovel::server
