/*
 * Creates a workspace as a Skerry branch plus a record in the local list. The parent's pending
 * files are committed before the branch is made, so the branch starts with them. The branch is
 * then created in a checkout of the parent, given its metadata and pushed, and the record is
 * stored last. A failure to create or push the branch therefore throws while the local list still
 * lacks the new workspace.
 */
#include "project/workspace_create.hpp"

#include "project/project.hpp"
#include "project/project_locks.hpp"
#include "project/project_repository.hpp"
#include "project/skerry_adapter.hpp"
#include "project/workspace_checkouts.hpp"
#include "project/workspace_head.hpp"
#include "project/workspace_listing.hpp"

#include <set>
#include <stdexcept>
#include <unordered_map>

namespace tovel {
namespace fs = std::filesystem;

// The id in the returned record can differ from the requested name, both through normalizing and
// through a numeric suffix, so callers must go on with the returned id.
ProjectWorkspace create_project_workspace(const fs::path& project, const fs::path& scene, const std::string& parent_id,
                                          const std::string& name, const std::string& author) {
    const auto root = absolute_normalized(project);
    if (!project_has_skerry_remote(root)) {
        throw std::runtime_error(
            "native Skerry workspaces require a configured Skerry remote. Set skerryRemoteURL in project.json or "
            "TOVEL_SKERRY_REMOTE_URL.");
    }
    const std::string parent_name = parent_id.empty() ? "main" : parent_id;
    require_valid_workspace_id(parent_name);
    const auto parent = find_project_workspace(root, parent_name, false);
    if (!parent) throw std::runtime_error("parent workspace does not exist: " + parent_name);
    const auto scene_path = canonical_workspace_scene_uri(root, *parent, scene);

    // "main" is reserved even though no listed workspace may carry it. With base "fix" and the ids
    // "fix" and "fix-2" in use, the loop below ends at "fix-3".
    std::set<std::string> taken{"main"};
    for (const auto& w : list_project_workspaces(root, true)) taken.insert(w.id);
    const auto base = normalize_workspace_id(name);
    std::string candidate = base;
    for (int counter = 2; taken.contains(candidate); ++counter) candidate = base + "-" + std::to_string(counter);

    const auto stamp = workspace_time_stamp();
    ProjectWorkspace record;
    record.id = candidate;
    record.name = name.empty() ? candidate : name;
    record.parent_id = parent_name;
    record.base_scene = relative_to_project(root, scene_path).string();
    record.created_at = record.updated_at = stamp;
    record.author = author;

    // Main's pending files lie in the project folder itself, those of another parent in its
    // checkout. The empty file list in the next call means everything that changed, and the empty
    // summary gets a generated text.
    const fs::path parent_checkout =
        parent_name == "main" ? root : ensure_skerry_checkout_for_workspace(root, parent_name, scene_path);
    (void)update_project_workspace_head(root, parent_name, parent_checkout, {}, "", "");

    // One creation at a time works in the shared branch-operations checkout.
    const auto branch_ops = workspace_checkout_base(root) / ".branch-ops";
    // Held until the function returns, so the push and the update of the local list are covered as
    // well as the work in the checkout.
    const ProjectFileLock lock(root.string() + "\n.branch-ops", workspace_checkout_base(root) / ".branch-ops.lock");
    ensure_skerry_branch_checkout(root, branch_ops, scene_path, parent_name);
    const auto remote = project_skerry_remote_url(root);
    const std::string description = "tovel-workspace";
    // The remote may hold branches that the local list does not know, so a free local id can still
    // be refused. With base "fix" and nothing listed, a refusal of "fix" leads to "fix-2", then to
    // "fix-3".
    int retry = 2;
    while (true) {
        // Request and state are built anew for each attempt, because record.id changes after a
        // refusal.
        auto globals = skerry_globals_for(branch_ops, remote);
        skerry_branch_create_request_t request{};
        request.branch = skerry_view(record.id);
        request.description = skerry_view(description);
        SkerryWorkspaceState state;
        try {
            require_skerry_success("skerry_branch_create",
                                   skerry_branch_create(&globals, &request, state.user_data(), skerry_workspace_callback),
                                   state);
            record.head_key = state.revision;
            break;
        } catch (const std::exception& error) {
            // The error text is what tells a name clash from other failures; those leave the loop
            // at once instead of trying further names.
            if (std::string(error.what()).find("already exists") == std::string::npos) throw;
            std::string next;
            do {
                next = base + "-" + std::to_string(retry++);
            } while (taken.contains(next));
            taken.insert(next);
            record.id = next;
        }
    }
    try {
        set_skerry_branch_metadata(branch_ops, record.id,
                                   {{"tovel.workspace", "1"},
                                    {"tovel.workspace.name", record.name},
                                    {"tovel.workspace.parent", record.parent_id},
                                    {"tovel.workspace.baseScene", record.base_scene},
                                    {"tovel.workspace.author", record.author},
                                    {"tovel.workspace.createdAt", stamp},
                                    {"tovel.workspace.updatedAt", stamp}});
    } catch (...) {
        // The workspace stands without its display metadata.
    }
    // Outside the try block above on purpose of order: unlike missing metadata, a failed push ends
    // the creation before the record is stored.
    push_skerry_branch(branch_ops, record.id, remote, false);
    {
        // The list is read, changed and written back under one lock, so a change made by another
        // holder of the lock is not lost. Erasing an entry with the same id first keeps one record
        // for the new id.
        const auto documents = lock_project_documents(root);
        auto list = read_workspaces_without_main(root);
        std::erase_if(list, [&](const ProjectWorkspace& w) { return w.id == record.id; });
        list.push_back(record);
        write_workspaces_without_main(root, list);
    }
    invalidate_skerry_branch_index_cache(root);
    return record;
}

}  // namespace tovel
