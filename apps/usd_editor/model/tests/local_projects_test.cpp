// Local projects: the free package path for a name, creation through the
// real project tool, and deletion confined to real package folders directly
// inside a projects folder (every refusal leaves the disk as it was).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    EXPECT_EQ(uniqueLocalProjectPath(root, ""), root / "Untitled.tovelproject");
    EXPECT_EQ(uniqueLocalProjectPath(root, "Two   Words!"), root / "Two Words.tovelproject");
    EXPECT_EQ(uniqueLocalProjectPath(root, "***"), root / "Untitled.tovelproject");
    makePackage(root / "Demo.tovelproject");
    makePackage(root / "Demo 2.tovelproject");
    EXPECT_EQ(uniqueLocalProjectPath(root, "Demo"), root / "Demo 3.tovelproject");
    // A plain file takes a name as well as a folder does.
    std::ofstream(root / "Untitled.tovelproject") << "";
    EXPECT_EQ(uniqueLocalProjectPath(root, " "), root / "Untitled 2.tovelproject");
}

TEST(LocalProjects, TheProjectToolCreatesThePackageAndItsFailureTextIsTheError) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "nested" / "projects";
    const fs::path package = uniqueLocalProjectPath(root, "Orchard");
    createLocalProject(TOVEL_PROJECT_TOOL, root, package, "Orchard", TOVEL_TEMPLATE_SCENE);
    EXPECT_TRUE(fs::is_regular_file(package / "project.json"));
    EXPECT_EQ(uniqueLocalProjectPath(root, "Orchard"), root / "Orchard 2.tovelproject");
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
