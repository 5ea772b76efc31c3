/*
 * Gives each workspace a folder with a Skerry checkout of its branch, and translates scene paths
 * between those folders and the project. Main uses the project's own repository; the others sit
 * under .derived/skerry-workspaces, named by their id. A checkout is cloned, switched to its
 * branch and synced, in that order, and a workspace's checkout gets a marker file last to show
 * that it is complete. Scratch checkouts have names with a leading dot and a token of the running
 * process, so two processes don't work in the same one. Apart from that token and one mutex, all
 * state is on disk.
 */
#include "project/workspace_checkouts.hpp"

#include "project/project.hpp"
#include "project/project_locks.hpp"
#include "project/project_repository.hpp"
#include "project/skerry_adapter.hpp"
#include "project/workspace_documents.hpp"
#include "project/workspace_files.hpp"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <stdexcept>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Deletes as much as it can and reports nothing: a folder that is already gone or can't be removed
// doesn't throw. Callers go on to create or clone the folder again, and an error that matters
// appears there.
void remove_folder(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The switch has to come before the sync, because the sync brings in files for the branch the
// checkout is on. Either step throws on failure and may leave the checkout half done, which is why
// callers record completion only after this returns.
void switch_and_sync(const fs::path& checkout, const std::string& branch, const std::vector<std::string>& paths,
                     const std::string& remote) {
    auto globals = skerry_globals_for(checkout, remote);
    const std::string name = branch.empty() ? "main" : branch;
    skerry_branch_switch_request_t switch_request{};
    switch_request.branch = skerry_view(name);
    switch_request.option = 1;
    SkerryWorkspaceState switched;
    require_skerry_success("skerry_branch_switch",
                           skerry_branch_switch(&globals, &switch_request, switched.user_data(), skerry_workspace_callback),
                           switched);
    globals = skerry_globals_for(checkout, remote);
    // This vector backs the array whose pointer goes into the request, so it has to stay alive and
    // unchanged until the sync call returns.
    std::vector<skerry_string_t> views;
    const auto [list, count] = skerry_string_array_view(paths, views);
    skerry_revision_sync_request_t sync{};
    sync.paths = list;
    sync.path_count = count;
    sync.option = 1;
    SkerryWorkspaceState synced;
    require_skerry_success("skerry_revision_sync",
                           skerry_revision_sync(&globals, &sync, synced.user_data(), skerry_workspace_callback), synced);
}

// Gives the paths to fetch for a scene: none for an empty scene, otherwise one, relative to the
// project and with forward slashes on every platform.
std::vector<std::string> scene_list(const fs::path& project, const fs::path& scene) {
    const auto relative = scene.empty() ? fs::path() : scene_relative_path(project, scene);
    if (relative.empty()) return {};
    return {relative.generic_string()};
}

}  // namespace

// Maps a scene inside a workspace's checkout to the same scene in the project. With project /p,
// /p/.derived/skerry-workspaces/feat/Scenes/A.usda splits into .derived, skerry-workspaces, feat
// and the rest, and becomes /p/Scenes/A.usda. An empty scene starts from the parent's base scene.
// A scene outside the project, or one in the project proper, keeps its location.
fs::path canonical_workspace_scene_uri(const fs::path& project, const ProjectWorkspace& parent, const fs::path& scene) {
    const auto root = absolute_normalized(project);
    const fs::path start = scene.empty() ? resolve_workspace_base_scene(root, parent) : absolute_normalized(scene);
    std::error_code ec;
    const auto relative = fs::relative(start, root, ec).lexically_normal();
    if (ec || relative.empty()) return start.lexically_normal();
    for (const auto& element : relative) {
        if (element == "..") return start.lexically_normal();
    }
    auto it = relative.begin();
    if (it != relative.end() && *it == ".derived") {
        auto second = std::next(it);
        if (second != relative.end() && *second == "skerry-workspaces") {
            auto third = std::next(second);
            if (third != relative.end()) {
                fs::path rest;
                for (auto e = std::next(third); e != relative.end(); ++e) rest /= *e;
                // A path that ends at the workspace's folder has nothing after the id. It falls
                // through and is returned as it stands, not mapped to the project root.
                if (!rest.empty()) return absolute_normalized(root / rest);
            }
        }
    }
    return absolute_normalized(start);
}

// Takes the project first, the reverse of fs::relative. A path outside the project comes back with
// leading ".." elements, and one that can't be made relative comes back unchanged, so callers
// check the result.
fs::path relative_to_project(const fs::path& project, const fs::path& path) {
    std::error_code ec;
    const auto relative = fs::relative(path, project, ec);
    if (ec) return path;
    return relative.lexically_normal();
}

