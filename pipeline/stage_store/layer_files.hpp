#pragma once

// Where new layer files of a scene go and how they are named and listed:
// a "Layers" folder beside the root layer, a sanitised stem, "_2", "_3", ...
// for names already taken, and the path as written into the sublayer list.

#include "libs/usd/sdf/layer.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace tovel {

// "Layer" for an empty name; characters other than ASCII letters, digits,
// "-" and "_" become "_"; leading "_" and "-" go; "Layer" when nothing is left.
[[nodiscard]] std::string sanitize_layer_stem(std::string_view name);

// The "Layers" folder beside the root layer's file (the scene's folder when
// the root has no file).
[[nodiscard]] std::filesystem::path layer_directory(const usd::SdfLayerHandle& root, const std::string& scene_path);

// A file in the layer folder that does not exist yet: stem.usda, else
// stem_2.usda, stem_3.usda, ...
[[nodiscard]] std::filesystem::path unique_layer_file_path(const usd::SdfLayerHandle& root, const std::string& scene_path,
                                                           std::string_view name);

// `path` relative to the root layer's folder, as the sublayer list holds it.
[[nodiscard]] std::string layer_relative_layer_path(const usd::SdfLayerHandle& root, const std::string& scene_path,
                                                    const std::filesystem::path& path);

}  // namespace tovel
