/*
 * Checks how a project finds its store: which remote URL applies, which folder holds the
 * repository, what the full repository URL becomes, and how a path inside a derived workspace
 * leads back to the project. The config reader and the path mapping are plain tables of input and
 * result. The other tests write project.json or .skerry/config.toml under the temp folder, ask the
 * project functions, then change one source and ask again, so the order of the steps within a test
 * matters.
 */
#include "project/project_repository.hpp"

#include "project/tests/temp_folder.hpp"

namespace tovel {
namespace {

namespace fs = std::filesystem;

TEST(RepositoryConfig, RemoteUrlLine) {
    struct Case {
        const char* config;
        const char* remote;
    };
    // The first remote_url line decides even when it is empty, so "later" is not reached. The key
    // must match as a whole, which rules out remote_url_x, and section headers play no part. A
    // quoted value ends at its closing quote and leaves the comment behind, while a bare value
    // loses the spaces around it.
    const std::vector<Case> cases = {
        {"remote_url = \"file:///r\" # the team remote\n", "file:///r"},
        {"[core]\n  remote_url=file:///plain  \n", "file:///plain"},
        {"remote_url =\nremote_url = \"later\"\n", ""},
        {"remote_url = \"\"\n", ""},
        {"# remote_url = \"commented\"\nother = 1\n", ""},
        {"remote_url_x = \"no\"\nremote_url = \"yes\"", "yes"},
        {"remote_url = \"a\\\"b\"\n", "a\\\"b"},  // no escapes are interpreted
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(remote_url_from_config(c.config), c.remote) << c.config;
}

// Both variables are cleared before each test, as a value from the shell would outrank the files
// the tests write.
class ProjectRepository : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        set_env("VORN_SKERRY_REMOTE_URL", nullptr);
        set_env("TOVEL_SKERRY_REMOTE_URL", nullptr);
    }
};

TEST(WorkspacePaths, IndependentProjectPath) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The mapping removes .derived, skerry-workspaces and the workspace name. Under
    // .history-preview three further names must follow before anything is removed, so
    // w/r/t/Scenes/a.usda maps back but w/x stays as it is. Dots are resolved first, and a
    // relative path is returned unchanged.
    const std::vector<Case> cases = {
        {"/p/.derived/skerry-workspaces/w/Scenes/Main.usda", "/p/Scenes/Main.usda"},
        {"/p/.derived/skerry-workspaces/w", "/p"},
        {"/p/.derived/skerry-workspaces/w/", "/p"},
        {"/p/.derived/skerry-workspaces", "/p/.derived/skerry-workspaces"},
        {"/p/.derived/skerry-workspaces/.history-preview/w/r/t/Scenes/a.usda", "/p/Scenes/a.usda"},
        {"/p/.derived/skerry-workspaces/.history-preview/w/x", "/p/.derived/skerry-workspaces/.history-preview/w/x"},
        {"/p/.derived/other/x", "/p/.derived/other/x"},
        {"/p/.derived", "/p/.derived"},
        {"/p/a/../.derived/skerry-workspaces/w/b", "/p/b"},
        {"rel/.derived/skerry-workspaces/w/x", "rel/.derived/skerry-workspaces/w/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(workspace_independent_project_path(c.in), fs::path(c.out)) << c.in;
}

// A missing or empty entry means the project folder itself. A relative one is taken from that
// folder, so ../repo seen from p is the repo beside it. A missing manifest throws.
TEST_F(ProjectRepository, RepositoryPath) {
    write(root_ / "p" / "project.json", "{}");
    EXPECT_EQ(project_skerry_repository_path(root_ / "p"), root_ / "p");
    write(root_ / "p" / "project.json", "{\"skerryRepository\": \"\"}");
    EXPECT_EQ(project_skerry_repository_path(root_ / "p"), root_ / "p");
    write(root_ / "p" / "project.json", "{\"skerryRepository\": \"../repo\"}");
    EXPECT_EQ(project_skerry_repository_path(root_ / "p"), root_ / "repo");
    write(root_ / "p" / "project.json", "{\"skerryRepository\": \"/abs/./r\"}");
    EXPECT_EQ(project_skerry_repository_path(root_ / "p"), fs::path("/abs/r"));
    EXPECT_THROW((void)project_skerry_repository_path(root_ / "none"), std::runtime_error);
}

// Stronger sources are added while the weaker ones stay in place, which proves the order: config
// file, manifest, TOVEL variable, VORN variable.
TEST_F(ProjectRepository, RemoteUrlSources) {
    const auto project = root_ / "p";
    write(project / "project.json", "{}");
    EXPECT_EQ(project_skerry_remote_url(project), "");
    EXPECT_FALSE(project_has_skerry_remote(project));
    write(project / ".skerry" / "config.toml", "remote_url = \"file:///config\"\n");
    EXPECT_EQ(project_skerry_remote_url(project), "file:///config");
    write(project / "project.json", "{\"skerryRemoteURL\": \"file:///manifest\"}");
    EXPECT_EQ(project_skerry_remote_url(project), "file:///manifest");
    set_env("TOVEL_SKERRY_REMOTE_URL", "file:///tovel");
    EXPECT_EQ(project_skerry_remote_url(project), "file:///tovel");
    set_env("VORN_SKERRY_REMOTE_URL", "file:///vorn");
    EXPECT_EQ(project_skerry_remote_url(project), "file:///vorn");
    // The environment decides even for a project that cannot be read.
    EXPECT_EQ(project_skerry_remote_url(root_ / "none"), "file:///vorn");
    set_env("VORN_SKERRY_REMOTE_URL", nullptr);
    set_env("TOVEL_SKERRY_REMOTE_URL", nullptr);
    // Without the variables, a project that cannot be read counts as having no remote; the
    // question does not throw.
    EXPECT_FALSE(project_has_skerry_remote(root_ / "none"));
}

// Without a remote, a project whose manifest does not read is reported with
// the manifest's own error, not told to configure a remote in that file.
TEST_F(ProjectRepository, RequiringARemoteReportsAManifestThatDoesNotRead) {
    const auto project = root_ / "p";
    // Gives the error text, or "a remote" when nothing was thrown, so that both outcomes can be
    // compared as strings.
    const auto refusal = [&] {
        try {
            require_project_skerry_remote(project);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("a remote");
    };
    write(project / "project.json", "{");
    // rfind with position 0 is a test for the prefix, which leaves the rest of the parser's
    // message free to change.
    EXPECT_EQ(refusal().rfind("Invalid project manifest: ", 0), 0u) << refusal();
    write(project / "project.json", "{}");
    EXPECT_EQ(refusal(), kSkerryRemoteRequiredMessage);
    write(project / "project.json", "{\"skerryRemoteURL\": \"file:///r\"}");
    EXPECT_EQ(refusal(), "a remote");
    // The environment names the remote whatever the manifest holds.
    write(project / "project.json", "{");
    set_env("VORN_SKERRY_REMOTE_URL", "file:///vorn");
    EXPECT_EQ(refusal(), "a remote");
}

TEST_F(ProjectRepository, RepositoryUrls) {
    const auto named = root_ / "My Game!.tovelproject";
    write(named / "project.json", "{\"id\": \"bad\"}");
    // The id "bad" is passed over and the folder name is used without its extension and without
    // the space and exclamation mark. Slashes at the end of the remote are dropped, so the parts
    // join with a single one.
    EXPECT_EQ(project_skerry_repository_url_for_remote(named, "file:///r///"), "file:///r/MyGame");
    // Once its slashes are gone this remote is empty, and the result is empty too, not a bare
    // project name.
    EXPECT_EQ(project_skerry_repository_url_for_remote(named, "///"), "");
    // No usable character is left in this name, so a fixed one takes its place. The folder need
    // not exist.
    EXPECT_EQ(project_skerry_repository_url_for_remote(root_ / "+++", "file:///r"), "file:///r/VornProject");

    write(named / "project.json", "{\"id\": \"abcdefghijkl\", \"skerryRemoteURL\": \"file:///r/\"}");
    EXPECT_EQ(project_skerry_repository_url(named), "file:///r/abcdefghijkl");
    // An explicit repository URL is used as it stands, with no id added.
    write(named / "project.json", "{\"skerryRepositoryURL\": \"file:///explicit\"}");
    EXPECT_EQ(project_skerry_repository_url(named), "file:///explicit");
}

}  // namespace
}  // namespace tovel
