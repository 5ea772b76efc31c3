// GET /api/project and /api/stage: what an editor without local files opens
// a project from. Both bodies carry an entity tag of their bytes; a request
// whose "If-None-Match" names it gets 304 without a body.

#include "libs/base/asset_file_kind.hpp"
#include "libs/base/json_escape.hpp"
#include "libs/base/number_text.hpp"
#include "libs/base/project_file_listing.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "pipeline/catalog/asset_descriptor_catalog.hpp"
#include "pipeline/catalog/project_asset_catalog.hpp"
#include "project/project_comments.hpp"
#include "project/project_reviews.hpp"
#include "project/workspace_history.hpp"
#include "project/workspace_listing.hpp"
#include "server/http_entity_tag.hpp"
#include "server/http_json_body.hpp"
#include "server/http_reply.hpp"
#include "server/http_request_scope.hpp"
#include "server/http_routes.hpp"
#include "server/scene_session.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <memory>

namespace tovel::server {

namespace {

// A revision as a query gives it: decimal digits only.
std::optional<std::uint64_t> decimal_revision(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace fs = std::filesystem;

// Answers 200 with the body and its tag, or 304 with the tag alone when the
// request already holds it.
void reply_tagged_json(const httplib::Request& request, httplib::Response& response, std::string body,
                       const std::string& tag) {
    response.set_header("ETag", tag);
    if (request.has_header("If-None-Match") && if_none_match_matches(request.get_header_value("If-None-Match"), tag)) {
        response.status = 304;
        return;
    }
    reply_json(response, 200, std::move(body));
}

void append_text_list(std::string& out, std::string_view key, const std::vector<std::string>& texts) {
    out += '"';
    out += key;
    out += "\":[";
    for (std::size_t at = 0; at < texts.size(); ++at) {
        if (at > 0) out += ',';
        out += '"';
        append_json_escaped(out, texts[at]);
        out += '"';
    }
    out += ']';
}

// An asset-class layer's descriptor as the catalog composed it.
void append_descriptor(std::string& out, const AssetDescriptorRecord& record) {
    out += "\"descriptor\":{";
    append_json_field(out, "identifier", record.identifier);
    out += ',';
    append_json_field(out, "uri", record.relative_path);
    out += ',';
    append_json_field(out, "assetType", record.asset_type);
    out += ',';
    append_json_field(out, "abstract", record.abstract);
    out += ',';
    append_json_field(out, "runtimeEligible", record.valid_for_runtime());
    out += ',';
    append_json_field(out, "base", record.base_asset_path);
    out += ',';
    append_json_field(out, "baseIdentifier", record.base_identifier.value_or(""));
    out += ',';
    append_text_list(out, "lineage", record.lineage);
    out += ',';
    append_json_field(out, "source", record.source_asset_path);
    if (!record.base_project_path.empty()) {
        out += ',';
        append_json_field(out, "baseAssetPath", record.base_project_path);
    }
    if (!record.source_project_path.empty()) {
        out += ',';
        append_json_field(out, "sourceAssetPath", record.source_project_path);
    }
    out += ',';
    append_json_field(out, "sourceAuthoredLocally", record.source_authored_locally);
    out += ",\"settings\":[";
    bool first = true;
    for (const auto& [name, setting] : record.settings) {
        if (!first) out += ',';
        first = false;
        out += '{';
        append_json_field(out, "name", setting.name);
        out += ',';
        append_json_field(out, "type", setting.type);
        out += ',';
        append_json_field(out, "value", setting.value);
        out += ',';
        append_json_field(out, "authoredLocally", setting.authored_locally);
        out += ',';
        append_json_field(out, "strongestLayerIdentifier", setting.strongest_layer_identifier);
        out += ',';
        append_json_field(out, "inheritedFromIdentifier", setting.inherited_from_identifier);
        out += '}';
    }
    out += "],\"diagnostics\":[";
    for (std::size_t at = 0; at < record.diagnostics.size(); ++at) {
        if (at > 0) out += ',';
        out += '{';
        append_json_field(out, "code", asset_descriptor_diagnostic_code_name(record.diagnostics[at].code));
        out += ',';
        append_json_field(out, "message", record.diagnostics[at].message);
        out += '}';
    }
    out += "]}";
}

// "name":[x,y,z]
void append_json_triple(std::string& out, std::string_view name, const std::array<double, 3>& values) {
    out += '"';
    out += name;
    out += "\":[";
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (axis > 0) out += ',';
        out += shortest_text(values[axis]);
    }
    out += ']';
}

void append_assets(std::string& out, const fs::path& folder, const ModelCooks& cooks, ModelBoundsCache& bounds) {
    // Where the project's asset catalog names a file, the prim path scenes
    // refer to it by travels with it.
    std::map<std::string, std::string> asset_paths;
    try {
        for (const ProjectAssetRecord& record : list_project_asset_catalog(folder)) {
            asset_paths.emplace(record.relative_path, record.asset_path);
        }
    } catch (const std::exception&) {
        // A catalog that cannot be read names nothing; the files still list.
    }
    // Asset-class layers carry the descriptor the class catalog composed.
    // Composed from the files on layers of the listing's own, as the bounds
    // are measured: the listing holds no gate, and the served scenes' shared
    // layers of the same files are edited and reloaded meanwhile.
    AssetDescriptorCatalog descriptors;
    try {
        const usd::SdfLayerRegistryScope own_layers;
        descriptors = list_asset_descriptor_catalog(folder);
    } catch (const std::exception&) {
        // A catalog that cannot be read describes nothing; the files still list.
    }
    std::map<std::string_view, const AssetDescriptorRecord*> descriptor_of;
    for (const AssetDescriptorRecord& record : descriptors.records) descriptor_of.emplace(record.relative_path, &record);
    std::vector<std::string> files = list_project_files(folder);
    std::sort(files.begin(), files.end());
    out += '[';
    bool first = true;
    for (const std::string& path : files) {
        if (!first) out += ',';
        first = false;
        const std::size_t slash = path.rfind('/');
        out += '{';
        append_json_field(out, "path", path);
        out += ',';
        append_json_field(out, "name", std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1));
        out += ',';
        append_json_field(out, "folder",
                          slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash));
        out += ',';
        append_json_field(out, "kind", project_file_kind_word(path));
        if (const auto named = asset_paths.find(path); named != asset_paths.end()) {
            out += ',';
            append_json_field(out, "assetPath", named->second);
        }
        // Models an upload stored say whether the server has cooked them yet.
        if (const std::optional<bool> cooked = cooks.cooked(folder / path)) {
            out += ',';
            append_json_field(out, "cooked", *cooked);
        }
        // A layer's own extent: an editor stands what it drops on its base.
        if (const std::optional<ModelBounds> measured = bounds.bounds(folder / path)) {
            out += ',';
            append_json_triple(out, "boundsCenter", measured->center);
            out += ',';
            append_json_triple(out, "boundsDimensions", measured->dimensions);
        }
        if (const auto described = descriptor_of.find(path); described != descriptor_of.end()) {
            out += ',';
            append_descriptor(out, *described->second);
        }
        out += '}';
    }
    out += ']';
}

