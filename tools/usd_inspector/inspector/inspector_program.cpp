#include "tools/usd_inspector/inspector/inspector_program.hpp"

#include "project/project.hpp"
#include "tools/usd_inspector/inspector/command_line.hpp"
#include "tools/usd_inspector/inspector/derived_listing.hpp"
#include "tools/usd_inspector/inspector/json_record.hpp"
#include "tools/usd_inspector/inspector/phase_timer.hpp"
#include "tools/usd_inspector/inspector/stage_report.hpp"

#include <exception>
#include <filesystem>

namespace tovel {
namespace {

constexpr int exit_refused = 3;

int refuse(std::ostream& out, std::string_view message) {
    out << refusal_record(message) << '\n' << std::flush;
    return exit_refused;
}

// The message of a mode whose scene loading and cooking services this build
// does not provide yet; an honest refusal rather than an empty success.
constexpr std::string_view unavailable_mode = "this request is not available in this build of the inspector";

}  // namespace

int run_usd_inspector(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const InspectorRequest request = parse_inspector_command_line(arguments);
    switch (request.mode) {
        case InspectorMode::usage:
            err << inspector_usage_text() << std::flush;
            return 2;
        case InspectorMode::warm_usdz:
            if (!request.has_path) return refuse(out, "missing USDZ file");
            try {
                const std::string path = std::filesystem::absolute(request.path).lexically_normal().string();
                const SourceScene scene = load_report_source_scene(path, nullptr);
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
            return refuse(out, unavailable_mode);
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

    const std::string scene_path = resolve_project_scene_path(request.path).string();
    try {
        switch (request.mode) {
            case InspectorMode::refresh_dependencies:
            case InspectorMode::mesh:
            case InspectorMode::mesh_blob:
                if (!parse_command_line_asset_id(request.asset_id_text)) return refuse(out, "invalid mesh asset id");
                return refuse(out, unavailable_mode);
            case InspectorMode::texture_blob:
                if (!parse_command_line_asset_id(request.asset_id_text)) return refuse(out, "invalid texture asset id");
                return refuse(out, unavailable_mode);
            case InspectorMode::font_blob:
                if (!parse_command_line_asset_id(request.asset_id_text)) return refuse(out, "invalid font asset id");
                return refuse(out, unavailable_mode);
            case InspectorMode::refresh_all_dependencies:
                return refuse(out, unavailable_mode);
            default: {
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
