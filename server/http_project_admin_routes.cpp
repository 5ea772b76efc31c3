// POST /api/projects/create and /api/projects/delete: making and removing
// project packages in the server's projects root. Both are confined to that
// folder: a package named on the command line is never deleted, and nothing
// outside the root is ever written or removed.

#include "project/project.hpp"
#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_routes.hpp"

#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace tovel::server {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPackageExtension = ".tovelproject";

// One create or delete at a time: each checks the folder and then changes it.
std::mutex& admin_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The package's file name for a project name: the name itself when it is one
// plain path segment, with the package extension added once.
std::optional<std::string> package_file_name(const std::string& name) {
    std::string stem = name;
    if (stem.size() > kPackageExtension.size() && stem.ends_with(kPackageExtension)) {
        stem.resize(stem.size() - kPackageExtension.size());
    }
    if (stem.empty() || stem == "." || stem == ".." || stem.front() == '.' || stem.size() > 200) return std::nullopt;
    for (const char c : stem) {
        if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    return stem + std::string(kPackageExtension);
}

// The projects root as a real folder, or none (with the refusal written).
// A create makes a named root that is not there yet: the default root, or
// one a person named on the command line before making it, would otherwise
// refuse every project until someone made the folder by hand. Something
// other than a folder standing there is never replaced.
std::optional<fs::path> usable_root(const ServerState& state, httplib::Response& response,
                                    bool make_if_missing = false) {
    const fs::path& root = state.catalog.projects_root();
    std::error_code error;
    if (!root.empty() && make_if_missing && !fs::exists(fs::symlink_status(root, error))) {
        fs::create_directories(root, error);
        if (error) {
            reply_failure(response, 500, "server_error",
                          "could not make the projects folder " + root.string() + ": " + error.message());
            return std::nullopt;
        }
    }
    if (root.empty() || !fs::is_directory(root, error)) {
        reply_failure(response, 409, "no_projects_root", "this server has no projects folder to change");
        return std::nullopt;
    }
    return root;
}

void reply_project(httplib::Response& response, const ServedProject& project, std::string_view message) {
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "revision", std::uint64_t{0});
    out += ',';
    append_json_field(out, "message", message);
    out += ',';
    append_json_field(out, "projectId", project.id);
    out += ',';
    append_json_field(out, "projectPath", project.root.string());
    out += ',';
    append_json_field(out, "workspace", std::string_view("main"));
    out += ',';
    append_json_field(out, "scene", project.main_scene.string());
    out += '}';
    reply_json(response, 200, std::move(out));
}

void create_project(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto body = json_object_body(request, response);
    if (!body) return;
    const std::string name = json_trimmed_text_field(*body, "name");
    const auto file_name = package_file_name(name);
    if (!file_name) {
        reply_failure(response, 400, "bad_request", "the project name must be one plain file name");
        return;
    }
    std::lock_guard lock(admin_mutex());
    const auto root = usable_root(state, response, true);
    if (!root) return;
    const fs::path package = *root / *file_name;
    std::error_code error;
    if (fs::exists(fs::symlink_status(package, error))) {
        reply_failure(response, 409, "project_exists", "a project named " + name + " exists already");
        return;
    }
    try {
        create_project_package(package, fs::path(*file_name).stem().string(), {});
    } catch (const std::exception& failure) {
        reply_failure(response, 500, "server_error", failure.what());
        return;
    }
    const ServedProject* served = state.catalog.add_created(package);
    if (served == nullptr || served->id.empty()) {
        reply_failure(response, 500, "server_error", "the new project does not read: " + package.string());
        return;
    }
    reply_project(response, *served, "Created " + served->name + ".");
}

// Only a real folder directly in the root, with the package extension and a
// regular manifest, is removed; links inside it are removed, never followed.
bool deletable_package(const fs::path& root, const ServedProject& project) {
    std::error_code error;
    if (project.named_on_command_line) return false;
    if (project.root.parent_path() != root || project.root.extension() != kPackageExtension) return false;
    if (!fs::is_directory(fs::symlink_status(project.root, error))) return false;
    return fs::is_regular_file(fs::symlink_status(project.root / "project.json", error));
}

// The project a delete names: by "projectId" when the body carries one,
// else by its "path" (the folder the project list gives), compared after
// both are made lexically normal.
const ServedProject* named_project(const ProjectCatalog& catalog, const std::string& id, const std::string& path) {
    if (!id.empty()) return catalog.find_by_id(id);
    if (path.empty()) return nullptr;
    const fs::path wanted = fs::path(path).lexically_normal();
    for (const ServedProject* project : catalog.projects()) {
        if (project->root.lexically_normal() == wanted) return project;
    }
    return nullptr;
}

// The body names the project by "path" and repeats its name in
// "confirmName" (with the editor's "revision", which a delete does not
// need); older callers send "projectId" and "name", still taken.
void delete_project(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto body = json_object_body(request, response);
    if (!body) return;
    const std::string id = json_text_field(*body, "projectId");
    const std::string path = json_text_field(*body, "path");
    const std::string confirm_name = json_text_field(*body, "confirmName");
    const std::string name = body->contains("confirmName") ? confirm_name : json_text_field(*body, "name");
    if (json_text_field(*body, "confirm") != "delete") {
        reply_failure(response, 400, "bad_request", "deleting a project needs confirm \"delete\"");
        return;
    }
    const auto root = usable_root(state, response);
    if (!root) return;
    std::lock_guard lock(admin_mutex());
    const ServedProject* project = named_project(state.catalog, id, path);
    if (project == nullptr) {
        const ProjectMention unknown{id, "", false};
        reply_failure(response, 404, "project_not_found", "project not found: " + (id.empty() ? path : id), &unknown);
        return;
    }
    const ProjectMention named{project->id, project->name, true};
    if (name != project->name) {
        reply_failure(response, 400, "bad_request", "the name does not match the project", &named);
        return;
    }
    if (!deletable_package(*root, *project)) {
        reply_failure(response, 403, "forbidden", "only projects in the projects folder may be deleted", &named);
        return;
    }
    state.catalog.remove(project);
    std::error_code error;
    fs::remove_all(project->root, error);
    if (error) {
        reply_failure(response, 500, "server_error", "the project folder was not removed: " + error.message(), &named);
        return;
    }
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "revision", std::uint64_t{0});
    out += ',';
    append_json_field(out, "message", "Deleted " + project->name + ".");
    out += ',';
    append_json_field(out, "projectId", project->id);
    out += '}';
    reply_json(response, 200, std::move(out));
}

}  // namespace

void register_project_admin_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/projects/create", [&state](const httplib::Request& request, httplib::Response& response) {
        create_project(request, response, state);
    });
    http.Post("/api/projects/delete", [&state](const httplib::Request& request, httplib::Response& response) {
        delete_project(request, response, state);
    });
}

}  // namespace tovel::server