// A stored base scene may be relative, in which case it is anchored at the project root and not at
// the process's current folder. With none stored, the project's own scene is used.
fs::path resolve_workspace_base_scene(const fs::path& project, const ProjectWorkspace& workspace) {
    const auto root = absolute_normalized(project);
    fs::path scene = workspace.base_scene.empty() ? resolve_project_scene_path(root) : fs::path(workspace.base_scene);
    if (!scene.has_root_directory()) scene = root / scene;
    return absolute_normalized(scene);
}

fs::path scene_relative_path(const fs::path& project, const fs::path& scene) {
    const auto absolute = absolute_normalized(scene);
    auto relative = relative_to_project(absolute_normalized(project), absolute);
    const auto text = relative.generic_string();
    // A scene outside the project is reduced to its file name: with project /p, /q/A.usda gives
    // ../q/A.usda and then A.usda. The result therefore doesn't climb out of a checkout when it is
    // joined to its root.
    if (text.empty() || (text.size() >= 2 && text.starts_with(".."))) relative = absolute.filename();
    return relative.lexically_normal();
}

// Made once, on first use, and then fixed, so names built from it match throughout the process. A
// process id can be used again after its owner ends; the clock reading beside it keeps the new
// process from taking over the old one's folders.
const std::string& workspace_process_token() {
    static const std::string token =
        std::to_string(::getpid()) + "-" +
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    return token;
}

fs::path workspace_checkout_base(const fs::path& project) {
    return absolute_normalized(project) / ".derived" / "skerry-workspaces";
}

fs::path checkout_root_for_workspace_id(const fs::path& project, const std::string& workspace) {
    // The check comes before the id is used as a folder name, so an id such as ../escape throws
    // and never becomes part of a path.
    require_valid_workspace_id(workspace);
    if (workspace.empty() || workspace == "main") return project_skerry_repository_path(project);
    return workspace_checkout_base(project) / workspace;
}

fs::path project_workspace_checkout_root(const fs::path& project, const std::string& workspace) {
    return checkout_root_for_workspace_id(absolute_normalized(project), workspace.empty() ? "main" : workspace);
}

fs::path workspace_main_commit_checkout(const fs::path& project) {
    return workspace_checkout_base(project) / (".main-commit-" + workspace_process_token());
}

// Unlike a workspace's checkout, this one must have a store of its own, so a folder found using
// the shared store is deleted and cloned again. There is no marker and no lock: the branch is
// switched and synced on every call, and callers must not use one folder from two threads at once.
fs::path ensure_skerry_branch_checkout(const fs::path& project, const fs::path& checkout, const fs::path& scene,
                                       const std::string& branch) {
    require_valid_workspace_id(branch);
    std::error_code ec;
    if (fs::exists(checkout / ".skerry", ec) && skerry_checkout_uses_project_shared_store(project, checkout)) {
        remove_folder(checkout);
    }
    const auto paths = scene_list(project, scene);
    clone_skerry_checkout_if_needed(project, checkout, paths, false, false);
    switch_and_sync(checkout, branch, paths, project_skerry_remote_url(project));
    return checkout;
}

fs::path ensure_skerry_checkout_for_workspace(const fs::path& project, const std::string& workspace,
                                              const fs::path& scene) {
    const std::string id = workspace.empty() ? "main" : workspace;
    const auto root = checkout_root_for_workspace_id(project, id);
    if (id == "main") return root;
    const auto relative = scene.empty() ? fs::path() : scene_relative_path(project, scene);
    const auto paths = scene_list(project, scene);
    const fs::path marker = root / ".derived" / "skerry-materialization-v1";
    std::error_code ec;
    // The config file alone isn't proof, because it exists as soon as the clone is done, before
    // the switch and sync. The marker must hold this id, and the scene must be present. A file
    // system error counts as not ready, which leads to the slower path and not to a failure.
    const auto ready = [&] {
        return fs::exists(root / ".skerry" / "config.toml", ec) &&
               (relative.empty() || fs::exists(root / relative, ec)) && read_workspace_text_file(marker) == id + "\n";
    };
    if (ready()) return root;
    // Requests for a workspace just entered come in together, and each
    // finds its checkout missing. Made by one at a time: a second clone
    // takes the first's unfinished folder for a dead one and deletes it,
    // database and all, under the first's open connection. (The lock file's
    // leading dot keeps it apart from every workspace's checkout.)
    const ProjectFileLock lock(root.string(), workspace_checkout_base(project) / ("." + id + ".lock"));
    // Asked again under the lock: a caller that waited here usually finds the checkout finished by
    // the one before it and must not repeat the work.
    if (ready()) return root;
    // If an earlier attempt got through the clone but not the sync, the config file is there and
    // this returns at once. The switch and sync below then run again and complete that checkout.
    clone_skerry_checkout_if_needed(project, root, paths, true, false);
    switch_and_sync(root, id, paths, project_skerry_remote_url(project));
    // Thrown before the marker is written, so a checkout without its scene isn't taken as ready
    // and the next call tries again.
    if (!relative.empty() && !fs::exists(root / relative, ec)) {
        throw std::runtime_error("workspace scene did not materialize after Skerry sync: " + relative.generic_string());
    }
    write_workspace_text_file_atomically(marker, id + "\n");
    return root;
}

