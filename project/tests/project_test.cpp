/*
 * These tests build small project packages in a temporary folder, run the project functions on
 * them and check returned fields, error text and file bytes. The tests that touch files share a
 * fixture that gives each its own folder and clears two remote URL variables, because package
 * creation and the remote configuration step read the environment. Manifests are written as raw
 * text or by the code under test, then parsed with read_project or compared byte for byte. The
 * byte comparison catches what parsing would hide, such as a moved key or a refused manifest that
 * was still rewritten.
 */
#include "project/project.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace tovel {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as stored, so results can be compared byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before the
// code under test opens the file. Existing content is replaced.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class ProjectFiles : public ::testing::Test {
protected:
    // The variables are cleared before the test as well, since a value from the developer's shell
    // would add remote keys to created manifests and break the exact text comparisons.
    void SetUp() override {
        ::unsetenv("VORN_SKERRY_REMOTE_URL");
        ::unsetenv("TOVEL_SKERRY_REMOTE_URL");
        // The process id separates test programs running at once, and the test name separates
        // tests within one process.
        root_ = fs::temp_directory_path() /
                ("project-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an interrupted run could have this same
        // name.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    // Runs even when a fatal assertion leaves the test body early, so tests can set the variables
    // without clearing them afterwards.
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
    // The whole extension must match, in lower case: ".tovelprojx" begins with an accepted
    // extension and is still refused. The paths do not exist, so the answer comes from the text
    // alone.
    for (const auto& c : std::vector<Case>{{"/a/Game.tovelproject", true}, {"Game.tovelproj", true},
                                           {"Game.TOVELPROJECT", false}, {"Game.tovelprojx", false},
                                           {"Game", false}}) {
        EXPECT_EQ(is_project_package_path(c.path), c.package) << c.path;
    }
    struct Id {
        std::string id;
        bool valid;
    };
    // The length limits are inclusive, 12 to 64, tested on both sides of each edge. The entries
    // with a dot and a space are 13 characters long, so it is the character that gets them
    // refused, not the length.
    for (const auto& c : std::vector<Id>{{std::string(11, 'a'), false}, {std::string(12, 'a'), true},
                                         {std::string(64, 'Z'), true}, {std::string(65, 'a'), false},
                                         {"Ab-9_cd-EF_12", true}, {"abcdef.ghijkl", false}, {"abcdef ghijkl", false},
                                         {"", false}}) {
        EXPECT_EQ(is_valid_project_id(c.id), c.valid) << c.id;
    }
}

// Every manifest is read through one strict JSON parse: a readable one gives
// its fields (unknown keys ignored, escapes undone, the first of a repeated
// key), any other is refused with the file and the reason.
TEST_F(ProjectFiles, ManifestsAreReadAsStrictJsonObjects) {
    struct Case {
        std::string text;
        std::string name;    // expected name when readable
        std::string scene;   // expected main scene when readable
        std::string reason;  // expected start of the reason when refused
    };
    const std::vector<Case> cases = {
        {"{", "", "", "parse error at line 1, column 2: "},
        {"[]", "", "", "the manifest is an array, not a JSON object"},
        {R"({"mainScene": 3})", "", "", R"("mainScene" is a number, not a string)"},
        {R"({"name": "A", "mainScene": "Scenes/B.usda", "editorLayout": {"panes": [1, 2]}})", "A", "Scenes/B.usda", ""},
        {"", "", "", "parse error at line 1, column 1: "},
        {"\"text\"", "", "", "the manifest is a string, not a JSON object"},
        {"{}\n{}", "", "", "parse error at line 2, column 1: "},
        {"{\"name\": \"a\",}", "", "", "parse error at line 1, column 14: "},
        {"{\n  \"name\": \"x\"\n  \"id\": \"y\"\n}", "", "", "parse error at line 3, column 6: "},
        {"{\"name\": \"tab\there\"}", "", "", "parse error at line 1, column 14: "},  // a raw tab
        {R"({"name": null})", "", "", R"("name" is null, not a string)"},
        {R"({"version": "1"})", "", "", R"("version" is a string, not a whole number)"},
        {R"({"version": 1.5})", "", "", R"("version" is a number, not a whole number)"},
        {R"({"name": "a\"b\\c\nd\te\u00e9"})", "a\"b\\c\nd\te\xc3\xa9", "Scenes/Main.usda", ""},
        {R"({"name": "first", "name": "second"})", "first", "Scenes/Main.usda", ""},
        {"\xef\xbb\xbf{\"version\": 1}", "P", "Scenes/Main.usda", ""},
    };
    // The last case has no name and expects "P", which is the folder name without its extension.
    const auto package = root_ / "P.tovelproject";
    const std::string manifest = (package / "project.json").string();
    for (const auto& c : cases) {
        write(package / "project.json", c.text);
        try {
            const auto project = read_project(package);
            // Reached when nothing was thrown, so a case that expected a refusal fails here.
            EXPECT_TRUE(c.reason.empty()) << c.text << " was read";
            EXPECT_EQ(project.manifest.name, c.name) << c.text;
            EXPECT_EQ(project.manifest.main_scene, c.scene) << c.text;
        } catch (const std::runtime_error& error) {
            // This has to be fatal: with an empty reason the prefix check below would accept any
            // manifest error.
            ASSERT_FALSE(c.reason.empty()) << c.text << ": " << error.what();
            const std::string prefix = "Invalid project manifest: " + manifest + ": ";
            // Searching backwards from position 0 can match only at the start, so this is a
            // "starts with" test. The parser's own wording after the position is left open.
            EXPECT_EQ(std::string(error.what()).rfind(prefix + c.reason, 0), 0u) << c.text << ": " << error.what();
        }
    }
}