std::string relative_text(const fs::path& path, const fs::path& root) {
    return path.lexically_relative(root).generic_string();
}

// Who watches which scene: an object from scene path to the clients there.
void append_active_scene_clients(std::string& out,
                                 const std::map<std::string, std::vector<ToolStateHub::SceneClient>>& scenes) {
    out += '{';
    bool firstScene = true;
    for (const auto& [scene, clients] : scenes) {
        if (!firstScene) out += ',';
        firstScene = false;
        out += '"';
        append_json_escaped(out, scene);
        out += "\":[";
        for (std::size_t at = 0; at < clients.size(); ++at) {
            if (at > 0) out += ',';
            out += '{';
            append_json_field(out, "id", clients[at].client_id);
            out += ',';
            append_json_field(out, "name", clients[at].display_name);
            out += ',';
            append_json_field(out, "color", clients[at].color);
            out += '}';
        }
        out += ']';
    }
    out += '}';
}

void serve_project(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const auto scope = requested_scene(request, response, state, *project);
    if (!scope) return;
    const ProjectMention named = mention(*project);
    std::string out;
    try {
        const std::vector<ProjectWorkspace> workspaces = list_project_workspaces(project->root, false);
        // The project document of a history preview is not offered (its
        // comments and listing are the live workspace's): only its stage is.
        if (refused_unknown_workspace(scope->workspace, workspaces, response, named)) return;
        const ProjectWorkspace* current = listed_workspace(workspaces, scope->workspace);
        const fs::path folder = workspace_folder(*scope);
        out = "{";
        append_json_field(out, "id", project->id);
        out += ',';
        append_json_field(out, "label", project->name);
        out += ',';
        append_json_field(out, "path", project->root.string());
        out += ',';
        append_json_field(out, "scene", scope->scene.string());
        out += ',';
        append_json_field(out, "sceneRef", relative_text(scope->scene, project->root));
        out += ',';
        append_json_field(out, "mainScene", relative_text(project->main_scene, project->root));
        out += ',';
        append_json_field(out, "workspace", scope->workspace);
        out += ',';
        // The scene session's revision: the one asset operations raise and edits are based on.
        append_json_field(out, "revision", state.sessions.session_for(*scope)->revision());
        out += ",\"workspaces\":";
        append_workspace_summaries(out, *project, workspaces, scope->workspace, state);
        out += ",\"activeSceneClients\":";
        append_active_scene_clients(
            out, state.tools.scene_clients(*project, scope->workspace, request.get_param_value("clientId")));
        out += ",\"workspaceComments\":[";
        bool first = true;
        for (const ProjectReviewComment& comment : list_project_workspace_comments(project->root, scope->workspace)) {
            if (!first) out += ',';
            first = false;
            write_review_comment(out, comment);
        }
        out += "],";
        append_json_field(out, "assetCatalogHeadKey", current == nullptr ? std::string() : current->head_key);
        out += ',';
        append_json_field(out, "assetCatalogComplete", true);
        out += ",\"assets\":";
        append_assets(out, folder, state.model_cooks, state.model_bounds);
        out += '}';
    } catch (const std::exception& error) {
        reply_failure(response, 500, "server_error", error.what(), &named);
        return;
    }
    const std::string tag = body_entity_tag(out);
    reply_tagged_json(request, response, std::move(out), tag);
}

