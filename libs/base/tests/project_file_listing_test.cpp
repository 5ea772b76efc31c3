// The project listing on real folders: what it leaves out, how links are
// judged, and that the path loses the folder's prefix once only.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "libs/base/project_file_listing.hpp"

namespace tovel {
namespace {

namespace fs = std::filesystem;

// Builds a throwaway project one level below its temporary folder, so tests can place files beside
// the project, outside its root, and still have everything removed together.
class ProjectFileListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        // A random number instead of a fixed name keeps parallel runs apart.
        base_ = fs::temp_directory_path() / ("tovel-listing-" + std::to_string(seed()));
        root_ = base_ / "Garden";
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(base_); }
    void write(const fs::path& relative) {
        // Parents are created first because an output stream does not make missing folders.
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << "x";
    }
    // Directory iteration order is unspecified, so the result is sorted before comparison. The
    // order is by byte, which puts "Scenes/Main.usda" before "b.lua".
    std::vector<std::string> sortedListing() const {
        std::vector<std::string> files = list_project_files(root_);
        std::sort(files.begin(), files.end());
        return files;
    }

    // One path asked about alone is named as the whole walk names it.
    void expectEachAskedAsListed(const std::vector<std::string>& asked) const {
        // Binary search relies on this list being sorted. Expected answers come from the walk
        // itself, so the single-path query and the full listing cannot drift apart unnoticed.
        const std::vector<std::string> listed = sortedListing();
        for (const std::string& path : asked) {
            EXPECT_EQ(project_lists_file(root_, path), std::binary_search(listed.begin(), listed.end(), path)) << path;
        }
    }

    // Holds the project and whatever a test puts outside it; teardown removes this folder, not
    // just the root.
    fs::path base_;
    fs::path root_;
};

TEST_F(ProjectFileListingTest, LeavesOutHiddenReservedAndManifest) {
    // Reserved folder names and the manifest count only at the top level, so
    // "Assets/Build/kept.png" and "Assets/project.json" are listed. Hidden names are left out at
    // every depth tried, as "Scenes/.hidden.usda" shows.
    const std::vector<std::string> files{"b.lua", "A.png", "project.json", "Cooked/x.bin", ".git/config", "Build/out.o",
                                         "Contents/a.txt", ".derived/d.bin", ".skerry/objects/1", "Scenes/.hidden.usda",
                                         "Scenes/Main.usda", "Assets/Build/kept.png", "Assets/project.json",
                                         "Content/sha256/0b/96/0b96.blob", "Content/skerry_mirror/p/ab/h/c.blob",
                                         "Content/Logo.png"};
    for (const std::string& file : files) write(file);
    fs::create_directories(root_ / "Empty");
    EXPECT_EQ(sortedListing(), (std::vector<std::string>{"A.png", "Assets/Build/kept.png", "Assets/project.json",
                                                         "Content/Logo.png", "Scenes/Main.usda", "b.lua"}));
    std::vector<std::string> asked = files;
    // Folders, a missing file and the empty path are not files in the listing, so asking about
    // them must answer no.
    asked.insert(asked.end(), {"Empty", "Scenes", "missing.png", ""});
    expectEachAskedAsListed(asked);
}

TEST_F(ProjectFileListingTest, LinksStayInsideTheProject) {
    write("Scenes/Main.usda");
    std::ofstream(base_ / "outside.png") << "x";
    fs::create_directories(base_ / "OutsideFolder");
    std::ofstream(base_ / "OutsideFolder" / "far.png") << "x";
    // Both links lead to things that exist but lie outside the root, so neither the file nor the
    // folder's contents may be listed.
    fs::create_symlink(base_ / "outside.png", root_ / "escape.png");
    fs::create_symlink(base_ / "OutsideFolder", root_ / "EscapeFolder");
    fs::create_symlink(root_ / "Scenes" / "Main.usda", root_ / "alias.usda");
    // This link points back at the root; a walk that followed it would meet the same files again
    // under ever longer paths.
    fs::create_symlink(root_, root_ / "Scenes" / "Loop");
    fs::create_symlink(root_ / "missing.png", root_ / "dangling.png");
    // The alias stays because its target is a regular file inside the project, and it is listed
    // under its own name, not the target's.
    EXPECT_EQ(sortedListing(), (std::vector<std::string>{"Scenes/Main.usda", "alias.usda"}));
    expectEachAskedAsListed({"Scenes/Main.usda", "alias.usda", "escape.png", "EscapeFolder/far.png", "EscapeFolder",
                             "Scenes/Loop/Scenes/Main.usda", "dangling.png"});
}

TEST_F(ProjectFileListingTest, ThePrefixGoesOnce) {
    // A folder inside the project repeating the project's own path must keep
    // its name: only the leading prefix is removed.
    const fs::path repeated = root_ / fs::relative(root_, "/") / "deep.png";
    // With a root of /tmp/t/Garden the file is /tmp/t/Garden/tmp/t/Garden/deep.png and must be
    // listed as tmp/t/Garden/deep.png.
    fs::create_directories(repeated.parent_path());
    std::ofstream(repeated) << "x";
    EXPECT_EQ(sortedListing(), (std::vector<std::string>{fs::relative(repeated, root_).generic_string()}));
}

// Neither an absent root nor a root that is a file is an error: both give an empty list.
TEST_F(ProjectFileListingTest, AMissingFolderListsNothing) {
    EXPECT_TRUE(list_project_files(root_ / "absent").empty());
    write("file.txt");
    EXPECT_TRUE(list_project_files(root_ / "file.txt").empty());
}

TEST(ProjectListingExclusion, ByName) {
    struct Case {
        const char* path;
        bool excluded;
    };
    // Matching is by whole path component: "Builder/a" is not "Build", and the dot inside "a.b"
    // does not make it hidden.
    for (const Case& row : {Case{"project.json", true}, Case{"Build/a", true}, Case{"Contents/a", true},
                            Case{"Cooked/a", true}, Case{".derived/a", true}, Case{"a/.b/c", true},
                            Case{"a/b/.c", true}, Case{"Builder/a", false}, Case{"a/Build/b", false},
                            Case{"a/project.json", false}, Case{"a.b/c", false},
                            Case{"Content/sha256/0b/96/x.blob", true}, Case{"Content/skerry_mirror/a", true},
                            Case{"Content/Logo.png", false}, Case{"a/Content/sha256/x", false}}) {
        EXPECT_EQ(project_listing_excludes(row.path), row.excluded) << row.path;
    }
}

}  // namespace
}  // namespace tovel
