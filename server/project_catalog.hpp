#pragma once

// The projects this server serves and the confinement of every scene a
// request names: a scene is an absolute path inside a served project, a
// package path (its main scene), or a project-relative path when exactly one
// project is served. Nothing outside a served project is ever resolved.

#include "project/project.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovel::server {

struct ServedProject {
    std::filesystem::path root;  // absolute, lexically normal
    std::filesystem::path real_root;  // symbolic links resolved, for confinement
    std::string id;    // the manifest's id; empty when it has no valid one
    std::string name;
    std::filesystem::path main_scene;  // absolute
    bool named_on_command_line = false;  // never deleted through the API
};

// A scene named by a request, confined to its project. `workspace` is the
// request's workspace with "" read as "main".
struct SceneScope {
    const ServedProject* project = nullptr;
    std::filesystem::path scene;  // absolute, inside project->root
    std::string workspace;
    bool history_preview = false;

    // One scene session per (project, workspace, scene).
    [[nodiscard]] std::string session_key() const;
};

// Thrown for a scene outside every served project; the text is
// "project not found: " and the URI.
class ScopeNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProjectCatalog {
public:
    // Reads the named packages and every *.tovelproject folder directly in
    // `projects_root` when it exists (the catalogue never makes it; the first
    // project created over HTTP does). A package that cannot be read is
    // skipped with one standard-error line.
    ProjectCatalog(const std::vector<std::filesystem::path>& packages, const std::filesystem::path& projects_root);

    // The projects served now, in the order they were added. Projects are
    // added and removed while requests run, so this is a copy; a removed
    // project stays alive (unlisted) until the catalog goes, so a pointer a
    // request holds never dangles.
    [[nodiscard]] std::vector<const ServedProject*> projects() const;
    [[nodiscard]] const ServedProject* find_by_id(std::string_view id) const;
    // The folder scanned for packages, absolute and lexically normal; empty when none was given.
    [[nodiscard]] const std::filesystem::path& projects_root() const { return projects_root_; }

    // Throws ScopeNotFound. A scene inside a package of the projects root
    // that appeared after the server started (made by the project tool, as
    // the editor's local mode does) serves that package from then on.
    [[nodiscard]] SceneScope resolve(const std::string& scene_uri, const std::string& workspace) const;

    // Serves a package made while the server runs; null when it does not read.
    const ServedProject* add_created(const std::filesystem::path& package);
    // Stops serving the project (it is no longer listed or resolved).
    void remove(const ServedProject* project);

    // Called with each project served from now on (made over HTTP, adopted
    // from the projects root), once, outside the catalogue's lock, on the
    // thread that added it. Set before any request can add one.
    void on_added(std::function<void(const ServedProject&)> listener) { on_added_ = std::move(listener); }

private:
    // Const: a lookup may adopt a package of the root (see resolve); the
    // lists change only under the unique lock.
    const ServedProject* add(const std::filesystem::path& package, bool named) const;
    [[nodiscard]] SceneScope resolve_served(const std::string& scene_uri, const std::string& workspace) const;
    // Serves the package of the projects root that holds `scene_uri`: a real
    // folder (not a link) directly in the root, named *.tovelproject, with a
    // project.json, not served yet. False when there is no such package.
    bool adopt_package_holding(const std::string& scene_uri) const;

    std::filesystem::path projects_root_;
    std::function<void(const ServedProject&)> on_added_;
    // Shared so the catalog stays movable into the server state.
    std::shared_ptr<std::shared_mutex> mutex_ = std::make_shared<std::shared_mutex>();
    mutable std::vector<std::unique_ptr<ServedProject>> projects_;
    std::vector<std::unique_ptr<ServedProject>> removed_;
};

}  // namespace tovel::server
