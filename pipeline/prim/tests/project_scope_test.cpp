/*
 * Tests scope lookup and containment on a real folder tree, since resolving links needs a file
 * system, and then the two plain text rules for prototype paths and store URIs. The fixture builds
 * the tree before each of its tests and removes it afterwards, so a link made in one test is not
 * seen by another.
 */
#include "pipeline/prim/project_scope.hpp"
#include "pipeline/prim/prim_readers.hpp"
#include "pipeline/prim/store_uri.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tovel {
namespace {

namespace fs = std::filesystem;

class ProjectScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes that run at the same time out of each
        // other's folders.
        root_ = fs::temp_directory_path() /
                ("tovel-scope-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same name may have left; an old link would make
        // create_symlink throw.
        fs::remove_all(root_);
        fs::create_directories(root_ / "Game.tovelproject" / "Scenes" / "Deep");
        fs::create_directories(root_ / "Loose");
        fs::create_directories(root_ / "Outside");
        std::ofstream(root_ / "Outside" / "secret.lua") << "x";
        std::ofstream(root_ / "Game.tovelproject" / "a.lua") << "x";
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(ProjectScopeTest, NearestPackageElseTheScenesFolder) {
    // The temporary folder may itself be reached through a link, and the scope comes back
    // resolved, so the expected paths must be resolved too.
    const fs::path real = fs::canonical(root_);
    EXPECT_EQ(scene_project_scope(root_ / "Game.tovelproject" / "Scenes" / "Deep" / "m.usda"), real / "Game.tovelproject");
    // Relies on no folder above the temporary one being a project package. Neither scene file
    // exists: only the folders matter.
    EXPECT_EQ(scene_project_scope(root_ / "Loose" / "m.usda"), real / "Loose");
}

TEST_F(ProjectScopeTest, FilesAreJudgedAfterResolvingLinksAndDots) {
    const fs::path scope = root_ / "Game.tovelproject";
    fs::create_symlink(root_ / "Outside" / "secret.lua", scope / "link.lua");
    fs::create_directory_symlink(root_ / "Outside", scope / "linked");
    // "missing/later.png" counts as inside although it does not exist, while both linked paths are
    // judged by their target in "Outside".
    const struct {
        fs::path file;
        bool inside;
    } cases[] = {
        {scope / "a.lua", true},
        {scope / "Scenes" / ".." / "a.lua", true},
        {scope / "missing" / "later.png", true},
        {scope / ".." / "Outside" / "secret.lua", false},
        {scope / "link.lua", false},
        {scope / "linked" / "secret.lua", false},
        {scope, false},
        {root_ / "Game.tovelproject2" / "a.lua", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_within_project_scope(scope, c.file), c.inside) << c.file;
}

TEST(PrimPathRulesTest, PrototypeSubtreeAndStoreUris) {
    EXPECT_TRUE(is_reusable_prototype_path("/__VornPrototypes"));
    EXPECT_TRUE(is_reusable_prototype_path("/__VornPrototypes/A"));
    EXPECT_FALSE(is_reusable_prototype_path("/__VornPrototypesX"));
    EXPECT_FALSE(is_reusable_prototype_path("/World/__VornPrototypes"));
    EXPECT_TRUE(is_store_uri("tovel-store://"));
    EXPECT_TRUE(is_store_uri("tovel-store://mesh/crate"));
    EXPECT_FALSE(is_store_uri("tovel-store:/mesh/crate"));
    EXPECT_FALSE(is_store_uri("TOVEL-STORE://mesh/crate"));
}

}  // namespace
}  // namespace tovel