void serve_stage(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const ServedProject* project = requested_project(request, response, state);
    if (project == nullptr) return;
    const auto scope = requested_scene(request, response, state, *project);
    if (!scope) return;
    const ProjectMention named = mention(*project);
    // "since": the revision of a stage the client holds, and "epoch" the
    // run of the server it came from, to be told only what changed from it
    // when this run still has that report; "childrenAsHeld=1" from a client
    // that reads nodes told without their unchanged children.
    std::optional<std::uint64_t> since;
    if (request.has_param("since")) {
        since = decimal_revision(request.get_param_value("since"));
        if (!since) {
            reply_failure(response, 400, "bad_request", "since must be a revision number", &named);
            return;
        }
        if (request.get_param_value("epoch") != state.stage_reports.epoch()) since.reset();
    }
    std::shared_ptr<const StageBody> stage;
    std::string failure;
    try {
        if (refused_unknown_workspace(listed_workspace_id(*scope), list_project_workspaces(project->root, false),
                                      response, named)) {
            return;
        }
        if (since) {
            stage = composed_stage_delta(*scope, state, *since, failure,
                                         request.get_param_value("childrenAsHeld") == "1");
        }
        if (!stage && failure.empty()) stage = composed_stage_body(*scope, state, failure);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!stage) {
        reply_failure(response, 500, "stage_unavailable", failure, &named);
        return;
    }
    response.set_header("Tovel-Stage-Epoch", state.stage_reports.epoch());
    if (stage->tag.empty()) {
        reply_json(response, 200, stage->body);
        return;
    }
    // The reply takes a copy: the kept body serves the next request too.
    reply_tagged_json(request, response, stage->body, stage->tag);
}

