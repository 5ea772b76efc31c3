// Which scenes a request may name: inside a served project only, whatever
// the path's spelling, and only scenes that exist.

#include "server/project_catalog.hpp"
#include "project/tests/temp_folder.hpp"
#include "server/tests/server_test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;

class ProjectCatalogTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        alpha_ = root_ / "Alpha.tovelproject";
        beta_ = root_ / "Beta.tovelproject";
        testing::make_project(alpha_, "Alpha");
        testing::make_project(beta_, "Beta");
        write(alpha_ / "Scenes" / "Other.usda", "#usda 1.0\n");
        write(root_ / "outside.usda", "#usda 1.0\n");
    }
    fs::path alpha_;
    fs::path beta_;
};

TEST_F(ProjectCatalogTest, ResolvesScenesInsideServedProjectsOnly) {
    fs::create_directory_symlink(root_, alpha_ / "Scenes" / "escape");
    const ProjectCatalog catalog({alpha_, beta_}, {});
    ASSERT_EQ(catalog.projects().size(), 2u);

    struct Case {
        std::string uri;
        std::string workspace;
        std::string scene;  // empty: refused
    };
    const std::string main_scene = (alpha_ / "Scenes" / "Main.usda").string();
    const std::vector<Case> cases = {
        {main_scene, "", main_scene},
        {alpha_.string(), "", main_scene},
        {alpha_.string() + "/", "", main_scene},
        {(alpha_ / "Scenes" / "." / "Other.usda").string(), "main", (alpha_ / "Scenes" / "Other.usda").string()},
        {(alpha_ / "Scenes" / ".." / "Scenes" / "Main.usda").string(), "", main_scene},
        {(beta_ / "Scenes" / "Main.usda").string(), "", (beta_ / "Scenes" / "Main.usda").string()},
        // Several projects: a relative scene names none of them.
        {"Scenes/Main.usda", "", ""},
        {"", "", ""},
        {(alpha_ / ".." / "outside.usda").string(), "", ""},
        {(root_ / "outside.usda").string(), "", ""},
        {(alpha_ / "Scenes" / "escape" / "outside.usda").string(), "", ""},
        {(alpha_ / "Scenes" / "Missing.usda").string(), "", ""},
        {(alpha_ / "Scenes").string(), "", ""},
        {"/etc/passwd", "", ""},
        {main_scene, "../x", ""},
        {main_scene, "Not A Workspace", ""},
        {std::string("/tmp/a\0b", 8), "", ""},
    };
    for (const Case& c : cases) {
        if (c.scene.empty()) {
            try {
                (void)catalog.resolve(c.uri, c.workspace);
                ADD_FAILURE() << "resolved " << c.uri;
            } catch (const ScopeNotFound& error) {
                // what() is a C string: a NUL in the URI ends it there.
                EXPECT_EQ(std::string(error.what()), "project not found: " + c.uri.substr(0, c.uri.find('\0')));
            }
            continue;
        }
        const SceneScope scope = catalog.resolve(c.uri, c.workspace);
        EXPECT_EQ(scope.scene.string(), c.scene) << c.uri;
        EXPECT_EQ(scope.workspace, "main") << c.uri;
    }
}

TEST_F(ProjectCatalogTest, OneProjectTakesRelativeScenesAndTheRootIsScanned) {
    const ProjectCatalog catalog({}, root_);
    ASSERT_EQ(catalog.projects().size(), 2u);
    const ProjectCatalog single({alpha_}, root_ / "no-such-folder");
    EXPECT_FALSE(fs::exists(root_ / "no-such-folder"));
    ASSERT_EQ(single.projects().size(), 1u);
    EXPECT_EQ(single.resolve("Scenes/Other.usda", "").scene, alpha_ / "Scenes" / "Other.usda");
    EXPECT_EQ(single.resolve("", "").scene, alpha_ / "Scenes" / "Main.usda");
    EXPECT_THROW((void)single.resolve("../Beta.tovelproject/Scenes/Main.usda", ""), ScopeNotFound);
    // The same scene by two spellings is one session.
    EXPECT_EQ(single.resolve("Scenes/Main.usda", "").session_key(),
              single.resolve((alpha_ / "Scenes" / "Main.usda").string(), "main").session_key());
    EXPECT_NE(single.resolve("Scenes/Main.usda", "").session_key(),
              single.resolve("Scenes/Main.usda", "feature").session_key());
    EXPECT_NE(single.find_by_id(single.projects().front()->id), nullptr);
    EXPECT_EQ(single.find_by_id(""), nullptr);
}

TEST_F(ProjectCatalogTest, APackageMadeInTheRootAfterTheStartIsServedOnceASceneInItIsNamed) {
    ProjectCatalog catalog({}, root_);
    ASSERT_EQ(catalog.projects().size(), 2u);
    // Those served from now on are told, once each (the project's folder
    // watch starts with it).
    std::vector<fs::path> told;
    catalog.on_added([&told](const ServedProject& project) { told.push_back(project.root); });
    const fs::path gamma = root_ / "Gamma.tovelproject";
    testing::make_project(gamma, "Gamma");
    const SceneScope scope = catalog.resolve((gamma / "Scenes" / "Main.usda").string(), "");
    EXPECT_EQ(scope.project->root, gamma);
    EXPECT_EQ(scope.project->name, "Gamma");
    ASSERT_EQ(catalog.projects().size(), 3u);
    // Named again, it is the same project.
    EXPECT_EQ(catalog.resolve((gamma / "Scenes" / "Main.usda").string(), "").project, scope.project);
    EXPECT_EQ(told, std::vector<fs::path>{gamma});

    // Not adopted: a package deeper than directly in the root, a link named
    // like a package (to that deeper one), a folder without a manifest,
    // another extension, a package that is not there.
    const fs::path inner = root_ / "Group" / "Inner.tovelproject";
    testing::make_project(inner, "Inner");
    fs::create_directory_symlink(inner, root_ / "Link.tovelproject");
    write(root_ / "Bare.tovelproject" / "Scenes" / "Main.usda", "#usda 1.0\n");
    testing::make_project(root_ / "Plain", "Plain");
    for (const fs::path& scene : {inner / "Scenes" / "Main.usda",
                                  root_ / "Link.tovelproject" / "Scenes" / "Main.usda",
                                  root_ / "Bare.tovelproject" / "Scenes" / "Main.usda",
                                  root_ / "Plain" / "Scenes" / "Main.usda",
                                  root_ / "Delta.tovelproject" / "Scenes" / "Main.usda"}) {
        EXPECT_THROW((void)catalog.resolve(scene.string(), ""), ScopeNotFound) << scene;
    }
    EXPECT_EQ(catalog.projects().size(), 3u);
    EXPECT_EQ(told, std::vector<fs::path>{gamma});
    // Without a projects root nothing is adopted.
    const ProjectCatalog named({alpha_}, {});
    EXPECT_THROW((void)named.resolve((gamma / "Scenes" / "Main.usda").string(), ""), ScopeNotFound);
}

}  // namespace
}  // namespace tovel::server
