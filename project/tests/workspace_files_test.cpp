/*
 * These tests check that copying, mirroring and removing workspace files cannot change anything
 * outside the target checkout through a symbolic link. The fixture makes a source, a target and an
 * outside folder, and each operation is asked to handle Scenes/Main.usda. A link in the middle of
 * that path must make the operation throw, while a link as its last element is replaced by a real
 * file.
 */
#include "project/tests/temp_folder.hpp"
#include "project/workspace_files.hpp"

#include <functional>
#include <stdexcept>

namespace tovel {
namespace {

namespace fs = std::filesystem;

// A target checkout whose "Scenes" folder is a link to a folder outside it:
// no copy, mirror or removal may reach through that link.
class WorkspaceFileLinks : public test::TempFolderTest {
protected:
    // The base version must run first because it creates the folder that these three paths lie in.
    void SetUp() override {
        TempFolderTest::SetUp();
        source_ = root_ / "source";
        target_ = root_ / "target";
        outside_ = root_ / "outside";
        fs::create_directories(source_);
        fs::create_directories(target_);
        write(outside_ / "Main.usda", "outside bytes");
        fs::create_directory_symlink(outside_, target_ / "Scenes");
    }
    fs::path source_;
    fs::path target_;
    fs::path outside_;
};

TEST_F(WorkspaceFileLinks, WritesAndRemovalsNeverPassThroughALinkLeavingTheTarget) {
    struct Case {
        const char* name;
        bool source_has_file;
        std::function<void(const fs::path&, const fs::path&)> run;
    };
    // A named file that is absent from the source stands for a removal, so each selective
    // operation is tried both ways.
    const std::vector<Case> cases = {
        {"materialise a file", true,
         [](const fs::path& s, const fs::path& t) { (void)materialize_project_workspace_files_checked(s, t, {"Scenes/Main.usda"}); }},
        {"materialise a removal", false,
         [](const fs::path& s, const fs::path& t) { (void)materialize_project_workspace_files_checked(s, t, {"Scenes/Main.usda"}); }},
        {"mirror a selected file", true,
         [](const fs::path& s, const fs::path& t) { mirror_selected_project_files(s, t, {"Scenes/Main.usda"}); }},
        {"mirror a selected removal", false,
         [](const fs::path& s, const fs::path& t) { mirror_selected_project_files(s, t, {"Scenes/Main.usda"}); }},
        {"mirror every visible file", true, [](const fs::path& s, const fs::path& t) { mirror_visible_project_files(s, t); }},
    };
    for (const auto& c : cases) {
        fs::remove_all(source_);
        if (c.source_has_file) write(source_ / "Scenes" / "Main.usda", "checkout bytes");
        // The removal cases write no file, so the empty source folder has to be made here.
        fs::create_directories(source_);
        EXPECT_THROW(c.run(source_, target_), std::runtime_error) << c.name;
        EXPECT_EQ(read(outside_ / "Main.usda"), "outside bytes") << c.name;
        // The target is not rebuilt between cases, so the link must survive for the next one to
        // test anything.
        EXPECT_TRUE(fs::is_symlink(target_ / "Scenes")) << c.name;
    }
}

TEST_F(WorkspaceFileLinks, ALinkAsTheLastElementIsReplacedNotWrittenThrough) {
    // This removes the link itself and leaves the folder it points to.
    fs::remove(target_ / "Scenes");
    fs::create_directories(target_ / "Scenes");
    fs::create_symlink(outside_ / "Main.usda", target_ / "Scenes" / "Main.usda");
    write(source_ / "Scenes" / "Main.usda", "checkout bytes");
    // The count includes the replaced link as one changed file.
    EXPECT_EQ(materialize_project_workspace_files_checked(source_, target_, {"Scenes/Main.usda"}), 1u);
    EXPECT_FALSE(fs::is_symlink(target_ / "Scenes" / "Main.usda"));
    EXPECT_EQ(read(target_ / "Scenes" / "Main.usda"), "checkout bytes");
    EXPECT_EQ(read(outside_ / "Main.usda"), "outside bytes");
}

}  // namespace
}  // namespace tovel
