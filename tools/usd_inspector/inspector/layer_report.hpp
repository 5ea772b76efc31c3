#pragma once

// The layer side of the stage report: the listed layer stack, muting taken
// from the root layer's "tovel:mutedLayers" data, a workspace's composed root
// and the layer identity and name texts that the override marks compare.

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/usd/stage.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

struct JsonLayer {
    std::string identifier;
    std::string name;
    std::string path;
    std::int32_t depth = 0;
    bool root = false;
    bool muted = false;
    bool writable = true;
    bool system = false;
};

// The real path, or the identifier for a layer without one; empty when gone.
[[nodiscard]] std::string layer_identifier(const usd::SdfLayerHandle& layer);

// The file name of the real path, else the file name of `fallback`, else
// `fallback` itself.
[[nodiscard]] std::string layer_display_name(const usd::SdfLayerHandle& layer, const std::string& fallback);

// Whether the layer's real path (or identifier) contains `a` or `b`.
[[nodiscard]] bool layer_path_contains_fragment(const usd::SdfLayerHandle& layer, std::string_view a,
                                                std::string_view b);

[[nodiscard]] bool is_workspace_composed_root(const usd::SdfLayerHandle& root);

// The edit layer (first sublayer) of a workspace's composed root, or null.
[[nodiscard]] usd::SdfLayerRefPtr workspace_edit_layer_from_composed_root(const usd::SdfLayerHandle& root);

// For a composed root its base scene (last sublayer, resolved), otherwise
// `scene_path` unchanged.
[[nodiscard]] std::string display_scene_uri_for_stage(const std::string& scene_path,
                                                      const usd::UsdStageRefPtr& stage);

// Depth-first pre-order list of the stage's layers.
[[nodiscard]] std::vector<JsonLayer> layers_from_stage(const usd::UsdStageRefPtr& stage);

void append_layer_json(std::string& out, const JsonLayer& layer);

}  // namespace tovel
