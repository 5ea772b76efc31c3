/*
 * Turns the program's arguments into one InspectorRequest and supplies the usage, help and error
 * texts around it. The first word picks the form, and after a scene path the second word may pick
 * a narrower mode; scene and mesh file runs then scan the later words for options. The option
 * tables feed the help text and the check of an unknown first word, while the parse compares words
 * on its own, so a new option has to be added in both places.
 */
#include "tools/usd_inspector/inspector/command_line.hpp"

#include "libs/base/command_line_options.hpp"

#include <cerrno>
#include <cstdlib>

namespace tovel {
namespace {

// Pairs a second argument with the mode it selects. takes_asset_id tells the parse that a third
// argument must be present before the mode may be chosen.
struct ModeWord {
    std::string_view word;
    InspectorMode mode;
    bool takes_asset_id;
};

constexpr ModeWord scene_mode_words[] = {
    {"--refresh-dependencies", InspectorMode::refresh_dependencies, true},
    {"--refresh-all-dependencies", InspectorMode::refresh_all_dependencies, false},
    {"--mesh", InspectorMode::mesh, true},
    {"--mesh-blob", InspectorMode::mesh_blob, true},
    {"--texture-blob", InspectorMode::texture_blob, true},
    {"--font-blob", InspectorMode::font_blob, true},
};

// The words that choose a form when they come first. "--derived-asset" with
// too few arguments after it falls through to the scene form, as the parse
// says; it is still a word of this program, not an unknown option.
constexpr CommandLineOption kFirstArguments[] = {
    {"--mesh-file", "", "<file>", "cook a loose mesh source file"},
    {"--warm-usdz", "", "<file>", "load a scene once so that its cooked assets are cached"},
    {"--derived-asset", "", "<project-folder> <asset-id>", "list an asset's derived artifacts"},
};

// Feeds the help text only; scan_scene_options does not read it. The words marked as second
// argument only are matched through scene_mode_words instead.
constexpr CommandLineOption kSceneArguments[] = {
    {"--mesh", "", "<asset-id>", "the mesh payload as JSON (second argument only)"},
    {"--mesh-blob", "", "<asset-id>", "the mesh payload as a blob record (second argument only)"},
    {"--texture-blob", "", "<asset-id>", "the texture payload as a blob record (second argument only)"},
    {"--font-blob", "", "<asset-id>", "the font payload as a blob record (second argument only)"},
    {"--refresh-dependencies", "", "<asset-id>", "refresh one mesh asset's cook dependencies (second argument only)"},
    {"--refresh-all-dependencies", "", "", "refresh every mesh asset's cook dependencies (second argument only)"},
    {"--active-layer", "", "<identifier>", "the layer the report marks as being edited"},
    {"--no-asset-cook", "", "", "report mesh assets without cooking those not yet cooked"},
    {"--streaming-stage", "", "", "the lighter report: inspection manifest, hashed cache keys, no raw attributes"},
    {"--payload-out", "", "<file>", "write a blob's payload to this file"},
    {"--store-project-root", "", "<folder>", "the project a texture or font blob is stored for"},
    {"--content-url-prefix", "", "<prefix>", "the URL prefix of stored blobs (default /api/content)"},
};

// --mesh-blob is a plain flag here but takes an asset id after a scene, so the two forms cannot
// share one table.
constexpr CommandLineOption kMeshFileArguments[] = {
    {"--asset-name", "", "<name>", "the asset the mesh is cooked as"},
    {"--source-content-identity", "", "<identity>", "the committed identity of the file's content"},
    {"--mesh-blob", "", "", "write a blob record instead of the payload JSON"},
    {"--metadata-only", "", "", "write the blob record without the payload"},
    {"--preview-colors", "", "", "cook the preview payload with its colours"},
    {"--payload-out", "", "<file>", "write the payload to this file"},
};

// Starts at the second argument because the first is the scene path. Words it does not know are
// passed over, which is how a mode word and its asset id get through: in "a.usda --mesh 42
// --streaming-stage" the scan ignores --mesh and 42 and then sets the flag. When an option is
// repeated, the last value stays.
void scan_scene_options(const std::vector<std::string>& arguments, SceneRunOptions& options) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // A value option that ends the line has no value and is ignored, which leaves the default.
        // Otherwise the next word is consumed whatever it looks like, so "--active-layer
        // --no-asset-cook" names a layer and does not set the flag.
        const bool has_value = i + 1 < arguments.size();
        if (word == "--no-asset-cook") {
            options.no_asset_cook = true;
        } else if (word == "--streaming-stage") {
            options.streaming_stage = true;
        } else if (has_value && word == "--active-layer") {
            options.active_layer = arguments[++i];
        } else if (has_value && word == "--payload-out") {
            options.payload_out = arguments[++i];
        } else if (has_value && word == "--store-project-root") {
            options.store_project_root = arguments[++i];
        } else if (has_value && word == "--content-url-prefix") {
            options.content_url_prefix = arguments[++i];
        }
    }
}

