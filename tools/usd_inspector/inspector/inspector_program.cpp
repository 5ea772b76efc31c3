/*
 * Runs one inspector request from command line to exit status. Help and command-line problems are
 * settled first, then the modes that need no scene path resolution (USDZ warm-up, single mesh
 * file, derived listing). The remaining modes share one path: resolve the scene, have a project
 * server flush its edits, then cook through run_scene_cook or write the stage report. Refusals and
 * exceptions from these steps end in refuse, which puts a JSON record on `out`, so a caller finds
 * the reason there as well as in the status.
 */
#include "tools/usd_inspector/inspector/inspector_program.hpp"

#include "libs/base/project_server_flush.hpp"
#include "project/file_identities.hpp"
#include "project/project.hpp"
#include "tools/usd_inspector/inspector/blob_writers.hpp"
#include "tools/usd_inspector/inspector/command_line.hpp"
#include "tools/usd_inspector/inspector/derived_listing.hpp"
#include "tools/usd_inspector/inspector/json_record.hpp"
#include "tools/usd_inspector/inspector/phase_timer.hpp"
#include "tools/usd_inspector/inspector/stage_report.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include <exception>
#include <filesystem>
#include <set>

namespace tovel {
namespace {

// Distinct from 2, which reports a command line that could not be used: 3 means the request was
// understood but not fulfilled.
constexpr int exit_refused = 3;

// Returns the status so that a caller can write the record and leave in one statement.
int refuse(std::ostream& out, std::string_view message) {
    out << refusal_record(message) << '\n' << std::flush;
    return exit_refused;
}

// A writer's record goes out as it is; its flag decides the status.
int written(std::ostream& out, const std::string& record, bool accepted) {
    out << record << std::flush;
    return accepted ? 0 : exit_refused;
}

// Cooks a mesh straight from its file, without resolving a scene or asking a project server to
// flush. Exceptions are left to the caller, which turns them into a refusal.
int run_mesh_file(const InspectorRequest& request, std::ostream& out) {
    const MeshFileRunOptions& options = request.mesh_file;
    // The identity is registered before the cook so that it is in place while the file is read.
    // The key is the absolute, normalised path: `a/../m.usd` and `m.usd` given from the same
    // directory come out equal.
    if (!options.source_content_identity.empty()) {
        remember_committed_project_file_identity(std::filesystem::absolute(request.path).lexically_normal(),
                                                 options.source_content_identity);
    }
    const UsdStageStore store;
    // `asset_name` plays no part when preview colours are asked for; that cook takes the whole
    // file.
    const std::optional<std::vector<std::byte>> payload =
        options.preview_colors ? store.cook_openusd_preview_payload_from_file(request.path)
                               : store.cook_mesh_asset_payload_from_file(request.path, options.asset_name);
    if (!payload) return refuse(out, "mesh asset has no cooked geometry");
    std::string record;
    // `metadata_only` selects the blob writer even without `mesh_blob`, and passes false as its
    // last argument. With both options set, `metadata_only` decides that argument.
    if (options.mesh_blob || options.metadata_only) {
        const bool accepted = write_mesh_blob_json(record, *payload, options.payload_out, !options.metadata_only);
        return written(out, record, accepted);
    }
    const bool accepted = write_mesh_payload_json(record, *payload);
    return written(out, record, accepted);
}

// Writes the ids as quoted decimal strings, `["7","12"]`, which keeps 64-bit values exact in
// readers that parse numbers as doubles. An empty list gives `[]`.
void append_id_strings(std::string& out, const std::vector<StableAssetId>& ids) {
    out += '[';
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ',';
        append_record_string(out, std::to_string(ids[i].value));
    }
    out += ']';
}

// Refreshes the dependencies of the scene's active mesh assets and reports two counts. The record
// is written after the last refresh, so an exception midway leaves `out` untouched for the
// caller's refusal.
int run_refresh_all(const std::string& scene_path, std::ostream& out) {
    const UsdStageStore store;
    SourceScene scene = store.load_or_create(scene_path, false);
    std::vector<StableAssetId> meshes;
    // The ids are gathered first because each refresh is handed the scene itself; the second loop
    // then walks a list that no refresh can change.
    for (const StableAssetId id : scene.asset_ids()) {
        const SourceAsset* asset = scene.find_asset(id);
        if (asset != nullptr && asset->kind == AssetKind::mesh && asset->active) meshes.push_back(id);
    }
    // A set, since several meshes can report the same asset: if two meshes both return asset 7, it
    // adds one to `changedAssetCount`.
    std::set<StableAssetId> changed;
    for (const StableAssetId id : meshes) {
        for (const StableAssetId each : store.refresh_cached_asset_dependencies(scene, id)) changed.insert(each);
    }
    std::string record = "{\"accepted\":true,";
    append_record_key(record, "meshCount");
    append_record_unsigned(record, meshes.size());
    record += ',';
    append_record_key(record, "changedAssetCount");
    append_record_unsigned(record, changed.size());
    out << record << "}\n" << std::flush;
    return 0;
}

// Serves the modes that work on assets of a resolved scene. The asset id is parsed before the
// store is called, so a malformed one is refused without loading anything. Records are built in
// memory first, which lets the caller still write a refusal when a cook throws.
int run_scene_cook(const InspectorRequest& request, const std::string& scene_path, std::ostream& out) {
    const SceneRunOptions& options = request.scene;
    const UsdStageStore store;
    switch (request.mode) {
        case InspectorMode::refresh_dependencies: {
            const auto id = parse_command_line_asset_id(request.asset_id_text);
            if (!id) return refuse(out, "invalid mesh asset id");
            SourceScene scene = store.load_or_create(scene_path, false);
            std::string record = "{\"accepted\":true,";
            append_record_key(record, "changedAssetIds");
            append_id_strings(record, store.refresh_cached_asset_dependencies(scene, StableAssetId{*id}));
            out << record << "}\n" << std::flush;
            return 0;
        }
        case InspectorMode::refresh_all_dependencies:
            return run_refresh_all(scene_path, out);
        case InspectorMode::mesh:
        case InspectorMode::mesh_blob: {
            const auto id = parse_command_line_asset_id(request.asset_id_text);
            if (!id) return refuse(out, "invalid mesh asset id");
            const auto payload = store.cook_mesh_asset_payload(scene_path, StableAssetId{*id});
            if (!payload) return refuse(out, "mesh asset has no cooked geometry");
            std::string record;
            // Both modes share the cook and differ in the writer: `mesh` puts the payload through
            // the JSON writer, `mesh_blob` through the one that also takes `payload_out`.
            const bool accepted = request.mode == InspectorMode::mesh
                                      ? write_mesh_payload_json(record, *payload)
                                      : write_mesh_blob_json(record, *payload, options.payload_out, true);
            return written(out, record, accepted);
        }
        // The caller sends texture_blob and font_blob here. Whatever is not texture_blob is
        // treated as a font, so a new mode added to the caller's list needs its own case above.
        default: {
            const bool texture = request.mode == InspectorMode::texture_blob;
            const std::string_view kind = texture ? "texture" : "font";
            const auto id = parse_command_line_asset_id(request.asset_id_text);
            if (!id) return refuse(out, texture ? "invalid texture asset id" : "invalid font asset id");
            const auto payload = texture ? store.cook_texture_asset_payload(scene_path, StableAssetId{*id})
                                         : store.cook_font_asset_payload(scene_path, StableAssetId{*id});
            if (!payload) return refuse(out, texture ? "texture asset has no payload" : "font asset has no payload");
            std::string record;
            // The id goes to the writer as the text from the command line, not as the parsed
            // number; parsing above serves the check and the cook.
            const bool accepted = write_streamed_blob_json(record, *payload, kind, options.payload_out,
                                                           options.store_project_root, request.asset_id_text,
                                                           options.content_url_prefix);
            return written(out, record, accepted);
        }
    }
}

}  // namespace