// A manifest that does not read is never patched: the identifier and the
// remote configuration are refused with the reading error, the bytes stay.
TEST_F(ProjectFiles, PatchingRefusesAManifestThatDoesNotRead) {
    ::setenv("VORN_SKERRY_REMOTE_URL", "file:///r", 1);
    const auto package = root_ / "P";
    // The remote is set, so a refusal cannot come from a missing URL. The last object holds a
    // valid 12-letter id, which shows that ensure_project_id checks the other fields too before it
    // accepts the id.
    for (const std::string text : {"{", "[]", R"({"id": 7})", R"({"id": "abcdefghijkl", "skerryRemoteURL": 1})",
                                   "no braces"}) {
        write(package / "project.json", text);
        // Both patches run on the same written file, so the second one also depends on the first
        // having left it alone.
        for (const auto& patch : std::vector<std::function<void()>>{
                 [&] { (void)ensure_project_id(package); }, [&] { ensure_project_skerry_configuration(package); }}) {
            try {
                patch();
                ADD_FAILURE() << text << " was patched";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()).rfind("Invalid project manifest: ", 0), 0u) << error.what();
            }
            EXPECT_EQ(read(package / "project.json"), text);
        }
    }
}

// The id "abc" is too short to be valid but is returned as it stands: reading checks that the id
// is a string, not its form.
TEST_F(ProjectFiles, ReadsDefaultsAndReportsErrors) {
    const auto package = root_ / "My Game.tovelproject";
    write(package / "project.json", "{\n  \"id\": \"abc\"\n}\n");
    // The trailing slash leaves an empty last path element. The root must lose it, and the default
    // name must still come from "My Game".
    const auto project = read_project(package.string() + "/");
    EXPECT_EQ(project.root, package);
    EXPECT_EQ(project.manifest.id, "abc");
    EXPECT_EQ(project.manifest.name, "My Game");
    EXPECT_EQ(project.manifest.main_scene, "Scenes/Main.usda");
    EXPECT_EQ(project.manifest.content_store, "skerry");
    EXPECT_EQ(project.manifest.skerry_repository, ".");
    // No scene file was written, so the path is worked out from the manifest without needing the
    // scene to exist. A path that is not a package comes back unchanged.
    EXPECT_EQ(resolve_project_scene_path(package), package / "Scenes" / "Main.usda");
    EXPECT_EQ(resolve_project_scene_path(root_ / "x.usda"), root_ / "x.usda");

    try {
        (void)read_project(root_ / "missing");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Project is not a directory: " + (root_ / "missing").string());
    }
    // A folder without a manifest gets a different message from a missing folder, naming the file
    // that could not be opened.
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
    // This also makes the package folder exist before creation, which is accepted because it has
    // no manifest. The snapshot beside the scene must be gone afterwards.
    write(package / "Scenes" / "Main.usda.vorn-runtime-snapshot-v1", "stale");
    create_project_package(package, "A & <B>", {});
    const auto project = read_project(package);
    EXPECT_TRUE(is_valid_project_id(project.manifest.id));
    EXPECT_EQ(project.manifest.id.size(), 16u);
    EXPECT_EQ(project.manifest.name, "A & <B>");
    // Pins the key order and layout as well as the values. There are no remote keys because the
    // fixture cleared both variables.
    EXPECT_EQ(read(package / "project.json"),
              "{\n  \"version\": 1,\n  \"id\": \"" + project.manifest.id +
                  "\",\n  \"name\": \"A & <B>\",\n  \"mainScene\": \"Scenes/Main.usda\",\n"
                  "  \"contentStore\": \"skerry\",\n  \"skerryRepository\": \".\"\n}\n");
    // The same name needs different escaping in each file: the property list is XML, so & and <
    // become entities, while the JSON manifest keeps them as typed.
    EXPECT_NE(read(package / "Contents" / "Info.plist").find("<string>A &amp; &lt;B&gt;</string>"), std::string::npos);
    EXPECT_EQ(read(package / "Scenes" / "Main.usda").size(), 139u);
    EXPECT_FALSE(fs::exists(package / "Scenes" / "Main.usda.vorn-runtime-snapshot-v1"));
    for (const char* folder : {"Assets", "Build"}) EXPECT_TRUE(fs::is_directory(package / folder));

    // Re-creating keeps the scene, gives a new identifier.
    write(package / "Scenes" / "Main.usda", "edited");
    // An empty name falls back to the folder name, not to the name in the old manifest, so "A &
    // <B>" becomes "Shop" below.
    create_project_package(package, "", {});
    EXPECT_EQ(read(package / "Scenes" / "Main.usda"), "edited");
    EXPECT_NE(read_project(package).manifest.id, project.manifest.id);
    EXPECT_EQ(read_project(package).manifest.name, "Shop");

    write(root_ / "template.usda", "template");
    // A given template overwrites an existing scene, unlike the call without one above, which kept
    // "edited".
    create_project_package(package, "", root_ / "template.usda");
    EXPECT_EQ(read(package / "Scenes" / "Main.usda"), "template");

    // Control characters in a name are escaped, so the manifest stays JSON.
    const std::string odd = "Tab\there \"q\" \\ \x01\nend";
    create_project_package(package, odd, {});
    EXPECT_EQ(read_project(package).manifest.name, odd);

    // A regular file where the package folder should go is an error.
    write(root_ / "file", "x");
    EXPECT_THROW(create_project_package(root_ / "file", "", {}), std::runtime_error);
}