// Starts at index 2, after --mesh-file and its file; with fewer than three arguments the loop does
// not run and the defaults stay. Unknown words are skipped as in the scene scan.
void scan_mesh_file_options(const std::vector<std::string>& arguments, MeshFileRunOptions& options) {
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (word == "--mesh-blob") {
            options.mesh_blob = true;
        } else if (word == "--metadata-only") {
            options.metadata_only = true;
        } else if (word == "--preview-colors") {
            options.preview_colors = true;
        } else if (has_value && word == "--asset-name") {
            options.asset_name = arguments[++i];
        } else if (has_value && word == "--source-content-identity") {
            options.source_content_identity = arguments[++i];
        } else if (has_value && word == "--payload-out") {
            options.payload_out = arguments[++i];
        }
    }
}

}  // namespace

InspectorRequest parse_inspector_command_line(const std::vector<std::string>& arguments) {
    InspectorRequest request;
    if (arguments.empty()) return request;
    const std::string& first = arguments[0];
    // All three words must be present, which keeps both indexes below in range. Further words are
    // ignored.
    if (first == "--derived-asset" && arguments.size() >= 3) {
        request.mode = InspectorMode::derived_asset;
        request.path = arguments[1];
        request.has_path = true;
        request.asset_id_text = arguments[2];
        return request;
    }
    if (first == "--warm-usdz" || first == "--mesh-file") {
        request.mode = first == "--warm-usdz" ? InspectorMode::warm_usdz : InspectorMode::mesh_file;
        request.has_path = arguments.size() >= 2;
        if (request.has_path) request.path = arguments[1];
        // Only --mesh-file has options of its own; words after the file of --warm-usdz are
        // dropped.
        if (request.mode == InspectorMode::mesh_file) scan_mesh_file_options(arguments, request.mesh_file);
        return request;
    }
    request.mode = InspectorMode::report;
    request.path = first;
    request.has_path = true;
    if (arguments.size() >= 2) {
        for (const ModeWord& candidate : scene_mode_words) {
            if (arguments[1] != candidate.word) continue;
            // A mode that needs an id is chosen only when a third argument exists, so "a.usda
            // --mesh" alone stays a report. The id is kept as text here;
            // parse_command_line_asset_id does the number check separately.
            if (!candidate.takes_asset_id) {
                request.mode = candidate.mode;
            } else if (arguments.size() >= 3) {
                request.mode = candidate.mode;
                request.asset_id_text = arguments[2];
            }
            break;
        }
    }
    scan_scene_options(arguments, request.scene);
    return request;
}

std::optional<std::uint64_t> parse_command_line_asset_id(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, 10);
    // end == begin catches text without a number and *end catches a tail: "42" gives 42, while
    // "42x" and "" give nothing.
    if (end == begin || *end != '\0' || value == 0) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

std::string_view inspector_usage_text() {
    return "usage: tovel_usd_inspector <scene.usda> [--active-layer <identifier>] [--no-asset-cook] "
           "[--mesh <asset-id>|--mesh-blob <asset-id>|--texture-blob <asset-id>|--font-blob <asset-id>]\n"
           "       tovel_usd_inspector --mesh-file <file> [--asset-name <name>] "
           "[--source-content-identity <identity>] [--mesh-blob|--metadata-only] [--payload-out <file>]\n";
}

bool inspector_help_requested(const std::vector<std::string>& arguments) {
    return !arguments.empty() && is_help_word(arguments.front());
}

std::string inspector_help_text() {
    std::string text = command_line_usage(
        std::string(inspector_usage_text()) +
            "       tovel_usd_inspector <scene.usda> --refresh-dependencies <asset-id> | --refresh-all-dependencies\n"
            "       tovel_usd_inspector --warm-usdz <file>\n"
            "       tovel_usd_inspector --derived-asset <project-folder> <asset-id>\n"
            "A project package stands for its main scene. Each run writes one JSON record on standard output.\n",
        kFirstArguments);
    text += "after the scene:\n";
    append_option_lines(text, kSceneArguments);
    text += "after --mesh-file <file>:\n";
    append_option_lines(text, kMeshFileArguments);
    return text;
}

std::optional<std::string> inspector_command_line_problem(const std::vector<std::string>& arguments) {
    // The empty test has to come first, because front() may not be called on an empty list. A form
    // word such as --mesh-file passes because it is in kFirstArguments; --mesh is not in that
    // table, so as a first word it is not excused.
    if (arguments.empty() || !looks_like_option(arguments.front()) || is_help_word(arguments.front()) ||
        find_option(kFirstArguments, arguments.front()) != nullptr) {
        return std::nullopt;
    }
    return command_line_problem_line("tovel_usd_inspector",
                                     {CommandLineProblem::Kind::unknown_option, arguments.front()});
}

}  // namespace tovel
