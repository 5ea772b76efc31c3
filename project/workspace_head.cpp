/*
 * Commits a workspace's changed files to its branch and pushes it, and brings named files from a
 * branch back into a folder. Main, and checkouts on the project's shared store, are committed from
 * a separate checkout into which the files are mirrored first, under a mutex; other checkouts are
 * committed in place. After the commit come the identities of the files, the display metadata, the
 * local record and the push, in that order. For main, a sync ends with copying the files on into
 * the project folder.
 */
#include "project/workspace_head.hpp"

#include "project/file_identities.hpp"
#include "project/project.hpp"
#include "project/project_history_init.hpp"
#include "project/project_locks.hpp"
#include "project/project_repository.hpp"
#include "project/skerry_adapter.hpp"
#include "project/workspace_checkouts.hpp"
#include "project/workspace_files.hpp"
#include "project/workspace_listing.hpp"
#include "libs/base/atomic_file.hpp"
#include "libs/skerry/skerry_paths.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace tovel {
namespace fs = std::filesystem;

namespace {


void sort_unique(std::vector<std::string>& texts) {
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

// Also serves as a containment test: a path outside the checkout begins with ".." once it is made
// relative to the checkout, and is refused here.
bool climbs_or_hidden(const fs::path& normal) {
    const auto text = normal.generic_string();
    return text.empty() || normal.has_root_directory() || text.starts_with("..") || project_relative_path_is_hidden(text);
}

// Both the paths Skerry returns and the paths looked up go through this, so differences in
// spelling do not hide a match.
std::string lookup_key(const fs::path& path) {
    return workspace_independent_project_path(absolute_normalized(path)).lexically_normal().string();
}

fs::path main_commit_checkout(const fs::path& project) {
    return ensure_skerry_branch_checkout(project, workspace_main_commit_checkout(project), resolve_project_scene_path(project),
                                         "main");
}

}  // namespace

// Allocated once and not destroyed, so the mutex stays usable by code that still runs while static
// objects are torn down at exit.
std::mutex& main_workspace_commit_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// One mutex for the branch workspaces together, not one for each, so their commits through
// separate checkouts follow one another within the process.
std::mutex& branch_workspace_commit_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// For the key "abc" and the name "summary" this gives "vorn.revision.abc.summary", so details of
// different revisions can sit side by side in one branch's metadata.
std::string revision_display_metadata_key(const std::string& key, const std::string& name) {
    return "vorn.revision." + key + "." + name;
}

// Milliseconds since the epoch of the system clock, as decimal text. It is wall time, so a later
// stamp can be smaller after the clock is set back.
std::string workspace_time_stamp() {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

// An empty file list commits whatever Skerry reports as changed; otherwise just the named files
// are committed. The result lists the committed files that still exist, each with its identity,
// and is wholly empty when nothing changed.
ProjectWorkspaceMutationResult update_project_workspace_head(const fs::path& project, const std::string& workspace_id,
                                                             const fs::path& checkout, const std::vector<std::string>& files,
                                                             const std::string& author, const std::string& summary) {
    const auto root = absolute_normalized(project);
    const std::string workspace = workspace_id.empty() ? "main" : workspace_id;
    require_valid_workspace_id(workspace);
    const fs::path callers = checkout.empty() ? checkout_root_for_workspace_id(root, workspace) : absolute_normalized(checkout);
    require_project_skerry_remote(root);

    // Declared outside the branches so that a lock taken in one of them is held to the end of the
    // function, over the mirror, the commit and the push. A commit in place takes no mutex.
    std::unique_lock<std::mutex> lock;
    fs::path commit;
    if (workspace == "main") {
        lock = std::unique_lock(main_workspace_commit_mutex());
        try {
            commit = main_commit_checkout(root);
        } catch (const std::exception& error) {
            const std::string text = error.what();
            // A clone that fails with "Not found" is read as a remote repository that does not
            // exist yet. It is then created and the checkout tried once more; other errors go to
            // the caller.
            if (text.find("skerry_repository_clone") == std::string::npos || text.find("Not found") == std::string::npos) {
                throw;
            }
            try {
                bootstrap_missing_project_skerry_remote(root);
            } catch (const std::exception& bootstrap) {
                const std::string why = bootstrap.what();
                // If the repository turns out to exist by now, the aim is reached, so this failure
                // does not stop the second attempt.
                if (why.find("Already exists") == std::string::npos && why.find("already exists") == std::string::npos) {
                    throw;
                }
            }
            commit = main_commit_checkout(root);
        }
        if (files.empty()) {
            mirror_visible_project_files(root, commit);
        } else {
            mirror_selected_project_files(root, commit, files);
        }
    } else if (skerry_checkout_uses_project_shared_store(root, callers)) {
        lock = std::unique_lock(branch_workspace_commit_mutex());
        // The folder name holds the workspace and the process token, so two processes committing
        // the same workspace do not work in one folder.
        commit = ensure_skerry_branch_checkout(
            root, workspace_checkout_base(root) / (".workspace-commit-" + normalize_workspace_id(workspace) + "-" +
                                                   workspace_process_token()),
            resolve_project_scene_path(root), workspace);
        if (files.empty()) {
            mirror_visible_project_files(callers, commit);
        } else {
            mirror_selected_project_files(callers, commit, files);
        }
    } else {
        commit = callers;
    }

    const auto remote = project_skerry_remote_url(root);
    // A checkout configured for the shared store needs the store in place before the status and
    // commit calls run in it.
    if (skerry_checkout_uses_project_shared_store(root, commit)) ensure_workspace_shared_store(root);

    std::vector<std::string> changed;
    if (files.empty()) {
        auto globals = skerry_globals_for(commit, remote);
        skerry_repository_status_request_t request{};
        request.head_only = request.changes = request.option = 1;
        SkerryWorkspaceState state;
        require_skerry_success("skerry_repository_status",
                               skerry_repository_status(&globals, &request, state.user_data(), skerry_workspace_callback),
                               state);
        changed = state.changed_paths;
        sort_unique(changed);
    } else {
        // Mirroring has already checked these names, but a commit in place has had no mirror step,
        // so this is where its paths are tested.
        for (const auto& file : files) {
            const auto normal = fs::path(file).lexically_normal();
            if (climbs_or_hidden(normal)) {
                throw std::runtime_error("invalid changed project path while persisting workspace: " + normal.generic_string());
            }
            changed.push_back((commit / normal).string());
        }
    }

    std::error_code relative_error;
    // Reported paths may be relative to the current folder or to the checkout. With current folder
    // /p and checkout /p/co this is "co", which helps below to tell the two apart.
    const auto relative_checkout = fs::relative(commit, fs::current_path(), relative_error).lexically_normal().string();
    std::vector<std::string> absolute;
    for (const auto& text : changed) {
        const auto path = fs::path(text).lexically_normal();
        if (path.has_root_directory()) {
            absolute.push_back(path.string());
            continue;
        }
        const auto a = absolute_normalized(path);
        const auto c = (commit / path).lexically_normal();
        std::error_code ec;
        // The reading under which the file exists wins. In that example "co/a.txt" is found as
        // /p/co/a.txt from the current folder; "a.txt", if /p has no such file, is found inside
        // the checkout.
        if (fs::exists(a, ec)) {
            absolute.push_back(a.string());
        } else if (fs::exists(c, ec) || relative_error || relative_checkout.empty()) {
            absolute.push_back(c.string());
        } else {
            // A deleted file exists under neither reading, so the prefix decides: "co/a.txt" is
            // taken from the current folder and "a.txt" from the checkout, and both give
            // /p/co/a.txt.
            absolute.push_back(path.generic_string().starts_with(relative_checkout + "/") ? a.string() : c.string());
        }
    }
    sort_unique(absolute);

    // With nothing to commit the branch is still pushed, which covers an earlier call that
    // committed and then failed to push. The returned head_key is empty in this case.
    if (absolute.empty()) {
        invalidate_skerry_branch_index_cache(root);
        push_skerry_branch(commit, workspace, remote, false);
        return {};
    }

    std::vector<std::string> relative;
    for (const auto& path : absolute) {
        // Every path must lie inside the checkout before anything is staged; one outside it stops
        // the call with no commit made.
        const auto r = absolute_normalized(path).lexically_relative(commit).lexically_normal();
        if (climbs_or_hidden(r)) throw std::runtime_error("Skerry reported a changed file outside the project checkout: " + path);
        relative.push_back(r.generic_string());
    }
    // Without a summary from the caller, one file gives "Project file updated" and three give
    // "Updated 3 project files".
    const std::string used_summary = !summary.empty() ? summary
                                     : absolute.size() == 1
                                         ? "Project file updated"
                                         : "Updated " + std::to_string(absolute.size()) + " project files";
    bool committed = false;
    const auto head = skerry_stage_and_commit(commit, absolute, remote, used_summary, &committed);

    std::vector<std::string> lookups;
    std::vector<std::string> committed_paths;
    for (const auto& r : relative) {
        std::error_code ec;
        // Deleted files are part of the commit but have no content to identify, so they are left
        // out of the lookup and of the result.
        if (fs::is_regular_file((commit / r).lexically_normal(), ec)) {
            lookups.push_back((commit / r).lexically_normal().string());
            committed_paths.push_back(r);
        }
    }
    ProjectWorkspaceMutationResult result;
    result.head_key = head;
    if (!lookups.empty()) {
        // The identities belong to the commit just made here, so the lookup is set to work offline
        // and is given no remote.
        auto globals = skerry_globals_for(commit, "");
        globals.offline = 1;
        globals.identity_lookup = 1;
        globals.no_remote_fetch = 0;
        globals.remote_required = 0;
        std::vector<skerry_string_t> views;
        const auto [list, count] = skerry_string_array_view(lookups, views);
        skerry_file_info_request_t request{};
        request.paths = list;
        request.count = count;
        SkerryWorkspaceState state;
        require_skerry_success("skerry_file_info",
                               skerry_file_info(&globals, &request, state.user_data(), skerry_workspace_callback), state);
        std::map<std::string, std::string> identities;
        for (const auto& identity : state.file_identities) {
            fs::path path(identity.path);
            // A relative path in the answer is read as lying below the checkout.
            if (!path.has_root_directory()) path = commit / path;
            if (!identity.hash.empty()) identities[lookup_key(path)] = identity.hash;
        }
        for (const auto& r : committed_paths) {
            const auto found = identities.find(lookup_key(commit / r));
            // Each file in the result must carry an identity, so a missing one is an error instead
            // of an empty value. By now the commit exists, but its metadata, record and push are
            // still to come.
            if (found == identities.end()) {
                throw std::runtime_error("Skerry commit did not return an immutable identity for " + r);
            }
            result.files.push_back({fs::path(r), found->second});
        }
    }

    const auto stamp = workspace_time_stamp();
    // Details are written for a new revision only; otherwise they would overwrite the stamp and
    // summary of the head that was there before.
    if (committed && !head.empty()) {
        try {
            std::unordered_map<std::string, std::string> entries{
                {"tovel.workspace.updatedAt", stamp},
                {"tovel.workspace.headKey", head},
                {revision_display_metadata_key(head, "createdAt"), stamp},
                {revision_display_metadata_key(head, "summary"), used_summary},
                {revision_display_metadata_key(head, "changedFileCount"), std::to_string(absolute.size())},
            };
            if (workspace != "main") entries["tovel.workspace"] = "1";
            if (!author.empty()) entries[revision_display_metadata_key(head, "author")] = author;
            set_skerry_branch_metadata(commit, workspace, entries);
        } catch (...) {
            // Display data only; the revision stands without it.
        }
    }
    // Main has no entry in the local list. For other workspaces the new head is recorded before
    // the push, so the record stands even if the push throws.
    if (workspace != "main") record_workspace_head(root, workspace, head, stamp);
    invalidate_skerry_branch_index_cache(root);
    push_skerry_branch(commit, workspace, remote, false);
    try {
        for (const auto& entry : result.files) {
            for (const auto& base : {root, callers, commit}) {
                if (base.empty()) continue;
                remember_committed_project_file_identity(absolute_normalized(base / entry.path), entry.identity);
            }
        }
    } catch (...) {
        // The cache only saves work later.
    }
    return result;
}

// Paths that climb out or are hidden are dropped without an error, unlike in
// update_project_workspace_head: of "../a" and "b", just "b" is synced. If none is left, the call
// does nothing.
void sync_project_workspace_files(const fs::path& project, const std::string& workspace_id,
                                  const std::vector<std::string>& files, bool sync_option) {
    const auto root = absolute_normalized(project);
    const std::string workspace = workspace_id.empty() ? "main" : workspace_id;
    require_valid_workspace_id(workspace);
    if (files.empty()) return;
    require_project_skerry_remote(root);
    std::vector<std::string> kept;
    for (const auto& file : files) {
        const auto normal = fs::path(file).lexically_normal();
        if (!climbs_or_hidden(normal)) kept.push_back(normal.generic_string());
    }
    if (kept.empty()) return;
    const auto found = find_project_workspace(root, workspace, false);
    // Without a record for the workspace, the project's own scene stands in for the base scene.
    const auto scene = found ? resolve_workspace_base_scene(root, *found) : resolve_project_scene_path(root);
    // Main is synced into a checkout of this process's own and not straight into the project
    // folder, so that the files can then be installed there one by one by atomic copy.
    const fs::path checkout =
        workspace == "main"
            ? ensure_skerry_branch_checkout(root, workspace_checkout_base(root) / (".main-materialize-" + workspace_process_token()),
                                            scene, "main")
            : ensure_skerry_checkout_for_workspace(root, workspace, scene);
    const auto remote = project_skerry_remote_url(root);
    auto globals = skerry_globals_for(checkout, remote);
    std::vector<skerry_string_t> views;
    const auto [list, count] = skerry_string_array_view(kept, views);
    skerry_revision_sync_request_t request{};
    request.paths = list;
    request.path_count = count;
    request.sync_option = sync_option ? 1 : 0;
    request.option = 1;
    SkerryWorkspaceState state;
    require_skerry_success("skerry_revision_sync",
                           skerry_revision_sync(&globals, &request, state.user_data(), skerry_workspace_callback), state);
    // For other workspaces the checkout is the destination itself, so the work is done.
    if (workspace != "main") return;
    for (const auto& file : kept) {
        std::error_code ec;
        const auto source = checkout / file;
        const auto target = root / file;
        if (fs::exists(source, ec)) {
            // Tested before the folders are created, since creating them could already pass
            // through a link that leads out of the project.
            if (skerry::writing_leaves_root(root, file)) {
                throw std::runtime_error("refusing to write through a link that leaves the workspace: " + file);
            }
            fs::create_directories(target.parent_path(), ec);
            if (ec) throw std::runtime_error("could not create merged project folder: " + ec.message());
            // The live project is being served: its files are replaced,
            // never rewritten in place under a reader that has them mapped.
            const auto copied = copy_file_atomically(source, target, {.create_parent_folders = false});
            if (!copied.ok()) {
                throw std::runtime_error("could not materialize merged project file: " + copied.error.message());
            }
        } else {
            // A file missing from the checkout after the sync is absent from the revision, so it
            // leaves the project folder too; one already gone there is no error.
            fs::remove(target, ec);
        }
    }
}

}  // namespace tovel