// A name or remote URL that is not UTF-8 (a Latin-1 folder name, an argument
// typed in another locale) would make a manifest no reader takes: creation is
// refused before anything is written, and an existing package keeps its manifest.
TEST_F(ProjectFiles, CreationRefusesTextAManifestCannotHold) {
    // Turns the outcome into a string, so an unexpected success shows up as "created" in the
    // failed comparison. Exceptions of other types pass through and fail the test.
    const auto refusal = [](const std::function<void()>& create) {
        try {
            create();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("created");
    };
    const auto fresh = root_ / "Fresh.tovelproject";
    // The byte E9 opens a three-byte UTF-8 sequence, but nothing follows it here.
    EXPECT_EQ(refusal([&] { create_project_package(fresh, "Caf\xe9", {}); }), "Project name is not valid UTF-8");
    EXPECT_FALSE(fs::exists(fresh));
    const auto latin = root_ / "Caf\xe9.tovelproject";
    // The given name is empty, so the bad byte arrives through the fallback to the folder name.
    EXPECT_EQ(refusal([&] { create_project_package(latin, "", {}); }), "Project name is not valid UTF-8");
    EXPECT_FALSE(fs::exists(latin));

    const auto existing = root_ / "Shop.tovelproject";
    create_project_package(existing, "Shop", {});
    const std::string manifest = read(existing / "project.json");
    ::setenv("VORN_SKERRY_REMOTE_URL", "file:///srv/\xff", 1);
    EXPECT_EQ(refusal([&] { create_project_package(existing, "Shop", {}); }), "Skerry remote URL is not valid UTF-8");
    // A successful re-creation would have written a new identifier, so equal bytes mean the
    // manifest was not touched.
    EXPECT_EQ(read(existing / "project.json"), manifest);

    ::unsetenv("VORN_SKERRY_REMOTE_URL");
    // With the variable cleared and the same letter encoded as C3 A9, the path refused earlier can
    // be created.
    create_project_package(fresh, "Caf\xc3\xa9", {});
    EXPECT_EQ(read_project(fresh).manifest.name, "Caf\xc3\xa9");
}

// Re-creating a package whose manifest does not read would replace the
// identifier and settings it holds: it is refused and nothing is written.
TEST_F(ProjectFiles, CreationRefusesToReplaceAManifestThatDoesNotRead) {
    const auto package = root_ / "Kept.tovelproject";
    // The comma after "Kept" is missing, so the text looks complete but does not parse.
    const std::string broken = "{\n  \"id\": \"abcdefghijklmnop\",\n  \"name\": \"Kept\"\n  \"mainScene\": \"Scenes/Level.usda\"\n}\n";
    write(package / "project.json", broken);
    try {
        create_project_package(package, "", {});
        ADD_FAILURE() << "the manifest was replaced";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Invalid project manifest: " + (package / "project.json").string(), 0),
                  0u)
            << error.what();
    }
    EXPECT_EQ(read(package / "project.json"), broken);
    // The missing folder shows that the old manifest is checked before any of the package layout
    // is made.
    EXPECT_FALSE(fs::exists(package / "Scenes"));
}

