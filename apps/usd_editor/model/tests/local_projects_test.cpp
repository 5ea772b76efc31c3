// Local projects: the free package path for a name, creation through the
// real project tool, and deletion confined to real package folders directly
// inside a projects folder (every refusal leaves the disk as it was).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/usd_editor/model/session/local_project_scan.hpp"
#include "apps/usd_editor/model/session/local_projects.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

void makePackage(const fs::path& package) {
    fs::create_directories(package);
    std::ofstream(package / "project.json") << "{}\n";
}

TEST(LocalProjects, AFreePackagePathFollowsTheNameStemAndCountsPastTakenOnes) {
    TemporaryFolder folder;
    const fs::path root = folder.path();
    EXPECT_EQ(uniqueHostedProjectURL(root, ""), root / "Untitled.tovelproject");
    EXPECT_EQ(uniqueHostedProjectURL(root, "Two   Words!"), root / "Two Words.tovelproject");
    EXPECT_EQ(uniqueHostedProjectURL(root, "***"), root / "Untitled.tovelproject");
    makePackage(root / "Demo.tovelproject");
    makePackage(root / "Demo 2.tovelproject");
    EXPECT_EQ(uniqueHostedProjectURL(root, "Demo"), root / "Demo 3.tovelproject");
    // A plain file takes a name as well as a folder does.
    std::ofstream(root / "Untitled.tovelproject") << "";
    EXPECT_EQ(uniqueHostedProjectURL(root, " "), root / "Untitled 2.tovelproject");
}

TEST(LocalProjects, TheProjectToolCreatesThePackageAndItsFailureTextIsTheError) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "nested" / "projects";
    const fs::path package = uniqueHostedProjectURL(root, "Orchard");
    createLocalProject(TOVEL_PROJECT_TOOL, root, package, "Orchard", TOVEL_TEMPLATE_SCENE);
    EXPECT_TRUE(fs::is_regular_file(package / "project.json"));
    EXPECT_EQ(uniqueHostedProjectURL(root, "Orchard"), root / "Orchard 2.tovelproject");
    // A template that does not exist: the tool refuses, and says why.
    try {
        createLocalProject(TOVEL_PROJECT_TOOL, root, root / "Other.tovelproject", "Other",
                           (folder.path() / "missing.usda").string());
        ADD_FAILURE() << "a create from a missing template succeeded";
    } catch (const std::exception& error) {
        EXPECT_FALSE(std::string(error.what()).empty());
    }
    EXPECT_TRUE(fs::is_regular_file(package / "project.json"));
}

