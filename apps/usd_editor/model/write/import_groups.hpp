#pragma once

// How a file brought into the project is filed: its group by extension, the
// folder a local import copies it to, the kind its item gets, and what it
// is registered as; the extensions the import panel offers; the kind a
// hosted upload files it under.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

enum class ImportGroup { scene, usdz, model, font, image, script, animation, audio };

struct ImportGroupInfo {
    ImportGroup group = ImportGroup::scene;
    // Below the project folder: "Scenes", or "Assets/<folder>".
    std::string_view folder;
    std::string_view itemKind;
    // The registered asset kind without a target prim; empty for groups
    // that are not registered (scenes and packages are referenced, an
    // animation clip is only listed). A script is registered as "script".
    std::string_view registeredKind;
};

// By the lower-cased extension of the file name; none for other files.
std::optional<ImportGroupInfo> importGroupForFile(std::string_view fileName);

// The 19 extensions of the "Import Project Assets" panel (dropped files may
// have more: "mp3" and "lua" come only by drop).
const std::vector<std::string>& importPanelExtensions();

// "USDZ" for a ".usdz" file (any case); else "USD" when `isUsd`; else "Mesh"
// when `isModel`; else the file's project asset kind, "Asset" for "File".
std::string projectUploadKind(std::string_view fileName, bool isModel, bool isUsd);

// The raw name of the item's asset class type ("prefab", "mesh", "material",
// "texture", "sound", "font", "script", "animation"); none without a class.
std::optional<std::string> descriptorAssetType(const ProjectAssetItem& item);

}  // namespace tovel::editor
