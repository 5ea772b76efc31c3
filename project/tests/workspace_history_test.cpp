#include "libs/skerry/skerry.h"
#include "project/project.hpp"
#include "project/project_history_init.hpp"
#include "project/project_repository.hpp"
#include "project/skerry_adapter.hpp"
#include "project/tests/temp_folder.hpp"
#include "project/workspace_checkouts.hpp"
#include "project/workspace_files.hpp"

namespace tovel {
namespace {

namespace fs = std::filesystem;

// A project package whose remote is a file:// folder in the test's folder.
class WorkspaceHistory : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        set_env("VORN_SKERRY_REMOTE_URL", nullptr);
        remote_ = "file://" + (root_ / "remote").string();
        set_env("TOVEL_SKERRY_REMOTE_URL", remote_.c_str());
        project_ = root_ / "Game.tovelproject";
    }

    // The history of a branch as the remote holds it, newest first.
    std::vector<ProjectWorkspaceRevision> remote_history(const std::string& branch) {
        const auto checkout = ensure_skerry_metadata_checkout(project_);
        auto globals = skerry_globals_for(checkout, remote_);
        mark_remote_bound(globals);
        skerry_revision_history_request_t request{};
        request.branch = skerry_view(branch);
        request.option = 1;
        SkerryWorkspaceState state;
        require_skerry_success("skerry_revision_history",
                               skerry_revision_history(&globals, &request, state.user_data(), skerry_workspace_callback),
                               state);
        return state.revisions;
    }

    std::string remote_;
    fs::path project_;
};

TEST_F(WorkspaceHistory, NewPackageWithARemoteHasHistoryAtRevisionOne) {
    create_project_package(project_, "Game", {});
    const auto history = remote_history("main");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].number, 1u);
    EXPECT_TRUE(history[0].parent_key.empty());
    // The metadata checkout holds the project's visible files, not its hidden ones.
    const auto checkout = ensure_skerry_metadata_checkout(project_);
    EXPECT_EQ(visible_project_files(checkout), visible_project_files(project_));
    EXPECT_FALSE(fs::exists(checkout / "Contents" / "Info.plist"));

    // Running it again neither commits nor fails.
    initialize_new_project_skerry_repository(project_);
    EXPECT_EQ(remote_history("main").size(), 1u);
}

TEST_F(WorkspaceHistory, WithoutARemoteThereIsNoHistoryAndInitialisationRefuses) {
    set_env("TOVEL_SKERRY_REMOTE_URL", nullptr);
    create_project_package(project_, "Game", {});
    EXPECT_FALSE(fs::exists(project_ / ".skerry"));
    try {
        initialize_project_skerry_repository(project_);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "native Skerry workspaces require a configured Skerry remote. Set skerryRemoteURL in project.json "
                     "or TOVEL_SKERRY_REMOTE_URL.");
    }
}

TEST_F(WorkspaceHistory, BootstrapAdoptsAnExistingRemoteAndCommitsOnlyDifferences) {
    create_project_package(project_, "Game", {});
    initialize_project_skerry_repository(project_);  // nothing differs: no new revision
    EXPECT_EQ(remote_history("main").size(), 1u);
    write(project_ / "Assets" / "new.txt", "new");
    initialize_project_skerry_repository(project_);
    const auto history = remote_history("main");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].number, 2u);
    EXPECT_FALSE(fs::exists(workspace_checkout_base(project_) / (".remote-bootstrap-" + workspace_process_token())));
}

}  // namespace
}  // namespace tovel
