/*
 * Builds the list of workspaces by laying local records over the branches the store reports.
 * Branch lists are cached per project for the whole process, behind one mutex that is not held
 * during a store query. Listing returns at once with what is cached, or with the local records
 * before the first load, and starts a background refresh for later calls. The refresh functions
 * query the store in the calling thread and update the same cache. Cached lists keep their
 * archived entries, which are filtered out of copies on the way to the caller.
 */
#include "project/workspace_listing.hpp"

#include "project/background_tasks.hpp"

#include "project/project.hpp"
#include "project/project_locks.hpp"
#include "project/project_repository.hpp"
#include "project/skerry_adapter.hpp"
#include "project/workspace_checkouts.hpp"
#include "project/workspace_files.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace tovel {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// One project's state. A failed background refresh sets error but keeps workspaces, loaded and
// loaded_at, so the last good list is still served.
struct WorkspaceBranchIndexCache {
    std::vector<ProjectWorkspace> workspaces;
    Clock::time_point loaded_at{};
    // The default value means that no background refresh has been started yet.
    Clock::time_point refresh_started_at{};
    bool loaded = false;
    // Set under the lock before a task starts and cleared when it ends, so a second caller does
    // not start another for the same entry.
    bool refreshing = false;
    std::string error;
};

// Process-wide and never destroyed: a background refresh may still be
// running when the process exits.
std::mutex& cache_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
// Use only with cache_mutex held, including any reference to an entry, since another thread may
// erase it.
std::map<std::string, WorkspaceBranchIndexCache>& cache() {
    static auto* table = new std::map<std::string, WorkspaceBranchIndexCache>;
    return *table;
}

// Normalizing lets different spellings of one project path share a cache entry.
std::string key_of(const fs::path& project) { return absolute_normalized(project).string(); }

// Works on its own copy, so filtering for one caller does not remove archived entries from the
// cache.
std::vector<ProjectWorkspace> without_archived(std::vector<ProjectWorkspace> list, bool include_archived) {
    if (!include_archived) {
        std::erase_if(list, [](const ProjectWorkspace& w) { return w.archived; });
    }
    return list;
}

}  // namespace

// Main first, then the latest update. Stamps are compared as text, which follows time while they
// have equal length: "1700000000002" comes before "1700000000001", and an empty stamp goes last.
// Equal stamps have no fixed order.
void sort_workspaces_for_picker(std::vector<ProjectWorkspace>& workspaces) {
    std::sort(workspaces.begin(), workspaces.end(), [](const ProjectWorkspace& a, const ProjectWorkspace& b) {
        // Comparing main with itself must give false, as std::sort requires a strict ordering.
        if (a.id == "main") return b.id != "main";
        if (b.id == "main") return false;
        return a.updated_at > b.updated_at;
    });
}

// Needs no store: main is always present, and the other entries come from the project's own
// records.
std::vector<ProjectWorkspace> local_workspace_index(const fs::path& project, bool include_archived) {
    std::vector<ProjectWorkspace> list{main_workspace(project)};
    for (auto& w : read_workspaces_without_main(project)) {
        if (!w.archived || include_archived) list.push_back(std::move(w));
    }
    sort_workspaces_for_picker(list);
    return list;
}

// No value means that nothing has been loaded yet, which differs from a loaded list that is empty
// after filtering.
std::optional<std::vector<ProjectWorkspace>> cached_skerry_branch_index(const fs::path& project, bool include_archived) {
    std::lock_guard lock(cache_mutex());
    const auto it = cache().find(key_of(project));
    if (it == cache().end() || !it->second.loaded) return std::nullopt;
    return without_archived(it->second.workspaces, include_archived);
}

