/*
 * Holds the served projects and turns a scene path and workspace from a request into a project and
 * an existing scene file confined to it. Packages enter through add(), at construction, after a
 * creation, or when a lookup misses and the path points into a package below the projects root.
 * Lookups share the mutex, while add() and remove() hold it exclusively to change the list.
 * Removed projects move to a second list, so pointers handed out earlier stay valid.
 */
#include "server/project_catalog.hpp"

#include "project/project_workspace.hpp"
#include "project/workspace_history.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace tovel::server {

namespace fs = std::filesystem;

namespace {

// True when `path` is `root` or lies below it (both lexically normal).
bool is_within(const fs::path& path, const fs::path& root) {
    // Compared part by part, not by character: /p/ab is not within /p/a, because "ab" differs from
    // "a", while /p/a is within itself.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the trailing "" of a root ending in '/'
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// The path with existing symbolic links resolved, so that a link inside a
// project cannot lead a request outside it.
fs::path real_path(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

}  // namespace

std::string SceneScope::session_key() const {
    // NUL cannot occur in a path or a workspace id, so the key is unambiguous.
    std::string key = project->root.string();
    key += '\0';
    // resolve_served() has already replaced an empty workspace with "main", so both spellings give
    // the same key.
    key += workspace;
    key += '\0';
    key += scene.string();
    return key;
}

ProjectCatalog::ProjectCatalog(const std::vector<fs::path>& packages, const fs::path& projects_root)
    : projects_root_(projects_root.empty() ? fs::path() : absolute_normalized(projects_root)) {
    // Named packages go first: add() keeps the existing entry for a root it already holds, so a
    // package that the scan below finds again keeps its named flag.
    for (const fs::path& package : packages) (void)add(package, true);
    std::error_code error;
    if (!projects_root.empty() && fs::is_directory(projects_root, error)) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(projects_root, error)) {
            if (entry.path().extension() == ".tovelproject" && entry.is_directory(error)) found.push_back(entry.path());
        }
        // Directory iteration has no set order; sorting makes the list order, and with it the
        // first match in lookups, repeatable.
        std::sort(found.begin(), found.end());
        for (const fs::path& package : found) (void)add(package, false);
    }
}

const ServedProject* ProjectCatalog::add(const fs::path& package, bool named) const {
    try {
        const Project project = read_project(absolute_normalized(package));
        const ServedProject* added = nullptr;
        {
            // The manifest is read before locking. The duplicate check and the append share one
            // exclusive lock, so two threads adding the same package cannot both append it.
            std::unique_lock lock(*mutex_);
            for (const auto& served : projects_) {
                if (served->root == project.root) return served.get();
            }
            auto served = std::make_unique<ServedProject>();
            served->root = project.root;
            served->real_root = real_path(project.root);
            // An invalid id is stored as empty, which find_by_id() never matches; the project is
            // still reachable by path.
            served->id = is_valid_project_id(project.manifest.id) ? project.manifest.id : std::string();
            served->name = project.manifest.name;
            served->main_scene = resolve_project_scene_path(project.root);
            served->named_on_command_line = named;
            projects_.push_back(std::move(served));
            added = projects_.back().get();
        }
        // A project lives as long as the catalogue, so the pointer outlasts the lock.
        if (on_added_) on_added_(*added);
        return added;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tovel_project_server: skipping %s: %s\n", package.string().c_str(), error.what());
        return nullptr;
    }
}

const ServedProject* ProjectCatalog::add_created(const fs::path& package) { return add(package, false); }

void ProjectCatalog::remove(const ServedProject* project) {
    std::unique_lock lock(*mutex_);
    const auto found = std::find_if(projects_.begin(), projects_.end(),
                                    [project](const auto& served) { return served.get() == project; });
    if (found == projects_.end()) return;
    // Kept, not destroyed, because scopes and callers may still hold the raw pointer. Adding the
    // same root later makes a new entry, as add() searches only the current list.
    removed_.push_back(std::move(*found));
    projects_.erase(found);
}

std::vector<const ServedProject*> ProjectCatalog::projects() const {
    std::shared_lock lock(*mutex_);
    std::vector<const ServedProject*> out;
    out.reserve(projects_.size());
    for (const auto& project : projects_) out.push_back(project.get());
    return out;
}

