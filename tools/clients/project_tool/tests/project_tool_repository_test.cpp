// The project tool's history commands against a real repository on disk,
// published to a file:// remote in a temporary folder.

#include "tools/clients/project_tool/project_tool.hpp"
#include "tools/clients/project_tool/project_workspace_history.hpp"
#include "tools/clients/project_tool/tests/project_tool_test_support.hpp"

#include "project/project.hpp"
#include "project/workspace_history.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tovel::client {
namespace {

namespace fs = std::filesystem;

using testing::read_text;
using testing::ToolRun;

// Gives each test a remote folder of its own and the operations on the real store. The commands
// run through the tool, while the checks read the store directly with
// list_project_workspace_revisions, so printed text and stored history are compared independently.
class ProjectToolRepositoryTest : public testing::ProjectToolFixture {
protected:
    void SetUp() override {
        ProjectToolFixture::SetUp();
        fs::create_directories(root_ / "remote");
        remote_ = "file://" + (root_ / "remote").string();
        ::unsetenv("VORN_SKERRY_REMOTE_URL");
        ::setenv("TOVEL_SKERRY_REMOTE_URL", remote_.c_str(), 1);
        history_ = project_workspace_history();
    }
    // Environment variables belong to the whole process, so the URL is taken out again before
    // another test starts.
    void TearDown() override {
        ::unsetenv("TOVEL_SKERRY_REMOTE_URL");
        ProjectToolFixture::TearDown();
    }

    // This declaration hides the base's run, so the call has to name the base class.
    ToolRun run(const std::vector<std::string>& words) { return ProjectToolFixture::run(words, history_); }

    // An ASSERT_ that fails here returns from this helper only; the calling test carries on with
    // its next line.
    void create_with_history() {
        ASSERT_EQ(run({"create", project_.string()}).status, 0);
        const ToolRun initialized = run({"initialize-history", project_.string()});
        ASSERT_EQ(initialized.status, 0) << initialized.err;
        ASSERT_EQ(initialized.out, "Initialized project history at revision 1\n");
    }

    std::string remote_;
    ProjectHistoryOperations history_;
};

TEST_F(ProjectToolRepositoryTest, CreateAndInitializeHistory) {
    const ToolRun created = run({"create", project_.string()});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, project_.string() + "\n");
    const std::string manifest = read_text(project_ / "project.json");
    EXPECT_NE(manifest.find("\"skerryRemoteURL\": \"" + remote_ + "\""), std::string::npos) << manifest;
    // rfind from position 0 can match only at the start, so a result of 0 means the text begins
    // with the XML declaration.
    EXPECT_EQ(read_text(project_ / "Contents/Info.plist").rfind("<?xml", 0), 0u);
    // The size of the scene that create writes when no template is given; changing that scene
    // changes this number.
    EXPECT_EQ(fs::file_size(project_ / "Scenes/Main.usda"), 139u);

    const ToolRun initialized = run({"initialize-history", project_.string()});
    EXPECT_EQ(initialized.status, 0) << initialized.err;
    EXPECT_EQ(initialized.out, "Initialized project history at revision 1\n");
    EXPECT_EQ(list_project_workspace_revisions(project_, "main", 0).size(), 1u);
}

