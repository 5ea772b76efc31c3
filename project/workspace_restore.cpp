/*
 * Turns an earlier revision into a new head of a workspace and then makes the live files match it.
 * The work goes through temporary folders: a checkout where the new revision is made, a plain copy
 * of the selected files, and a second checkout of what was published. The order is request checks,
 * restore and diff, push, comparison of the published bytes, local index, and only then the live
 * files. A mismatch at one of these stages throws, so the later ones are not reached.
 */
#include "project/workspace_restore.hpp"

#include "project/project.hpp"
#include "project/project_locks.hpp"
#include "project/project_repository.hpp"
#include "project/skerry_adapter.hpp"
#include "project/workspace_checkouts.hpp"
#include "project/workspace_files.hpp"
#include "project/workspace_head.hpp"
#include "project/workspace_history.hpp"
#include "project/workspace_listing.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Removes a staging folder when it goes out of scope, on success and failure.
class RestoreCheckoutCleanup {
public:
    // Clears leftovers under the same name but does not create the folder, so a caller that needs
    // an existing directory must make it.
    explicit RestoreCheckoutCleanup(fs::path folder) : folder_(std::move(folder)) { remove(); }
    ~RestoreCheckoutCleanup() { remove(); }
    // With two owners, the first to be destroyed would delete the folder under the other.
    RestoreCheckoutCleanup(const RestoreCheckoutCleanup&) = delete;
    RestoreCheckoutCleanup& operator=(const RestoreCheckoutCleanup&) = delete;
    const fs::path& path() const { return folder_; }

private:
    void remove() {
        // The error_code overload keeps the destructor from throwing on a filesystem error; a
        // folder that is already gone is not an error.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

SkerryWorkspaceState skerry_revision_details(const fs::path& checkout, const std::string& remote, const std::string& key) {
    auto globals = skerry_globals_for(checkout, remote);
    skerry_revision_info_request_t request{};
    request.revision = skerry_hash_from_hex(key);
    request.flags[0] = request.flags[1] = 1;
    SkerryWorkspaceState state;
    require_skerry_success("skerry_revision_info",
                           skerry_revision_info(&globals, &request, state.user_data(), skerry_workspace_callback), state);
    return state;
}

// The name is the label handed to require_skerry_success, so the two syncs can be told apart when
// one fails.
void sync_to(const fs::path& checkout, const std::string& remote, const std::string& key, const std::string& name) {
    auto globals = skerry_globals_for(checkout, remote);
    skerry_revision_sync_request_t request{};
    request.revision = skerry_hash_from_hex(key);
    request.sync_option = 1;
    request.option = 1;
    SkerryWorkspaceState state;
    require_skerry_success(name, skerry_revision_sync(&globals, &request, state.user_data(), skerry_workspace_callback),
                           state);
}

}  // namespace

ProjectWorkspaceRestoreResult restore_project_workspace_revision(
    const fs::path& project, const std::string& workspace_id, const std::string& target_revision,
    const std::string& expected_head, const std::string& author, const std::string& summary,
    const std::string& expected_project_id, const std::function<void(const fs::path&)>& on_historical_checkout) {
    const auto root = absolute_normalized(project);
    const std::string id = workspace_id.empty() ? "main" : workspace_id;
    require_valid_workspace_id(id);
    const auto live_id = read_project(root).manifest.id;
    if (!is_valid_project_id(live_id)) throw std::runtime_error("restore requires a project with a stable project ID");
    // The caller has to pass the project id it saw when the history was opened; an empty one is
    // refused, not skipped.
    if (expected_project_id.empty() || expected_project_id != live_id) {
        throw std::runtime_error("project changed since history was opened; reopen history and try again");
    }
    if (target_revision.empty()) throw std::runtime_error("restore requires a target revision");
    const auto workspace = find_project_workspace_fresh(root, id, false);
    if (!workspace) throw std::runtime_error("workspace branch does not exist: " + id);
    const auto history = list_project_workspace_revisions(root, id, 500);
    // Stays empty when no revision is marked current, in which case a non-empty expected_head is
    // refused below. An empty expected_head skips that comparison.
    std::string previous;
    for (const auto& r : history) {
        if (r.current) {
            previous = r.key;
            break;
        }
    }
    if (!expected_head.empty() && expected_head != previous) {
        throw std::runtime_error("workspace changed since history was opened; refresh history and try again");
    }
    if (std::none_of(history.begin(), history.end(),
                     [&](const ProjectWorkspaceRevision& r) { return r.key == target_revision; })) {
        throw std::runtime_error("target revision is not in this workspace's history");
    }
    if (target_revision == previous) throw std::runtime_error("that revision is already current");
    if (!project_has_skerry_remote(root)) {
        throw std::runtime_error(
            "native Skerry workspaces require a configured Skerry remote. Set skerryRemoteURL in project.json or "
            "TOVEL_SKERRY_REMOTE_URL.");
    }

    // Chosen by whether this is main, and held until the function returns, so it covers the store
    // calls, the index update and the live files.
    std::lock_guard lock(id == "main" ? main_workspace_commit_mutex() : branch_workspace_commit_mutex());
    const auto base_scene = resolve_workspace_base_scene(root, *workspace);
    // The id, process token and time stamp keep the names of different runs apart. The other two
    // folders add a suffix to this name, so they lie beside the checkout and not inside it.
    const auto stem = workspace_checkout_base(root) / (".workspace-restore-" + normalize_workspace_id(id) + "-" +
                                                       workspace_process_token() + "-" + workspace_time_stamp());
    const RestoreCheckoutCleanup checkout(stem);
    const RestoreCheckoutCleanup selected(stem.string() + "-selected-tree");
    ensure_skerry_branch_checkout(root, checkout.path(), base_scene, id);
    const auto remote = project_skerry_remote_url(root);
    // Must come before the restore call, whose request carries only a message: the state to
    // restore is taken from what the checkout is synced to.
    sync_to(checkout.path(), remote, target_revision, "skerry_revision_sync");
    if (read_project(checkout.path()).manifest.id != live_id) {
        throw std::runtime_error("restore refused because the historical repository belongs to a different Vorn project");
    }
    // Runs before the copy is taken and before the restore call, so a throw from the callback ends
    // the restore with no new revision made.
    if (on_historical_checkout) on_historical_checkout(checkout.path());
    fs::create_directories(selected.path());
    // Keeps the selected files apart from the checkout, which the restore goes on to use. This
    // copy is what the published bytes are compared with.
    mirror_visible_project_files(checkout.path(), selected.path());
    if (!differing_project_workspace_files(selected.path(), checkout.path()).empty()) {
        throw std::runtime_error("could not preserve the selected historical project state");
    }

    const std::string used_summary = summary.empty() ? "Restored earlier workspace state" : summary;
    auto globals = skerry_globals_for(checkout.path(), remote);
    skerry_revision_restore_request_t restore{};
    restore.message = skerry_view(used_summary);
    SkerryWorkspaceState restored;
    require_skerry_success("skerry_revision_restore",
                           skerry_revision_restore(&globals, &restore, restored.user_data(), skerry_workspace_callback),
                           restored);
    const auto head = restored.revision;
    // An empty head means no revision was reported, the previous head means nothing was added, and
    // the target itself means the branch only moved back. None of these is a new revision.
    if (head.empty() || head == previous || head == target_revision) {
        throw std::runtime_error("Skerry did not create a new revision containing the selected historical state");
    }
    {
        // Done before the push, so a revision that differs from the target is not published.
        auto diff_globals = skerry_globals_for(checkout.path(), remote);
        skerry_revision_diff_request_t request{};
        request.first = skerry_hash_from_hex(target_revision);
        request.second = skerry_hash_from_hex(head);
        SkerryWorkspaceState diff;
        require_skerry_success("skerry_revision_diff",
                               skerry_revision_diff(&diff_globals, &request, diff.user_data(), skerry_workspace_callback),
                               diff);
        if (!diff.revision_changed_paths.empty()) {
            throw std::runtime_error(
                "Skerry restore verification failed: the new revision does not match the selected historical state");
        }
    }
    const auto stamp = workspace_time_stamp();
    try {
        // Inside the try because the count is needed only for display: if this fails the metadata
        // is left out, but the push still happens.
        const auto details = skerry_revision_details(checkout.path(), remote, head);
        std::unordered_map<std::string, std::string> entries{
            {"tovel.workspace.updatedAt", stamp},
            {"tovel.workspace.headKey", head},
            {revision_display_metadata_key(head, "createdAt"), stamp},
            {revision_display_metadata_key(head, "summary"), used_summary},
            {revision_display_metadata_key(head, "changedFileCount"), std::to_string(details.changed_file_count)},
            {revision_display_metadata_key(head, "restoreMode"), "new-revision"},
            {revision_display_metadata_key(head, "restoreTarget"), target_revision},
            {revision_display_metadata_key(head, "previousHead"), previous},
        };
        if (id != "main") entries["tovel.workspace"] = "1";
        if (!author.empty()) entries[revision_display_metadata_key(head, "author")] = author;
        set_skerry_branch_metadata(checkout.path(), id, entries);
    } catch (...) {
        // Display data only; the restored revision stands without it.
    }
    push_skerry_branch(checkout.path(), id, remote, false);

    // A separate checkout, so the comparison does not rely on files left over from making the
    // revision.
    const RestoreCheckoutCleanup published(stem.string() + "-published-head");
    ensure_skerry_branch_checkout(root, published.path(), base_scene, id);
    sync_to(published.path(), remote, head, "skerry_revision_sync restored head");
    if (!differing_project_workspace_files(selected.path(), published.path()).empty()) {
        throw std::runtime_error(
            "Skerry restore verification failed: the published revision bytes do not match the selected state");
    }
    if (id != "main") {
        const auto documents = lock_project_documents(root);
        auto list = read_workspaces_without_main(root);
        // If the workspace has no local entry, the list is written back unchanged.
        for (auto& w : list) {
            if (w.id != id) continue;
            w.head_key = head;
            w.updated_at = stamp;
            break;
        }
        write_workspaces_without_main(root, list);
    }

    const fs::path live = id == "main" ? root : ensure_skerry_checkout_for_workspace(root, id, base_scene);
    // The same list drives the backup and the update, so the backup looks at each path that the
    // update is given.
    const auto differing = differing_project_workspace_files(published.path(), live);
    // Edits not yet committed are never lost: every live file the restore
    // overwrites or removes is copied aside first, under its own path.
    if (!differing.empty()) {
        const auto backup = root / ".derived" / ("restore-backup-" + stamp);
        for (const auto& path : differing) {
            std::error_code ec;
            // A path that exists only in the published tree has no live file to save.
            if (!fs::is_regular_file(live / path, ec)) continue;
            fs::create_directories((backup / path).parent_path(), ec);
            fs::copy_file(live / path, backup / path, fs::copy_options::overwrite_existing, ec);
            // copy_file sets ec anew, so a failed create_directories shows up here as a failed
            // copy. The throw comes before the restored files are written to the live checkout.
            if (ec) throw std::runtime_error("could not back up live file before restore: " + path.generic_string());
        }
    }
    std::uint64_t count = materialize_project_workspace_files_checked(published.path(), live, differing);
    if (!differing_project_workspace_files(published.path(), live).empty()) {
        throw std::runtime_error("restore verification failed: the live project does not match the selected historical state");
    }
    if (count == 0) count = visible_project_files(published.path()).size();
    invalidate_skerry_branch_index_cache(root);

    ProjectWorkspaceRestoreResult result;
    result.workspace = id;
    result.target_revision = target_revision;
    result.previous_head_key = previous;
    result.head_key = head;
    result.revision_number = skerry_revision_details(checkout.path(), remote, head).revision_number;
    result.verified_live_file_count = count;
    // Reached only after the comparison above found no difference.
    result.live_checkout_verified = true;
    return result;
}

}  // namespace tovel
