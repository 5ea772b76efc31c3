// Two processes change one project's records at once. Kept in its own
// executable: the children are forked, and no thread of an earlier test may
// be holding a lock at that moment.
#include "project/project.hpp"
#include "project/project_comments.hpp"
#include "project/project_workspace.hpp"
#include "project/tests/temp_folder.hpp"
#include "project/workspace_create.hpp"
#include "project/workspace_listing.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace tovel {
namespace {

namespace fs = std::filesystem;

class ProjectProcesses : public test::TempFolderTest {};

// Both children change the same documents, so an unguarded read-change-write would let one
// overwrite what the other had just added. The counts at the end reveal such a loss.
TEST_F(ProjectProcesses, CommentsAndWorkspacesOfTwoProcessesAllSurvive) {
    // The VORN variable outranks the TOVEL one, so left set it would hide the remote chosen below.
    // The children inherit both settings.
    set_env("VORN_SKERRY_REMOTE_URL", nullptr);
    const std::string remote = "file://" + (root_ / "remote").string();
    set_env("TOVEL_SKERRY_REMOTE_URL", remote.c_str());
    const auto project = root_ / "Game.tovelproject";
    create_project_package(project, "Game", {});
    constexpr int kComments = 15;
    constexpr int kWorkspaces = 2;
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The result leaves the child through _exit, which skips the exit handlers and buffers
            // copied from the parent and keeps the child from running on into the rest of the
            // tests.
            int code = 0;
            try {
                for (int i = 0; i < kComments; ++i) {
                    ProjectReviewComment comment;
                    comment.body = "from " + std::to_string(child) + " #" + std::to_string(i);
                    comment.id = "c-" + std::to_string(child) + "-" + std::to_string(i);
                    (void)add_project_workspace_comment(project, "main", comment);
                    // Both children ask for the same name, so they compete for the same ids. Two
                    // each give feature, feature-2, feature-3 and feature-4.
                    if (i < kWorkspaces) (void)create_project_workspace(project, {}, "", "Feature", "p" + std::to_string(child));
                }
            } catch (const std::exception& error) {
                std::fprintf(stderr, "child %d: %s\n", child, error.what());
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal fails here too, since WIFEXITED is then false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> ids;
    for (const auto& comment : list_project_workspace_comments(project, "main")) ids.insert(comment.id);
    // 2 times 15 makes 30; a repeated id would shrink the set just as a lost comment would.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(2 * kComments));

    std::set<std::string> local;
    for (const auto& w : read_workspaces_without_main(project)) local.insert(w.id);
    EXPECT_EQ(local, (std::set<std::string>{"feature", "feature-2", "feature-3", "feature-4"}));
    std::set<std::string> branches;
    for (const auto& w : refresh_project_workspaces(project, true)) branches.insert(w.id);
    EXPECT_EQ(branches, (std::set<std::string>{"main", "feature", "feature-2", "feature-3", "feature-4"}));
}

}  // namespace
}  // namespace tovel