TEST_F(ProjectToolRepositoryTest, WorkspacesCommitsAndSyncs) {
    create_with_history();
    EXPECT_EQ(run({"create-workspace", project_.string(), "main", "my-feature"}).out, "my-feature\n");
    // A name already taken is no error: the second workspace gets the suffix -2, and the tool
    // prints the id really given.
    EXPECT_EQ(run({"create-workspace", project_.string(), "main", "my-feature"}).out, "my-feature-2\n");
    const std::string index = read_text(project_ / "Workspaces/workspaces.json");
    // Matches the raw text, so it also holds the index to this field order and to no spaces
    // between fields.
    EXPECT_NE(index.find(R"("id":"my-feature","name":"my-feature","parentId":"main")"), std::string::npos) << index;
    EXPECT_NE(index.find(R"("id":"my-feature-2")"), std::string::npos) << index;
    EXPECT_NE(index.find(R"("author":"project-tool")"), std::string::npos) << index;

    const fs::path scene = project_ / "Scenes/Main.usda";
    const std::string committed = read_text(scene) + "# edited\n";
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before the tool reads it.
    std::ofstream(scene, std::ios::binary) << committed;
    const ToolRun commit = run({"commit-workspace", project_.string(), "main", "Scenes/Main.usda"});
    EXPECT_EQ(commit.status, 0) << commit.err;
    EXPECT_EQ(commit.out, "Committed 1 project files in workspace main\n");
    const auto revisions = list_project_workspace_revisions(project_, "main", 0);
    ASSERT_EQ(revisions.size(), 2u);
    EXPECT_TRUE(revisions.front().current);
    EXPECT_EQ(revisions.front().author, "project-tool");
    EXPECT_EQ(revisions.front().summary, "Commit workspace file");

    // A local change that was never committed is replaced by the store's bytes.
    std::ofstream(scene, std::ios::binary) << "scribbled";
    const ToolRun sync = run({"sync-workspace", project_.string(), "main", "Scenes/Main.usda"});
    EXPECT_EQ(sync.status, 0) << sync.err;
    EXPECT_EQ(sync.out, "Synced 1 project files into workspace main\n");
    EXPECT_EQ(read_text(scene), committed);
}

// Runs the full proof and then the preparation on one project. The history grows from 1 revision
// to 3 (state B, then A restored) and then to 4, as the preparation commits B again and stops.
TEST_F(ProjectToolRepositoryTest, RestoreProofsOnARealHistory) {
    create_with_history();
    const fs::path scene = project_ / "Scenes/Main.usda";
    const std::string state_a = read_text(scene);
    const std::string id = read_project(project_).manifest.id;
    const std::string key_a = list_project_workspace_revisions(project_, "main", 1).front().key;

    const ToolRun passed = run({"restore-proof", project_.string()});
    ASSERT_EQ(passed.status, 0) << passed.err;
    const auto revisions = list_project_workspace_revisions(project_, "main", 0);
    ASSERT_EQ(revisions.size(), 3u);
    // The list is newest first: index 0 is the restored head, 1 is state B and 2 is the initial
    // revision, whose key is key_a.
    EXPECT_EQ(passed.out, "RESTORE_PROOF_PASS\nproject=" + id + "\nstate_a=" + key_a + "\nstate_b=" +
                              revisions[1].key + "\nrestored_head=" + revisions[0].key + "\nverified_live_files=1\n");
    EXPECT_TRUE(revisions[0].current);
    EXPECT_EQ(read_text(scene), state_a);

    const ToolRun prepared = run({"prepare-visual-restore-proof", project_.string()});
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    const auto after = list_project_workspace_revisions(project_, "main", 0);
    ASSERT_EQ(after.size(), 4u);
    // The second run's state A is the head the first run left, so its key is revisions[0].key and
    // not key_a, although both hold the same bytes.
    EXPECT_EQ(prepared.out, "VISUAL_RESTORE_PROOF_READY\nproject=" + id + "\nstate_a=" + revisions[0].key +
                                "\nstate_b=" + after[0].key + "\n");
    EXPECT_EQ(read_text(scene).substr(0, state_a.size() + 1), state_a + "\n");
    EXPECT_NE(read_text(scene).find("def Cube \"VisibleCube\""), std::string::npos);
}

TEST_F(ProjectToolRepositoryTest, RestoreProofWithoutARemoteLeavesTheSceneAlone) {
    ::unsetenv("TOVEL_SKERRY_REMOTE_URL");
    // The variable is cleared before create, so this project is made without the URL that SetUp
    // provided.
    ASSERT_EQ(run({"create", project_.string()}).status, 0);
    const std::string state_a = read_text(project_ / "Scenes/Main.usda");
    const ToolRun failed = run({"restore-proof", project_.string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err.rfind("tovel_project_tool: ", 0), 0u) << failed.err;
    // The first line feed must be the last character. Empty text would pass here, as both sides
    // would be npos, but it fails the prefix check above.
    EXPECT_EQ(failed.err.find('\n'), failed.err.size() - 1) << "one line";
    EXPECT_EQ(read_text(project_ / "Scenes/Main.usda"), state_a);
}

}  // namespace
}  // namespace tovel::client
