/*
 * Compares, merges and archives workspaces by filling skerry request structs and passing a
 * SkerryWorkspaceState to a callback, then reading the results from that state once the call has
 * been checked. Diffing and merging run while the caller waits; archiving changes the local index
 * first and leaves the store's branch to a background task. An empty id stands for main when
 * diffing or merging, but archiving refuses it. Merging and archiving drop the cached branch index
 * after their changes, so that later listings do not show the old state.
 */
#include "project/workspace_merge.hpp"

#include "project/background_tasks.hpp"

#include "project/project.hpp"
#include "project/project_locks.hpp"
#include "project/project_repository.hpp"
#include "project/workspace_checkouts.hpp"
#include "project/workspace_files.hpp"
#include "project/workspace_head.hpp"
#include "project/workspace_history.hpp"
#include "project/workspace_listing.hpp"

#include <stdexcept>
#include <thread>

namespace tovel {
namespace fs = std::filesystem;

namespace {


// Validates the result as well as filling in the default, so both diff and merge check their ids
// here: "" becomes "main" and "sky" stays "sky".
std::string main_if_empty(const std::string& id) {
    const std::string result = id.empty() ? "main" : id;
    require_valid_workspace_id(result);
    return result;
}

}  // namespace

std::vector<ProjectWorkspaceDiffEntry> diff_project_workspaces(const fs::path& project, const std::string& base_id,
                                                               const std::string& compared_id) {
    const auto root = absolute_normalized(project);
    const auto base = main_if_empty(base_id);
    const auto compared = main_if_empty(compared_id);
    if (!find_project_workspace_fresh(root, base, true) || !find_project_workspace_fresh(root, compared, true)) {
        throw std::runtime_error("workspace branch does not exist");
    }
    require_project_skerry_remote(root);
    const auto remote = project_skerry_remote_url(root);
    const auto checkout = ensure_skerry_metadata_checkout(root);
    auto globals = skerry_globals_for(checkout, remote);
    mark_remote_bound(globals);
    const std::string empty;
    skerry_branch_diff_request_t request{};
    request.base_branch = skerry_view(base);
    request.compared_branch = skerry_view(compared);
    request.option = 1;
    // The callback gets user_data() while the call runs, so state has to outlive it; diff_entries
    // is read only after require_skerry_success has returned.
    SkerryWorkspaceState state;
    require_skerry_success("skerry_branch_diff",
                           skerry_branch_diff(&globals, &request, state.user_data(), skerry_workspace_callback), state);
    return state.diff_entries;
}

void merge_project_workspace_into(const fs::path& project, const std::string& source_id, const std::string& target_id,
                                  const std::string& message) {
    const auto root = absolute_normalized(project);
    const auto source_name = main_if_empty(source_id);
    const auto target_name = main_if_empty(target_id);
    const auto source = find_project_workspace_fresh(root, source_name, true);
    const auto target = source ? find_project_workspace_fresh(root, target_name, true) : std::nullopt;
    if (!source || !target) throw std::runtime_error("workspace branch does not exist");
    require_project_skerry_remote(root);
    const auto checkout = ensure_skerry_checkout_for_workspace(root, source_name, resolve_workspace_base_scene(root, *source));
    const auto remote = project_skerry_remote_url(root);
    const std::string used = message.empty() ? "Merge Tovel workspace " + source_name + " into " + target_name : message;
    auto globals = skerry_globals_for(checkout, remote);
    // The request names just the target and the message. The source is whichever branch the
    // checkout is on, which is why the checkout above is made for source_name.
    skerry_branch_merge_into_request_t request{};
    request.target_branch = skerry_view(target_name);
    request.message = skerry_view(used);
    SkerryWorkspaceState state;
    require_skerry_success("skerry_branch_merge_into",
                           skerry_branch_merge_into(&globals, &request, state.user_data(), skerry_workspace_callback),
                           state);
    // A call that reports success can still list conflicts, so this has to run before the push, or
    // a conflicted merge would be published. Paths a and b give "merge has conflicts: a: b".
    if (!state.conflict_paths.empty()) {
        std::string text = "merge has conflicts";
        for (const auto& path : state.conflict_paths) text += ": " + path;
        throw std::runtime_error(text);
    }
    push_skerry_branch(checkout, target_name, remote, false);
    invalidate_skerry_branch_index_cache(root);
    // Falls back to a fresh lookup of the target when the merge reported no revision. If that
    // yields nothing either, head stays empty and the metadata step is skipped.
    std::string head = state.revision;
    if (head.empty()) {
        if (const auto again = find_project_workspace_fresh(root, target_name, true)) head = again->head_key;
    }
    const auto stamp = workspace_time_stamp();
    if (!head.empty()) {
        try {
            set_skerry_branch_metadata(checkout, target_name,
                                       {{"tovel.workspace.updatedAt", stamp}, {"tovel.workspace.headKey", head}});
            push_skerry_branch(checkout, target_name, remote, false);
        } catch (...) {
            // Display data only.
        }
    }
    if (target_name != "main") record_workspace_head(root, target_name, head, stamp);
    sync_project_workspace_files(root, target_name, visible_project_files(checkout), false);
    // Invalidated again because a refresh begun after the first invalidation may have cached the
    // target before its metadata was updated.
    invalidate_skerry_branch_index_cache(root);
}

void archive_project_workspace(const fs::path& project, const std::string& id) {
    if (id.empty() || id == "main") throw std::runtime_error("main workspace cannot be archived");
    require_valid_workspace_id(id);
    const auto root = absolute_normalized(project);
    require_project_skerry_remote(root);
    const auto found = find_project_workspace(root, id, true);
    if (!found) throw std::runtime_error("workspace does not exist: " + id);
    {
        // Held from the read to the write, so another holder of this lock cannot change the list
        // in between and have its change overwritten.
        const auto documents = lock_project_documents(root);
        const auto stamp = workspace_time_stamp();
        auto list = read_workspaces_without_main(root);
        bool matched = false;
        for (auto& w : list) {
            if (w.id != id) continue;
            w.archived = true;
            w.updated_at = stamp;
            matched = true;
            break;
        }
        // A workspace found through the branch index may have no local entry. Adding a copy gives
        // the archived flag a place to live.
        if (!matched) {
            auto copy = *found;
            copy.archived = true;
            copy.updated_at = stamp;
            list.push_back(copy);
        }
        write_workspaces_without_main(root, list);
    }
    invalidate_skerry_branch_index_cache(root);
    // Both values are captured by copy because the task can outlive this call and its arguments.
    start_project_background_task([root, id] {
        try {
            const auto remote = project_skerry_remote_url(root);
            const auto checkout = ensure_skerry_metadata_checkout(root);
            auto globals = skerry_globals_for(checkout, remote);
            mark_remote_bound(globals);
            skerry_branch_archive_request_t request{};
            request.branch = skerry_view(id);
            SkerryWorkspaceState state;
            require_skerry_success("skerry_branch_archive",
                                   skerry_branch_archive(&globals, &request, state.user_data(), skerry_workspace_callback),
                                   state);
        } catch (...) {
            // The index keeps the workspace archived; nobody waits for this.
        }
        // Runs after a failed archive too, and drops listings cached while the store's branch was
        // still unarchived.
        invalidate_skerry_branch_index_cache(root);
    });
}

}  // namespace tovel