TEST_F(ProjectFiles, CreatedPackageNamesTheRemoteFromTheEnvironment) {
    ::setenv("TOVEL_SKERRY_REMOTE_URL", "file:///srv/remote/", 1);
    const auto package = root_ / "Game.tovelproject";
    create_project_package(package, "", {});
    const auto project = read_project(package);
    // The manifest keeps the remote as given, with its trailing slash, while the repository URL
    // joins remote and id with a single slash.
    EXPECT_EQ(project.manifest.skerry_remote_url, "file:///srv/remote/");
    EXPECT_EQ(project.manifest.skerry_repository_url, "file:///srv/remote/" + project.manifest.id);
}

TEST_F(ProjectFiles, EnsureProjectIdInsertsFirst) {
    const auto package = root_ / "P";
    // The separator is the text expected after the new id: nothing for "{}", which has no further
    // members, and a comma otherwise.
    for (const auto& [before, separator] : std::vector<std::pair<std::string, std::string>>{
             {"{}", ""}, {"{\n  \"name\": \"x\"\n}\n", ","}, {"{\n  \"id\": \"bad id\",\n  \"name\": \"x\"\n}\n", ","}}) {
        write(package / "project.json", before);
        const auto id = ensure_project_id(package);
        EXPECT_TRUE(is_valid_project_id(id));
        // The id goes right after the opening brace and the rest stays as it was, even the old
        // "bad id" member. That works because the reader takes the first of a repeated key.
        EXPECT_EQ(read(package / "project.json"), "{\n  \"id\": \"" + id + "\"" + separator + before.substr(1));
        EXPECT_EQ(read_project(package).manifest.id, id);
        EXPECT_EQ(ensure_project_id(package), id) << "a valid id is kept";
    }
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
    // The new members follow the last existing one, and the repository URL is the remote, a slash
    // and the id.
    EXPECT_EQ(read(package / "project.json"), "{\n  \"id\": \"" + id +
                                                  "\",\n  \"skerryRemoteURL\": \"file:///r\",\n"
                                                  "  \"skerryRepositoryURL\": \"file:///r/" + id + "\"\n}\n");

    // An empty value already in the manifest is filled in place, so it reads back.
    write(package / "project.json", "{\n  \"id\": \"" + id + "\",\n  \"skerryRemoteURL\": \"\"\n}\n");
    // Appending a second key would not help here: the reader would take the first one, which is
    // empty.
    ensure_project_skerry_configuration(package);
    EXPECT_EQ(read_project(package).manifest.skerry_remote_url, "file:///r");
    EXPECT_EQ(read_project(package).manifest.skerry_repository_url, "file:///r/" + id);

    // An invalid id is refused, not replaced as ensure_project_id would do.
    write(package / "project.json", "{\n  \"id\": \"short\"\n}\n");
    EXPECT_THROW(ensure_project_skerry_configuration(package), std::runtime_error);
    // A manifest with another content store is left alone, even though it has no id and a remote
    // is set.
    write(package / "project.json", "{\n  \"contentStore\": \"local\"\n}\n");
    EXPECT_NO_THROW(ensure_project_skerry_configuration(package));
    EXPECT_EQ(read(package / "project.json"), "{\n  \"contentStore\": \"local\"\n}\n");
}

TEST(ProjectNames, RepositoryUrlForId) {
    // All trailing slashes are dropped before joining. An empty remote, or one made only of
    // slashes, gives an empty result before the id is looked at, so "bad" raises no error there.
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
