/*
 * Files an incoming file by its extension and names the kinds it is listed, registered or uploaded
 * under. One table drives importGroupForFile, while the panel's list and the upload kind follow
 * rules of their own. lowerExtension is the shared first step, so letter case plays no part in
 * either lookup. A new file type therefore needs a table row, and a panel entry too if the panel
 * should offer it.
 */
#include "apps/usd_editor/model/write/import_groups.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>

#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"

namespace tovel::editor {
namespace {

// One table row: what a group's files become, and the lower-case extensions that lead to it.
struct GroupRow {
    ImportGroupInfo info;
    std::initializer_list<std::string_view> extensions;
};

// No extension stands in two rows, so the row order does not affect the result; a duplicate would
// go to the earlier row.
const std::array<GroupRow, 8>& groupTable() {
    static const std::array<GroupRow, 8> table{{
        {{ImportGroup::scene, "Scenes", "USD", ""}, {"usd", "usda"}},
        {{ImportGroup::usdz, "Assets/Models", "USDZ", ""}, {"usdz"}},
        {{ImportGroup::model, "Assets/Models", "Mesh", "mesh"}, {"fbx", "obj", "gltf", "glb", "usdc"}},
        {{ImportGroup::font, "Assets/Fonts", "Font", "font"}, {"ttf", "otf"}},
        {{ImportGroup::image, "Assets/Images", "Image", "texture"},
         {"png", "jpg", "jpeg", "tga", "tif", "tiff", "exr", "hdr", "bmp", "gif", "webp"}},
        {{ImportGroup::script, "Assets/Scripts", "Script", "script"}, {"lua"}},
        {{ImportGroup::animation, "Assets/Animations", "Animation", ""}, {"anim", "bvh"}},
        {{ImportGroup::audio, "Assets/Audio", "Audio", "sound"}, {"wav", "mp3", "aif", "aiff", "flac", "ogg", "m4a"}},
    }};
    return table;
}

std::string lowerExtension(std::string_view fileName) {
    const std::size_t slash = fileName.rfind('/');
    // The folders are cut off first, so the dot in "pack.v2/readme" is not taken for the start of
    // an extension.
    const std::string_view last = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    // A name that only begins with a dot (".png") has no extension, as the
    // copy's name has none: classifying it by "png" would register a texture
    // whose file is named "_png.asset".
    if (dot == std::string_view::npos || dot == 0) return {};
    // "Walk.BVH" gives "bvh". A name ending in a dot gives an empty string, which
    // importGroupForFile treats as no extension.
    std::string extension(last.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

std::optional<ImportGroupInfo> importGroupForFile(std::string_view fileName) {
    const std::string extension = lowerExtension(fileName);
    if (extension.empty()) return std::nullopt;
    for (const GroupRow& row : groupTable()) {
        if (std::find(row.extensions.begin(), row.extensions.end(), extension) != row.extensions.end()) return row.info;
    }
    return std::nullopt;
}

const std::vector<std::string>& importPanelExtensions() {
    static const std::vector<std::string> extensions{"usd", "usda", "usdc", "usdz", "fbx", "png", "jpg",
                                                     "jpeg", "tga", "tif", "tiff", "exr", "hdr", "bmp",
                                                     "gif", "webp", "ttf", "otf", "wav"};
    return extensions;
}

std::string projectUploadKind(std::string_view fileName, bool isModel, bool isUsd) {
    // Tested before the flags because a package may also come with `isUsd` set:
    // importProjectAssetFile passes that flag for scenes and packages alike.
    if (lowerExtension(fileName) == "usdz") return "USDZ";
    if (isUsd) return "USD";
    if (isModel) return "Mesh";
    const std::string kind = projectAssetKind(fileName);
    return kind == "File" ? "Asset" : kind;
}

// Classifies the whole item, not just its extension.
std::optional<std::string> descriptorAssetType(const ProjectAssetItem& item) {
    const std::optional<ProjectAssetClassType> type = projectAssetClassType(item);
    if (!type) return std::nullopt;
    return std::string(rawValue(*type));
}

}  // namespace tovel::editor