TEST(LocalProjects, DeletionIsConfinedToRealPackagesDirectlyInAProjectsFolder) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "projects";
    const fs::path elsewhere = folder.path() / "elsewhere";
    makePackage(root / "Keep.tovelproject");
    makePackage(elsewhere / "Outside.tovelproject");
    makePackage(root / "Sub" / "Deep.tovelproject");
    fs::create_directories(root / "NoManifest.tovelproject");
    fs::create_directories(root / "Plain");
    std::ofstream(root / "Plain" / "project.json") << "{}\n";
    fs::create_directory_symlink(elsewhere / "Outside.tovelproject", root / "Linked.tovelproject");
    makePackage(root / "LinkManifest.tovelproject" / "inner");
    fs::create_symlink(root / "Keep.tovelproject" / "project.json", root / "LinkManifest.tovelproject" / "project.json");

    const struct {
        fs::path package;
        std::string status;
    } refusals[] = {
        {root / "Plain", "Delete project failed: not a Vorn project"},
        {elsewhere / "Outside.tovelproject", "Delete project failed: the project is not directly inside a projects folder"},
        {root / "Sub" / "Deep.tovelproject", "Delete project failed: the project is not directly inside a projects folder"},
        {root / "Sub" / ".." / ".." / "elsewhere" / "Outside.tovelproject",
         "Delete project failed: the project is not directly inside a projects folder"},
        {root / "Linked.tovelproject", "Delete project failed: the project is a link"},
        {root / "NoManifest.tovelproject", "Delete project failed: project manifest is missing"},
        {root / "LinkManifest.tovelproject", "Delete project failed: project manifest is missing"},
        {root / "Gone.tovelproject", "Delete project failed: the project folder is missing"},
    };
    for (const auto& row : refusals) {
        EXPECT_EQ(deleteLocalProject({root}, row.package, "P"), row.status) << row.package;
    }
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "Outside.tovelproject" / "project.json"));
    EXPECT_TRUE(fs::exists(root / "NoManifest.tovelproject"));
    EXPECT_TRUE(fs::exists(root / "Plain" / "project.json"));
    EXPECT_TRUE(fs::exists(root / "Sub" / "Deep.tovelproject" / "project.json"));

    // A real package goes; a link inside it is removed, not followed.
    fs::create_directory_symlink(elsewhere / "Outside.tovelproject", root / "Keep.tovelproject" / "shortcut");
    EXPECT_EQ(deleteLocalProject({folder.path() / "other", root}, root / "Keep.tovelproject", "Keep"), "Deleted Keep");
    EXPECT_FALSE(fs::exists(root / "Keep.tovelproject"));
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "Outside.tovelproject" / "project.json"));

    // A projects folder or package written with a trailing separator is the same folder.
    makePackage(root / "Slash.tovelproject");
    EXPECT_EQ(deleteLocalProject({root.string() + "/"}, root.string() + "/Slash.tovelproject/", "Slash"),
              "Deleted Slash");
    EXPECT_FALSE(fs::exists(root / "Slash.tovelproject"));
    // A trailing separator on a link does not make it the folder it points at.
    EXPECT_EQ(deleteLocalProject({root}, root.string() + "/Linked.tovelproject/", "P"),
              "Delete project failed: the project is a link");
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "Outside.tovelproject" / "project.json"));
}

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

// The local list: packages directly in each root with their manifest's name
// and scene, the configured project labelled apart, current first, then by
// label and name; what is no package is left out.
TEST(LocalProjectScan, ListsPackagesOfEveryRootWithTheirManifests) {
    TemporaryFolder folder;
    const fs::path projects = folder.path() / "projects";
    const fs::path other = folder.path() / "Shelf";
    fs::create_directories(projects / "Beta.tovelproject");
    std::ofstream(projects / "Beta.tovelproject" / "project.json") << R"({"name":"Beta Farm","mainScene":"Scenes/Farm.usda"})";
    fs::create_directories(projects / "alpha.TOVELPROJ");
    std::ofstream(projects / "alpha.TOVELPROJ" / "project.json") << R"({"name":7,"mainScene":""})";
    fs::create_directories(projects / ".Hidden.tovelproject");
    fs::create_directories(projects / "Notes");
    std::ofstream(projects / "File.tovelproject") << "not a folder";
    fs::create_directory_symlink(projects / "Beta.tovelproject", projects / "Link.tovelproject");
    fs::create_directories(other / "Gamma.tovelproject");
    std::ofstream(other / "Gamma.tovelproject" / "project.json") << "{broken";
    const std::string configured = (other / "Gamma.tovelproject").string();

    const auto listed = scanLocalProjects({projects, other, folder.path() / "missing"}, configured);
    struct Row {
        std::string name, scene, source;
        bool current;
    };
    const Row expected[] = {
        {"Gamma", "Scenes/Main.usda", "Current Connection", true},
        {"alpha", "", "Local Project Folder", false},
        {"Beta Farm", "Scenes/Farm.usda", "Local Project Folder", false},
    };
    ASSERT_EQ(listed.size(), std::size(expected));
    for (std::size_t at = 0; at < listed.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(listed[at].name, expected[at].name);
        EXPECT_EQ(listed[at].scenePath, expected[at].scene);
        EXPECT_EQ(listed[at].source, expected[at].source);
        EXPECT_EQ(listed[at].isCurrent, expected[at].current);
        EXPECT_TRUE(listed[at].stableId.empty());
        EXPECT_TRUE(listed[at].modifiedAt.has_value());
    }
    // A configured project that is not there is still listed, under its folder's name.
    const auto gone = scanLocalProjects({}, (folder.path() / "Gone.tovelproject").string());
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].name, "Gone");
    EXPECT_FALSE(gone[0].modifiedAt.has_value());
}

}  // namespace
}  // namespace tovel::editor
