#include "project/project.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tovel {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class ProjectFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("VORN_SKERRY_REMOTE_URL");
        ::unsetenv("TOVEL_SKERRY_REMOTE_URL");
        root_ = fs::temp_directory_path() /
                ("project-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        ::unsetenv("VORN_SKERRY_REMOTE_URL");
        ::unsetenv("TOVEL_SKERRY_REMOTE_URL");
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST(ProjectNames, PackagePathsAndIdentifiers) {
    struct Case {
        const char* path;
        bool package;
    };
    for (const auto& c : std::vector<Case>{{"/a/Game.tovelproject", true}, {"Game.tovelproj", true},
                                           {"Game.TOVELPROJECT", false}, {"Game.tovelprojx", false},
                                           {"Game", false}}) {
        EXPECT_EQ(is_project_package_path(c.path), c.package) << c.path;
    }
    struct Id {
        std::string id;
        bool valid;
    };
    for (const auto& c : std::vector<Id>{{std::string(11, 'a'), false}, {std::string(12, 'a'), true},
                                         {std::string(64, 'Z'), true}, {std::string(65, 'a'), false},
                                         {"Ab-9_cd-EF_12", true}, {"abcdef.ghijkl", false}, {"abcdef ghijkl", false},
                                         {"", false}}) {
        EXPECT_EQ(is_valid_project_id(c.id), c.valid) << c.id;
    }
}

TEST(ProjectNames, ManifestStringReading) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {R"({"name": "Game"})", "Game"},
        {R"({"name": ""})", ""},
        {R"({"other": 1})", "fallback"},
        {R"({"name": 5, "x": "next"})", "x"},  // not a string: the next quoted text
        {R"({"name": "a\"b\\c\nd"})", "a\"b\\c\nd"},
        {R"({"name": "tab\there"})", "tabthere"},
        {R"({"name": "unterminated)", "fallback"},
        {R"({"name": "ends in \\"})", "ends in \\"},
    };
    for (const auto& c : cases) EXPECT_EQ(manifest_string(c.text, "name", "fallback"), c.expected) << c.text;
}

TEST_F(ProjectFiles, ReadsDefaultsAndReportsErrors) {
    const auto package = root_ / "My Game.tovelproject";
    write(package / "project.json", "{\n  \"id\": \"abc\"\n}\n");
    const auto project = read_project(package.string() + "/");
    EXPECT_EQ(project.root, package);
    EXPECT_EQ(project.manifest.id, "abc");
    EXPECT_EQ(project.manifest.name, "My Game");
    EXPECT_EQ(project.manifest.main_scene, "Scenes/Main.usda");
    EXPECT_EQ(project.manifest.content_store, "skerry");
    EXPECT_EQ(project.manifest.skerry_repository, ".");
    EXPECT_EQ(resolve_project_scene_path(package), package / "Scenes" / "Main.usda");
    EXPECT_EQ(resolve_project_scene_path(root_ / "x.usda"), root_ / "x.usda");

    try {
        (void)read_project(root_ / "missing");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Project is not a directory: " + (root_ / "missing").string());
    }
    fs::create_directories(root_ / "empty");
    try {
        (void)read_project(root_ / "empty");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open " + (root_ / "empty" / "project.json").string());
    }
}

TEST_F(ProjectFiles, CreatesAPackage) {
    const auto package = root_ / "Shop.tovelproject";
    write(package / "Scenes" / "Main.usda.vorn-runtime-snapshot-v1", "stale");
    create_project_package(package, "A & <B>", {});
    const auto project = read_project(package);
    EXPECT_TRUE(is_valid_project_id(project.manifest.id));
    EXPECT_EQ(project.manifest.id.size(), 16u);
    EXPECT_EQ(project.manifest.name, "A & <B>");
    EXPECT_EQ(read(package / "project.json"),
              "{\n  \"version\": 1,\n  \"id\": \"" + project.manifest.id +
                  "\",\n  \"name\": \"A & <B>\",\n  \"mainScene\": \"Scenes/Main.usda\",\n"
                  "  \"contentStore\": \"skerry\",\n  \"skerryRepository\": \".\"\n}\n");
    EXPECT_NE(read(package / "Contents" / "Info.plist").find("<string>A &amp; &lt;B&gt;</string>"), std::string::npos);
    EXPECT_EQ(read(package / "Scenes" / "Main.usda").size(), 139u);
    EXPECT_FALSE(fs::exists(package / "Scenes" / "Main.usda.vorn-runtime-snapshot-v1"));
    for (const char* folder : {"Assets", "Build"}) EXPECT_TRUE(fs::is_directory(package / folder));

    // Re-creating keeps the scene, gives a new identifier.
    write(package / "Scenes" / "Main.usda", "edited");
    create_project_package(package, "", {});
    EXPECT_EQ(read(package / "Scenes" / "Main.usda"), "edited");
    EXPECT_NE(read_project(package).manifest.id, project.manifest.id);
    EXPECT_EQ(read_project(package).manifest.name, "Shop");

    write(root_ / "template.usda", "template");
    create_project_package(package, "", root_ / "template.usda");
    EXPECT_EQ(read(package / "Scenes" / "Main.usda"), "template");

    write(root_ / "file", "x");
    EXPECT_THROW(create_project_package(root_ / "file", "", {}), std::runtime_error);
}

