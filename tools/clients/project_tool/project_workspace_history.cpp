/*
 * Fills a set of callables with lambdas that forward to the project code's workspace functions and
 * cut their results down to what the tool reads. The lambdas capture nothing, so the set can be
 * copied and kept without any lifetime to mind. They catch nothing either, so an exception from
 * the project code reaches the tool with its own message.
 */
#include "tools/clients/project_tool/project_workspace_history.hpp"

#include "project/project_history_init.hpp"
#include "project/workspace_checkouts.hpp"
#include "project/workspace_create.hpp"
#include "project/workspace_head.hpp"
#include "project/workspace_history.hpp"
#include "project/workspace_restore.hpp"

namespace tovel::client {

// Every member gets a callable here; a member left unset would make the tool's `require` check
// throw when a command needs it.
ProjectHistoryOperations project_workspace_history() {
    using Path = std::filesystem::path;
    ProjectHistoryOperations ops;
    ops.initialize_repository = [](const Path& project) { initialize_project_skerry_repository(project); };
    ops.list_revisions = [](const Path& project, const std::string& workspace, std::uint32_t limit) {
        std::vector<ProjectRevisionEntry> entries;
        for (const ProjectWorkspaceRevision& revision : list_project_workspace_revisions(project, workspace, limit)) {
            // Filled by position, so this must follow the member order of ProjectRevisionEntry.
            // The listed order is kept, because callers expect the newest entry first.
            entries.push_back({revision.key, revision.number, revision.current});
        }
        return entries;
    };
    ops.create_workspace = [](const Path& project, const Path& scene, const std::string& parent,
                              const std::string& name, const std::string& author) {
        return create_project_workspace(project, scene, parent, name, author).id;
    };
    ops.checkout_root = [](const Path& project, const std::string& workspace) {
        return project_workspace_checkout_root(project, workspace);
    };
    // The result of the update is dropped, so a caller learns of a failure only through an
    // exception.
    ops.update_head = [](const Path& project, const std::string& workspace, const Path& checkout,
                         const std::vector<std::string>& paths, const std::string& author,
                         const std::string& summary) {
        (void)update_project_workspace_head(project, workspace, checkout, paths, author, summary);
    };
    ops.sync_files = [](const Path& project, const std::string& workspace, const std::vector<std::string>& paths) {
        sync_project_workspace_files(project, workspace, paths, false);
    };
    ops.restore_revision = [](const Path& project, const std::string& workspace, const std::string& target,
                              const std::string& expected_head, const std::string& author,
                              const std::string& summary, const std::string& expected_project_id,
                              const std::function<void(const Path&)>& on_historical_checkout) {
        // Several neighbouring arguments are plain strings, so swapping the target revision and
        // the expected head would still compile.
        const ProjectWorkspaceRestoreResult result = restore_project_workspace_revision(
            project, workspace, target, expected_head, author, summary, expected_project_id, on_historical_checkout);
        return ProjectRestoreOutcome{result.head_key, result.verified_live_file_count, result.live_checkout_verified};
    };
    ops.revision_scene = [](const Path& project, const Path& scene, const std::string& workspace,
                            const std::string& revision_key) {
        return Path(resolve_project_workspace_revision_scene(project, scene, workspace, revision_key).scene);
    };
    return ops;
}

}  // namespace tovel::client
