// POST /api/project-file: a new scene or Lua script under a free name in the
// project's "Scenes" or "Scripts" folder; POST /api/open-scene: the notice
// that an editor opened a scene, which changes nothing.

#include "libs/base/new_file_writes.hpp"
#include "libs/base/prim_name.hpp"
#include "libs/base/script_templates.hpp"
#include "server/asset_operation_reply.hpp"
#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_routes.hpp"
#include "server/project_asset_files.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace tovel::server {

namespace {

namespace fs = std::filesystem;

// The whole of a new scene: 62 characters, no line feed after the brace.
constexpr std::string_view kNewSceneText = "#usda 1.0\n(\n    defaultPrim = \"World\"\n)\n\ndef Xform \"World\"\n{\n}";

void create_project_file(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto scope = asset_operation_scope(request, response, state);
    if (!scope) return;
    const ServedProject* project = &scope->files;
    const ProjectMention named = mention(*project);
    const auto parsed = json_object_body(request, response, named);
    if (!parsed) return;
    const nlohmann::json& body = *parsed;
    if (!revision_field_reads(body, response, *project)) return;
    const std::string kind = json_text_field(body, "kind");
    if (kind != "usd" && kind != "script") {
        reply_failure(response, 400, "bad_request", "the kind is neither \"usd\" nor \"script\"", &named);
        return;
    }
    const std::string base_name = json_text_field(body, "baseName");
    const std::string example = json_text_field(body, "example");
    auto change = begin_file_change(*scope, state);
    if (file_change_refused(change, response)) return;
    fs::path written;
    try {
        if (kind == "usd") {
            std::string stem = sanitize_prim_name(base_name);
            if (stem.empty()) stem = "Scene";
            const OpenProjectFolder scenes = open_project_folder(project->root, project->real_root, "Scenes", true);
            written = scenes.absolute / writeNewFileAt(scenes.fd.get(), stem, "usda", kNewSceneText);
        } else {
            if (!example.empty() && !isScriptExampleID(example)) {
                refuse_asset_operation(response, change.current(), "Unknown script example: " + example);
                return;
            }
            // The script declares its module after the name it is stored
            // under, so each numbered candidate gets its own text.
            const OpenProjectFolder scripts = open_project_folder(project->root, project->real_root, "Scripts", true);
            written = scripts.absolute /
                      writeNewNamedFileAt(scripts.fd.get(), luaScriptStem(base_name), "lua", [&](const std::string& stem) {
                          const std::string module = scriptModuleName(stem);
                          return example.empty() ? plainLuaScriptContents(module)
                                                 : exampleLuaScriptContents(example, module);
                      });
        }
    } catch (const std::exception& error) {
        refuse_asset_operation(response, change.current(), "Create file failed: " + std::string(error.what()));
        return;
    }
    AssetOperationReply reply;
    reply.accepted = true;
    reply.revision = change.raise();
    describe_stored_file(reply, written.lexically_relative(project->root).generic_string());
    reply.message = "Created " + *reply.name;
    reply_asset_operation(response, reply);
}

// The notice names the scene by its path (the request carries no query, so
// the project is the one holding the scene).
void open_scene(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto parsed = json_object_body(request, response);
    if (!parsed) return;
    const std::string scene = json_text_field(*parsed, "scene");
    if (scene.empty()) {
        reply_failure(response, 400, "bad_request", "the request names no scene");
        return;
    }
    const auto revision = parsed->find("revision");
    if (revision != parsed->end() && !revision->is_number_unsigned()) {
        reply_failure(response, 400, "bad_request", "the revision is not an unsigned number");
        return;
    }
    // The workspace, when the notice names one ("workspace" in the body, or
    // "w"), else "main".
    std::string workspace = json_text_field(*parsed, "workspace");
    if (workspace.empty()) workspace = request.get_param_value("w");
    SceneScope scope;
    try {
        scope = state.catalog.resolve(scene, workspace);
    } catch (const std::exception&) {
        // Outside every project, or a workspace name that cannot be one.
        refuse_asset_operation(response, 0, "Scene not found: " + scene);
        return;
    }
    // A workspace the project does not have has no revision to report (and
    // gets no session: a notice makes nothing).
    bool known = scope.history_preview;
    try {
        known = known || project_has_workspace(*scope.project, scope.workspace);
    } catch (const std::exception&) {
        known = false;
    }
    if (!known) {
        refuse_asset_operation(response, 0, "Workspace not found: " + scope.workspace);
        return;
    }
    AssetOperationReply reply;
    reply.accepted = true;
    reply.revision = state.sessions.session_for(scope)->revision();
    describe_stored_file(reply, scope.scene.lexically_relative(scope.project->root).generic_string());
    reply_asset_operation(response, reply);
}

}  // namespace

void register_project_file_routes(httplib::Server& http, ServerState& state) {
    http.Post("/api/project-file", [&state](const httplib::Request& request, httplib::Response& response) {
        create_project_file(request, response, state);
    });
    http.Post("/api/open-scene", [&state](const httplib::Request& request, httplib::Response& response) {
        open_scene(request, response, state);
    });
}

}  // namespace tovel::server