TEST_F(ProjectFiles, CreatedPackageNamesTheRemoteFromTheEnvironment) {
    ::setenv("TOVEL_SKERRY_REMOTE_URL", "file:///srv/remote/", 1);
    const auto package = root_ / "Game.tovelproject";
    create_project_package(package, "", {});
    const auto project = read_project(package);
    EXPECT_EQ(project.manifest.skerry_remote_url, "file:///srv/remote/");
    EXPECT_EQ(project.manifest.skerry_repository_url, "file:///srv/remote/" + project.manifest.id);
}

TEST_F(ProjectFiles, EnsureProjectIdInsertsFirst) {
    const auto package = root_ / "P";
    for (const auto& [before, separator] : std::vector<std::pair<std::string, std::string>>{
             {"{}", ""}, {"{\n  \"name\": \"x\"\n}\n", ","}, {"{\n  \"id\": \"bad id\",\n  \"name\": \"x\"\n}\n", ","}}) {
        write(package / "project.json", before);
        const auto id = ensure_project_id(package);
        EXPECT_TRUE(is_valid_project_id(id));
        EXPECT_EQ(read(package / "project.json"), "{\n  \"id\": \"" + id + "\"" + separator + before.substr(1));
        EXPECT_EQ(read_project(package).manifest.id, id);
        EXPECT_EQ(ensure_project_id(package), id) << "a valid id is kept";
    }
    write(package / "project.json", "no braces");
    EXPECT_THROW(ensure_project_id(package), std::runtime_error);
}

TEST_F(ProjectFiles, EnsureSkerryConfiguration) {
    const auto package = root_ / "P";
    const std::string id = "abcdefghijkl";
    write(package / "project.json", "{\n  \"id\": \"" + id + "\"\n}\n");
    try {
        ensure_project_skerry_configuration(package);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Skerry project configuration requires a remote URL");
    }
    ::setenv("VORN_SKERRY_REMOTE_URL", "file:///r", 1);
    ensure_project_skerry_configuration(package);
    EXPECT_EQ(read(package / "project.json"), "{\n  \"id\": \"" + id +
                                                  "\",\n  \"skerryRemoteURL\": \"file:///r\",\n"
                                                  "  \"skerryRepositoryURL\": \"file:///r/" + id + "\"\n}\n");

    // An empty value already in the manifest is filled in place, so it reads back.
    write(package / "project.json", "{\n  \"id\": \"" + id + "\",\n  \"skerryRemoteURL\": \"\"\n}\n");
    ensure_project_skerry_configuration(package);
    EXPECT_EQ(read_project(package).manifest.skerry_remote_url, "file:///r");
    EXPECT_EQ(read_project(package).manifest.skerry_repository_url, "file:///r/" + id);

    write(package / "project.json", "{\n  \"id\": \"short\"\n}\n");
    EXPECT_THROW(ensure_project_skerry_configuration(package), std::runtime_error);
    write(package / "project.json", "{\n  \"contentStore\": \"local\"\n}\n");
    EXPECT_NO_THROW(ensure_project_skerry_configuration(package));
    EXPECT_EQ(read(package / "project.json"), "{\n  \"contentStore\": \"local\"\n}\n");
}

TEST(ProjectNames, RepositoryUrlForId) {
    EXPECT_EQ(project_skerry_repository_url_for_id("file:///r///", "abcdefghijkl"), "file:///r/abcdefghijkl");
    EXPECT_EQ(project_skerry_repository_url_for_id("", "bad"), "");
    EXPECT_EQ(project_skerry_repository_url_for_id("///", "bad"), "");
    try {
        (void)project_skerry_repository_url_for_id("https://x", "bad");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot derive a Skerry repository URL without a valid project ID");
    }
}

}  // namespace
}  // namespace tovel
