#pragma once

// Asset-class layers as the asset operation routes change them: the classes
// of a project looked up by path, the rule for a new base, and an edit of a
// class file made whole or not at all.

#include "pipeline/catalog/asset_class_layer_edit.hpp"
#include "pipeline/catalog/asset_descriptor_catalog.hpp"
#include "server/project_asset_files.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tovel::server {

// The asset path a layer at `layer` (project-relative) writes for the file at
// `target` (project-relative): relative to the layer's folder.
[[nodiscard]] std::string layer_relative_asset_path(std::string_view layer, std::string_view target);

// The class whose layer is at the project-relative path, or null.
[[nodiscard]] const AssetDescriptorRecord* find_class_at(const AssetDescriptorCatalog& catalog,
                                                         std::string_view relative);

// Why `base` may not become the base of `child` (the texts the editor shows
// for the same rule), or none when it may: not itself, both classes of one
// asset type, not already its base, and no cycle through the child.
[[nodiscard]] std::optional<std::string> base_refusal(const AssetDescriptorCatalog& catalog, std::string_view child,
                                                      std::string_view base);

// The class file's text with the edit made; throws AssetClassValueError for
// the edit's own values and std::runtime_error when the file is no class
// layer or does not read.
[[nodiscard]] std::string edited_class_text(const ConfinedProjectPath& layer, const AssetClassEdit& edit);

}  // namespace tovel::server
