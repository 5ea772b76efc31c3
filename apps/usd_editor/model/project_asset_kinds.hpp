#pragma once

// What a project asset is (a USD package, a mesh or model, a sound, an
// image), decided from its kind word or its file extension; the source-file
// kind of each asset class; the source asset of an asset class; and the
// orderings of project asset lists.

#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// The kind word of a project file by its extension (the text after the last
// "." of the last path component, any letter case): "USD", "USDZ", "Image",
// "Audio", "Mesh", "Material", "Animation", "Font", "Script", "Data", or
// "File" for anything else and for no extension.
std::string projectAssetKind(std::string_view path);

bool isUsdPackage(const ProjectAssetItem& item);
bool isModel(const ProjectAssetItem& item);
bool isAudio(const ProjectAssetItem& item);
bool isImage(const ProjectAssetItem& item);

// Whether a lower-case extension is one of the image extensions (also the
// filter of the material texture lists).
bool isImageExtension(std::string_view lowercaseExtension);
bool isAudioExtension(std::string_view lowercaseExtension);

// The kind word a source file of the class must have; none for classes
// without source files.
std::optional<std::string> projectAssetSourceKind(ProjectAssetClassType type);

// The item of `items` that an asset class's descriptor names as its locally
// authored source; none when the descriptor is missing, inherits its source,
// names no path or names a path no item has.
std::optional<ProjectAssetItem> descriptorSourceAsset(const ProjectAssetItem& item,
                                                      const std::vector<ProjectAssetItem>& items);

// Stable, ascending sorts of project asset lists.
void sortProjectAssetsByPath(std::vector<ProjectAssetItem>& items);           // localized, case-insensitive
void sortProjectAssetsByName(std::vector<ProjectAssetItem>& items);           // localized, case-insensitive
void sortProjectAssetsByStandardName(std::vector<ProjectAssetItem>& items);   // file-browser order

}  // namespace tovel::editor