// Asks the store for its branches through a checkout kept for this purpose. Archived branches are
// always requested and the flag is ignored, so callers do the filtering.
std::vector<ProjectWorkspace> query_skerry_branch_index_workspaces(const fs::path& project, bool) {
    const auto root = absolute_normalized(project);
    const auto checkout = workspace_checkout_base(root) / ".branch-index";
    // The shared checkout is worked in by one thread of one process at a time.
    const ProjectFileLock lock(root.string() + "\n.branch-index", workspace_checkout_base(root) / ".branch-index.lock");
    std::error_code ec;
    // A checkout tied to the project's shared store is not reused here; it is deleted so that the
    // next call makes a new one.
    if (fs::exists(checkout / ".skerry", ec) && skerry_checkout_uses_project_shared_store(root, checkout)) {
        fs::remove_all(checkout, ec);
    }
    clone_skerry_checkout_if_needed(root, checkout, {}, false, true);
    const auto remote = project_skerry_remote_url(root);
    auto globals = skerry_globals_for(checkout, remote);
    if (!remote.empty()) mark_remote_bound(globals);
    skerry_branch_list_request_t request{};
    request.include_archived = 1;
    SkerryWorkspaceState state;
    require_skerry_success("skerry_branch_list",
                           skerry_branch_list(&globals, &request, state.user_data(), skerry_workspace_callback), state);
    // Main starts from the local record and takes only its head, archive mark, times and author
    // from the store. It is therefore listed once, even when the store reports no such branch.
    auto main = main_workspace(root);
    std::vector<ProjectWorkspace> result;
    for (const auto& branch : state.workspaces) {
        if (branch.id != "main") continue;
        main.head_key = branch.head_key;
        main.archived = branch.archived;
        main.created_at = branch.created_at;
        main.updated_at = branch.updated_at;
        main.author = branch.author;
        break;
    }
    result.push_back(main);
    for (auto branch : state.workspaces) {
        if (branch.id.empty() || branch.id == "main") continue;
        const auto description = state.branch_descriptions.find(branch.id);
        // A branch with some other description was not made as a workspace and is left out. A
        // missing or empty description does not exclude a branch.
        if (description != state.branch_descriptions.end() && !description->second.empty() &&
            description->second != "tovel-workspace") {
            continue;
        }
        // Defaults only: reconciling replaces them where a local record has its own parent or base
        // scene.
        branch.parent_id = "main";
        branch.base_scene = main.base_scene;
        result.push_back(std::move(branch));
    }
    return result;
}

// The branches decide which workspaces exist, so a local record without a branch is dropped. Local
// name, parent and base scene win over the branch's, while its times and author win unless empty.
// For example, a branch named "ws1" with a local name "Lighting" is shown as "Lighting" but keeps
// the branch's update time.
void reconcile_local_workspaces_with_skerry(std::vector<ProjectWorkspace>& local,
                                            const std::vector<ProjectWorkspace>& branches, bool include_archived) {
    // Points into local, so local must stay unchanged until the merged list replaces it in the
    // last step.
    std::map<std::string, const ProjectWorkspace*> by_id;
    for (const auto& w : local) {
        if (!w.id.empty()) by_id.emplace(w.id, &w);
    }
    std::vector<ProjectWorkspace> merged;
    for (const auto& branch : branches) {
        if (branch.id.empty() || (branch.archived && !include_archived)) continue;
        ProjectWorkspace result = branch;
        const auto found = by_id.find(branch.id);
        if (found != by_id.end()) {
            const auto& mine = *found->second;
            // An archive is marked here first and reaches the store's branch
            // later: until then the branch still reads as live.
            if (mine.archived) {
                if (!include_archived) continue;
                result.archived = true;
            }
            if (!mine.name.empty()) result.name = mine.name;
            if (!mine.parent_id.empty()) result.parent_id = mine.parent_id;
            if (!mine.base_scene.empty()) result.base_scene = mine.base_scene;
            if (result.created_at.empty()) result.created_at = mine.created_at;
            if (result.updated_at.empty()) result.updated_at = mine.updated_at;
            if (result.author.empty()) result.author = mine.author;
        }
        if (result.name.empty()) result.name = result.id;
        if (result.parent_id.empty() && result.id != "main") result.parent_id = "main";
        merged.push_back(std::move(result));
    }
    sort_workspaces_for_picker(merged);
    local = std::move(merged);
}

