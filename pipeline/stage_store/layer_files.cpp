/*
 * Turns a layer name into an unused file path near the scene's root layer, and such a path into
 * the text for the sublayer list. Both directions start from root_folder, so the folder a file
 * goes into and the folder its listed path is relative to agree. Nothing is created on disk here;
 * the caller makes the directory and the file.
 */
#include "pipeline/stage_store/layer_files.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_store/asset_path_rebase.hpp"

#include <system_error>

namespace tovel {

namespace fs = std::filesystem;

namespace {

fs::path root_folder(const usd::SdfLayerHandle& root, const std::string& scene_path) {
    const fs::path folder = layer_folder(root);
    return folder.empty() ? fs::path(scene_directory(scene_path)) : folder;
}

}  // namespace

std::string sanitize_layer_stem(std::string_view name) {
    std::string stem;
    for (const char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        stem += keep ? c : '_';
    }
    // Only the front is trimmed: "_My Rig-" becomes "_My_Rig-" and then "My_Rig-", while "--"
    // leaves nothing and ends as "Layer".
    const std::size_t first = stem.find_first_not_of("_-");
    stem = first == std::string::npos ? std::string() : stem.substr(first);
    return stem.empty() ? "Layer" : stem;
}

fs::path layer_directory(const usd::SdfLayerHandle& root, const std::string& scene_path) {
    return root_folder(root, scene_path) / "Layers";
}

fs::path unique_layer_file_path(const usd::SdfLayerHandle& root, const std::string& scene_path, std::string_view name) {
    const fs::path folder = layer_directory(root, scene_path);
    const std::string stem = sanitize_layer_stem(name);
    fs::path candidate = folder / (stem + ".usda");
    std::error_code error;
    // Tests the link itself, not its target, so a dangling symlink also counts as taken.
    for (std::uint64_t k = 2; fs::exists(fs::symlink_status(candidate, error)); ++k) {
        candidate = folder / (stem + "_" + std::to_string(k) + ".usda");
    }
    return candidate;
}

std::string layer_relative_layer_path(const usd::SdfLayerHandle& root, const std::string& scene_path, const fs::path& path) {
    return relative_to_folder(path, root_folder(root, scene_path)).value_or(path.string());
}

}  // namespace tovel