// The served project whose package is `path` (as given, or with its links
// resolved); none for anything else, so an open never reaches a folder the
// server does not serve.
const ServedProject* served_package(const ServerState& state, const std::string& path) {
    fs::path given = fs::path(path).lexically_normal();
    if (!given.is_absolute()) return nullptr;
    // "/a/Garden.tovelproject/" names the package as much as without the "/".
    if (!given.has_filename()) given = given.parent_path();
    std::error_code error;
    const fs::path real = fs::weakly_canonical(given, error);
    for (const ServedProject* project : state.catalog.projects()) {
        if (given == project->root || (!error && real == project->real_root)) return project;
    }
    return nullptr;
}

// POST /api/projects/open: the main workspace of a served package, with the
// entity tag of the stage GET /api/stage would answer for it. "stageETag"
// names the stage the editor holds; when it is still current the reply says
// so and the editor shows it without downloading it again.
void open_project(const httplib::Request& request, httplib::Response& response, ServerState& state) {
    const auto body = json_object_body(request, response);
    if (!body) return;
    const auto text = [&body](const char* key) { return json_text_field(*body, key); };
    const std::string path = text("path");
    const ServedProject* project = served_package(state, path);
    if (project == nullptr) {
        reply_failure(response, 404, "project_not_found", "this server does not serve the project " + path);
        return;
    }
    const ProjectMention named = mention(*project);
    std::string failure;
    std::shared_ptr<const StageBody> stage;
    std::uint64_t revision = 0;
    try {
        const SceneScope scope = state.catalog.resolve(project->main_scene.string(), "main");
        revision = state.sessions.session_for(scope)->revision();
        stage = composed_stage_body(scope, state, failure);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!stage) {
        reply_failure(response, 500, "stage_unavailable", failure, &named);
        return;
    }
    const std::string& tag = stage->tag;
    const std::string held = text("stageETag");
    std::string out = "{";
    append_json_field(out, "accepted", true);
    out += ',';
    append_json_field(out, "revision", revision);
    out += ',';
    append_json_field(out, "message", "Opened " + project->name + ".");
    out += ',';
    append_json_field(out, "projectId", project->id);
    out += ',';
    append_json_field(out, "projectPath", project->root.string());
    out += ',';
    append_json_field(out, "workspace", std::string_view("main"));
    out += ',';
    append_json_field(out, "scene", project->main_scene.string());
    out += ',';
    append_json_field(out, "stageNotModified", !held.empty() && if_none_match_matches(held, tag));
    out += ',';
    append_json_field(out, "stageETag", tag);
    out += ',';
    append_json_field(out, "stageEpoch", state.stage_reports.epoch());
    out += '}';
    reply_json(response, 200, std::move(out));
}

}  // namespace

std::shared_ptr<const StageBody> composed_stage_body(const SceneScope& scope, ServerState& state,
                                                     std::string& failure) {
    // Read before the gate: a session's lock is taken before the gate
    // everywhere (an offer holds it while it applies, a reload while it
    // reads the files again), never after.
    const std::uint64_t revision = state.sessions.session_for(scope)->revision();
    // Layers read again from their files are replaced under the walk: the
    // report waits for a reload, and a reload for it.
    std::shared_ptr<const StageBody> body;
    state.editor->read_stage(scope, [&] {
        body = state.stage_reports.report(scope.session_key(), revision, workspace_scene(scope), failure);
    });
    return body;
}

std::shared_ptr<const StageBody> composed_stage_delta(const SceneScope& scope, ServerState& state,
                                                      std::uint64_t since, std::string& failure, bool children_as_held) {
    // As composed_stage_body: the revision before the gate.
    const std::uint64_t revision = state.sessions.session_for(scope)->revision();
    std::shared_ptr<const StageBody> body;
    state.editor->read_stage(scope, [&] {
        body = state.stage_reports.delta(scope.session_key(), revision, since, workspace_scene(scope), failure,
                                         children_as_held);
    });
    return body;
}

void register_hosted_project_routes(httplib::Server& http, ServerState& state) {
    http.Get("/api/project", [&state](const httplib::Request& request, httplib::Response& response) {
        serve_project(request, response, state);
    });
    http.Get("/api/stage", [&state](const httplib::Request& request, httplib::Response& response) {
        serve_stage(request, response, state);
    });
    http.Post("/api/projects/open", [&state](const httplib::Request& request, httplib::Response& response) {
        open_project(request, response, state);
    });
}

}  // namespace tovel::server