// Starts at most one query per cache entry and returns without waiting for it. The checks and the
// mark are made under one lock, so two callers cannot both decide to start.
void maybe_refresh_skerry_branch_index_async(const fs::path& project) {
    const auto now = Clock::now();
    const auto key = key_of(project);
    {
        std::lock_guard lock(cache_mutex());
        auto& entry = cache()[key];
        if (entry.refreshing) return;
        // A list loaded 3 seconds ago is fresh enough; one loaded 6 seconds ago is queried again.
        if (entry.loaded && now - entry.loaded_at < std::chrono::seconds(5)) return;
        // Spaces out attempts while nothing has ever loaded: after a first try that began 4
        // seconds ago and failed, this call does nothing, and after 12 seconds it tries again.
        if (!entry.loaded && entry.refresh_started_at != Clock::time_point{} &&
            now - entry.refresh_started_at < std::chrono::seconds(10)) {
            return;
        }
        entry.refreshing = true;
        entry.refresh_started_at = now;
    }
    const auto root = absolute_normalized(project);
    try {
        // Root and key are captured by value because the task can outlive the caller's path.
        // Failures are turned into text inside the task, so they do not escape it.
        start_project_background_task([root, key] {
            std::vector<ProjectWorkspace> result;
            std::string error;
            try {
                result = query_skerry_branch_index_workspaces(root);
                sort_workspaces_for_picker(result);
            } catch (const std::exception& failure) {
                error = failure.what();
            } catch (...) {
                error = "unknown Skerry branch index refresh error";
            }
            // Taken only after the query, so readers of the cache are not held up by the store.
            std::lock_guard lock(cache_mutex());
            auto& entry = cache()[key];
            entry.refreshing = false;
            entry.error = error;
            if (error.empty()) {
                entry.workspaces = std::move(result);
                entry.loaded = true;
                entry.loaded_at = Clock::now();
            }
        });
    } catch (...) {
        std::lock_guard lock(cache_mutex());
        // No task will clear the mark if starting one failed; left set, it would block every later
        // background refresh of this entry.
        cache()[key].refreshing = false;
        throw;
    }
}

// The local index over the store's branches. It is read with its archived
// entries even when they are not listed: their marks are what keeps a branch
// whose archive has not reached the store out of the list.
std::vector<ProjectWorkspace> reconciled_workspace_index(const fs::path& project,
                                                         const std::vector<ProjectWorkspace>& branches,
                                                         bool include_archived) {
    auto local = local_workspace_index(project, true);
    reconcile_local_workspaces_with_skerry(local, branches, include_archived);
    return local;
}

// Queries before taking the lock, so an exception leaves the previous cache entry untouched. The
// full list is stored, and only the returned one is filtered.
std::vector<ProjectWorkspace> refreshed_skerry_workspace_index(const fs::path& project, bool include_archived) {
    auto query = query_skerry_branch_index_workspaces(project);
    sort_workspaces_for_picker(query);
    {
        std::lock_guard lock(cache_mutex());
        auto& entry = cache()[key_of(project)];
        entry.workspaces = query;
        entry.loaded = true;
        entry.error.clear();
        entry.loaded_at = Clock::now();
    }
    return reconciled_workspace_index(project, without_archived(query, include_archived), include_archived);
}

// Drops the timing marks with the list, so the next listing need not wait out an interval. Until a
// new list is stored, lookups fall back to the local records.
void invalidate_skerry_branch_index_cache(const fs::path& project) {
    std::lock_guard lock(cache_mutex());
    cache().erase(key_of(project));
}

// The refresh started here normally shows up in a later call, as this one does not wait for it.
std::vector<ProjectWorkspace> list_project_workspaces(const fs::path& project, bool include_archived) {
    const auto root = absolute_normalized(project);
    if (project_has_skerry_remote(root)) maybe_refresh_skerry_branch_index_async(root);
    if (const auto cached = cached_skerry_branch_index(root, include_archived)) {
        return reconciled_workspace_index(root, *cached, include_archived);
    }
    return local_workspace_index(root, include_archived);
}

// Unlike listing, this waits for the store and lets its exceptions reach the caller; a project
// without a remote gets its local records.
std::vector<ProjectWorkspace> refresh_project_workspaces(const fs::path& project, bool include_archived) {
    const auto root = absolute_normalized(project);
    if (project_has_skerry_remote(root)) return refreshed_skerry_workspace_index(root, include_archived);
    return local_workspace_index(root, include_archived);
}

// Neither queries the store nor starts a refresh, so a branch created elsewhere may be missing
// until some other call has updated the cache.
std::optional<ProjectWorkspace> find_project_workspace(const fs::path& project, const std::string& id,
                                                       bool include_archived) {
    const std::string wanted = id.empty() ? "main" : id;
    const auto root = absolute_normalized(project);
    const auto cached = cached_skerry_branch_index(root, include_archived);
    const auto list = cached ? reconciled_workspace_index(root, *cached, include_archived)
                             : local_workspace_index(root, include_archived);
    for (const auto& w : list) {
        if (w.id == wanted) return w;
    }
    return std::nullopt;
}

}  // namespace tovel
