#pragma once

// The inspector's command line: which request a run answers and with which
// options. Parsing never fails; what is missing or malformed is left for the
// run mode to refuse, so each refusal keeps its own message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

enum class InspectorMode {
    usage,
    derived_asset,
    warm_usdz,
    mesh_file,
    report,
    refresh_dependencies,
    refresh_all_dependencies,
    mesh,
    mesh_blob,
    texture_blob,
    font_blob,
};

struct SceneRunOptions {
    std::string active_layer;
    bool no_asset_cook = false;
    bool streaming_stage = false;
    std::string payload_out;
    std::string store_project_root;
    std::string content_url_prefix = "/api/content";
};

struct MeshFileRunOptions {
    std::string asset_name;
    std::string source_content_identity;
    bool mesh_blob = false;
    bool metadata_only = false;
    bool preview_colors = false;
    std::string payload_out;
};

struct InspectorRequest {
    InspectorMode mode = InspectorMode::usage;
    // The scene path as typed (scene modes), the file (--warm-usdz,
    // --mesh-file) or the project directory (--derived-asset).
    std::string path;
    // False for --warm-usdz and --mesh-file given without their file.
    bool has_path = false;
    // The asset id exactly as typed, for the modes that take one.
    std::string asset_id_text;
    SceneRunOptions scene;
    MeshFileRunOptions mesh_file;
};

// `arguments` excludes the program name.
[[nodiscard]] InspectorRequest parse_inspector_command_line(const std::vector<std::string>& arguments);

// An asset id read as strtoull reads base 10; nothing when no digit was read,
// when anything follows the number, or when it is 0.
[[nodiscard]] std::optional<std::uint64_t> parse_command_line_asset_id(const std::string& text);

// The two usage lines, each ending in a line feed.
[[nodiscard]] std::string_view inspector_usage_text();

// "--help" or "-h" as the first argument, the one that chooses the form.
[[nodiscard]] bool inspector_help_requested(const std::vector<std::string>& arguments);

// The usage lines of every form and one line per option, ending in a line
// feed: what "--help" prints.
[[nodiscard]] std::string inspector_help_text();

// The parse takes any first argument that is no form word as the scene path.
// One that looks like an option is never opened as a scene: this is the one
// line that names it, and the program exits with status 2. Nothing for a
// help word or any other first argument (or none).
[[nodiscard]] std::optional<std::string> inspector_command_line_problem(const std::vector<std::string>& arguments);

}  // namespace tovel