void clone_skerry_checkout_if_needed(const fs::path& project, const fs::path& checkout,
                                     const std::vector<std::string>& paths, bool use_shared_store, bool clone_option) {
    std::error_code ec;
    if (fs::exists(checkout / ".skerry" / "config.toml", ec)) return;
    // A .skerry folder without its config file is what an interrupted clone leaves. The whole
    // checkout is deleted so that the new clone starts from an empty folder.
    if (fs::exists(checkout / ".skerry", ec)) remove_folder(checkout);
    const auto remote = project_skerry_remote_url(project);
    const auto repository_url = project_skerry_repository_url(project);
    if (repository_url.empty()) {
        throw std::runtime_error("native Skerry workspaces require a project-scoped skerryRepositoryURL in project.json");
    }
    const auto store = workspace_shared_store_path_string(project);
    if (use_shared_store) ensure_workspace_shared_store(project);
    // Runs at most twice. If the clone with the shared store fails, the second pass clones with a
    // private store; a failure there, or on a first pass that was already private, is reported.
    for (bool shared = use_shared_store;; shared = false) {
        // Inside the loop because the handler deletes the folder, so the second pass has to create
        // it again.
        fs::create_directories(checkout, ec);
        if (ec) throw std::runtime_error("could not create Skerry workspace checkout: " + ec.message());
        try {
            auto globals = skerry_globals_for(checkout, remote);
            if (!remote.empty()) mark_remote_bound(globals);
            std::vector<skerry_string_t> views;
            const auto [list, count] = skerry_string_array_view(paths, views);
            skerry_repository_clone_request_t request{};
            request.source_url = skerry_view(repository_url);
            request.clone_option = clone_option ? 1 : 0;
            request.use_shared_store = shared ? 1 : 0;
            // Kept in a named variable so that the text the request refers to lives until the
            // clone call returns.
            const std::string store_text = shared ? store : std::string();
            request.shared_store_path = skerry_view(store_text);
            request.paths = list;
            request.path_count = count;
            request.option = 1;
            SkerryWorkspaceState state;
            require_skerry_success("skerry_repository_clone",
                                   skerry_repository_clone(&globals, &request, state.user_data(), skerry_workspace_callback),
                                   state);
            return;
        } catch (const std::exception& error) {
            const std::string message = error.what();
            remove_folder(checkout);
            if (shared) continue;
            throw std::runtime_error(message.empty() ? "skerry_repository_clone failed" : message);
        }
    }
}

// Returns this process's scratch checkout for reading history and branch metadata, cloning it on
// first use and reusing it afterwards. The mutex is held to the end, so concurrent callers wait
// for one clone and don't delete each other's folder.
fs::path ensure_skerry_metadata_checkout(const fs::path& project) {
    static auto* metadata_checkout_mutex = new std::mutex;  // never destroyed: detached threads use it
    std::lock_guard lock(*metadata_checkout_mutex);
    const auto root = absolute_normalized(project);
    // The leading dot keeps the name apart from every workspace's checkout
    // (a workspace id starts with a letter or digit): scratch clean-up
    // removes it by this name.
    const auto checkout = workspace_checkout_base(root) / (".metadata-" + workspace_process_token());
    const auto id = read_project(root).manifest.id;
    if (!is_valid_project_id(id)) throw std::runtime_error("Skerry history requires a valid Vorn project ID");
    std::error_code ec;
    if (fs::exists(checkout / ".skerry", ec) && skerry_checkout_uses_project_shared_store(root, checkout)) {
        remove_folder(checkout);
    }
    const auto id_file = checkout / ".vorn-project-id";
    // The folder's name depends on the path and the process, not on the project's identity. If
    // another project has taken the same path, the stored id differs and the old checkout is
    // dropped. A folder with no id file is treated the same way.
    if (fs::exists(checkout, ec) && read_workspace_text_file(id_file) != id) remove_folder(checkout);
    clone_skerry_checkout_if_needed(root, checkout, {}, false, true);
    // Written after the clone has succeeded, so a folder left by an interrupted clone has no id
    // and is replaced on the next call.
    if (read_workspace_text_file(id_file) != id) write_workspace_text_file_atomically(id_file, id);
    return checkout;
}

}  // namespace tovel