int run_usd_inspector(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // Help is tested ahead of the problem check, so a request for it succeeds with status 0 and
    // the text on `out`, whereas a problem puts the same text on `err`.
    if (inspector_help_requested(arguments)) {
        out << inspector_help_text() << std::flush;
        return 0;
    }
    if (const std::optional<std::string> problem = inspector_command_line_problem(arguments)) {
        err << *problem << '\n' << inspector_help_text() << std::flush;
        return 2;
    }
    // Project file identities come from the files' own bytes in every run.
    if (!arguments.empty()) disable_skerry_file_identity_lookups();
    const InspectorRequest request = parse_inspector_command_line(arguments);
    // The cases here return from the function; the modes that need a resolved scene path leave
    // through `default` and continue below.
    switch (request.mode) {
        case InspectorMode::usage:
            err << inspector_usage_text() << std::flush;
            return 2;
        // Loads the file through the stage store and reports just how many entities and assets it
        // held. Unlike the cooks above, it passes true as the second argument of load_or_create.
        case InspectorMode::warm_usdz:
            if (!request.has_path) return refuse(out, "missing USDZ file");
            try {
                const std::string path = std::filesystem::absolute(request.path).lexically_normal().string();
                const SourceScene scene = UsdStageStore().load_or_create(path, true);
                std::string record = "{\"accepted\":true,";
                append_record_key(record, "entities");
                append_record_unsigned(record, scene.entity_ids().size());
                record += ',';
                append_record_key(record, "assets");
                append_record_unsigned(record, scene.asset_ids().size());
                out << record << "}\n" << std::flush;
                return 0;
            } catch (const std::exception& error) {
                return refuse(out, error.what());
            }
        case InspectorMode::mesh_file:
            if (!request.has_path) return refuse(out, "missing mesh file");
            try {
                return run_mesh_file(request, out);
            } catch (const std::exception& error) {
                return refuse(out, error.what());
            }
        // `path` is the project directory here, not a scene. A missing manifest directory is
        // refused, while a directory without a match is accepted with `matched` 0.
        case InspectorMode::derived_asset: {
            const std::optional<std::uint64_t> id = parse_command_line_asset_id(request.asset_id_text);
            if (!id) return refuse(out, "invalid asset id");
            try {
                const std::optional<std::string> listing = derived_artifact_listing(request.path, *id);
                if (!listing) return refuse(out, "derived artifact manifest directory was not found");
                out << *listing << '\n' << std::flush;
                return 0;
            } catch (const std::exception& error) {
                return refuse(out, error.what());
            }
        }
        default:
            break;
    }

    // One try block covers path resolution, the flush, the cooks and the report, so an exception
    // from any of them becomes a refusal with its message.
    try {
        // A package whose manifest cannot be read throws here: it is refused like any scene that does not open.
        const std::string scene_path = resolve_project_scene_path(request.path).string();
        // A project server editing the project may hold acknowledged edits
        // only in its log: it writes them into the files first, so neither
        // the report nor a cook reads a scene older than an acknowledged edit
        // (TOVEL_AUTH_TOKEN is its bearer token when it needs one).
        if (const std::string unflushed = flush_before_reading(scene_path); !unflushed.empty()) {
            return refuse(out, unflushed);
        }
        // This list must name each mode that run_scene_cook handles; a mode left out gets the
        // stage report instead.
        switch (request.mode) {
            case InspectorMode::refresh_dependencies:
            case InspectorMode::refresh_all_dependencies:
            case InspectorMode::mesh:
            case InspectorMode::mesh_blob:
            case InspectorMode::texture_blob:
            case InspectorMode::font_blob:
                return run_scene_cook(request, scene_path, out);
            default: {
                // The timer is given `err`, which keeps its stream apart from the record on `out`.
                PhaseTimer timer = PhaseTimer::from_environment(err);
                StageReportInput input;
                input.scene_path = scene_path;
                input.active_layer = request.scene.active_layer;
                input.no_asset_cook = request.scene.no_asset_cook;
                input.streaming_stage = request.scene.streaming_stage;
                return run_stage_report(input, timer, out, err);
            }
        }
    } catch (const std::exception& error) {
        return refuse(out, error.what());
    }
}

}  // namespace tovel