const ServedProject* ProjectCatalog::find_by_id(std::string_view id) const {
    if (id.empty()) return nullptr;
    std::shared_lock lock(*mutex_);
    for (const auto& project : projects_) {
        if (project->id == id) return project.get();
    }
    return nullptr;
}

SceneScope ProjectCatalog::resolve(const std::string& scene_uri, const std::string& workspace) const {
    try {
        return resolve_served(scene_uri, workspace);
    } catch (const ScopeNotFound&) {
        // When nothing was adopted, a second lookup has nothing new to find, so the first error
        // goes on to the caller.
        if (!adopt_package_holding(scene_uri)) throw;
    }
    return resolve_served(scene_uri, workspace);
}

bool ProjectCatalog::adopt_package_holding(const std::string& scene_uri) const {
    if (projects_root_.empty() || scene_uri.find('\0') != std::string::npos) return false;
    const fs::path named(scene_uri);
    if (named.is_relative()) return false;
    const fs::path below = named.lexically_normal().lexically_relative(projects_root_);
    // With a projects root of /srv/p, /srv/p/a.tovelproject/x.usda gives "a.tovelproject/x.usda",
    // whose first part names the package. /srv/p itself gives "." and /srv/q gives "../q", and
    // both are turned down.
    if (below.empty() || *below.begin() == ".." || *below.begin() == ".") return false;
    const fs::path package = projects_root_ / *below.begin();
    if (package.extension() != ".tovelproject") return false;
    std::error_code error;
    // symlink_status does not follow links, so a package or a manifest that is itself a link is
    // not adopted on request.
    if (!fs::is_directory(fs::symlink_status(package, error)) ||
        !fs::is_regular_file(fs::symlink_status(package / "project.json", error))) {
        return false;
    }
    {
        std::shared_lock lock(*mutex_);
        for (const auto& project : projects_) {
            if (project->root == package) return false;
        }
    }
    // Another thread may have added the package since the check above; add() then returns that
    // entry, and the lookup is still retried.
    return add(package, false) != nullptr;
}

SceneScope ProjectCatalog::resolve_served(const std::string& scene_uri, const std::string& workspace) const {
    const auto not_found = [&] { return ScopeNotFound("project not found: " + scene_uri); };
    if (scene_uri.find('\0') != std::string::npos) throw not_found();
    SceneScope scope;
    scope.workspace = workspace.empty() ? "main" : workspace;
    std::string preview_workspace;
    std::string preview_revision;
    scope.history_preview = parse_history_preview_workspace_id(workspace, preview_workspace, preview_revision);
    // A history preview id is accepted as it is; other names except "main" must be valid workspace
    // ids.
    if (!scope.history_preview && scope.workspace != "main" && !is_valid_workspace_id(scope.workspace)) {
        throw not_found();
    }

    const fs::path named(scene_uri);
    std::shared_lock lock(*mutex_);
    if (scene_uri.empty() || named.is_relative()) {
        // A relative or empty path does not say which project it means, so it is accepted only
        // when exactly one is served.
        if (projects_.size() != 1) throw not_found();
        scope.project = projects_.front().get();
        scope.scene = scene_uri.empty() ? scope.project->main_scene : (scope.project->root / named).lexically_normal();
    } else {
        fs::path normal = named.lexically_normal();
        if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();  // "dir/"
        for (const auto& project : projects_) {
            if (is_within(normal, project->root)) {
                scope.project = project.get();
                // The first match in list order wins, so if one project lies inside another, the
                // one added earlier takes the path.
                break;
            }
        }
        if (scope.project == nullptr) throw not_found();
        // Naming the project folder itself selects its main scene, which then passes through the
        // same checks as a scene named outright.
        scope.scene = normal == scope.project->root ? scope.project->main_scene : normal;
    }
    // Lexical confinement first ("..", absolute escapes), then the real path,
    // so that a symbolic link inside the project leads nowhere else.
    if (!is_within(scope.scene, scope.project->root) || scope.scene == scope.project->root) throw not_found();
    if (!is_within(real_path(scope.scene), scope.project->real_root)) throw not_found();
    // Only scenes that exist get a session, which bounds the sessions a
    // client can make.
    std::error_code error;
    if (!fs::is_regular_file(scope.scene, error)) throw not_found();
    return scope;
}

}  // namespace tovel::server
