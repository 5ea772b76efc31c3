/*
 * Decides what kind of file may take an asset's place and which extensions go with that kind. The
 * file name is asked first and the item's own kind word only when the name tells nothing. The word
 * replacementKind returns is meant as the key for replacementExtensions, so the spellings in both
 * tables have to stay equal.
 */
#include "apps/usd_editor/model/write/asset_replacement_kinds.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "apps/usd_editor/model/project_asset_kinds.hpp"

namespace tovel::editor {

std::string replacementKind(const ProjectAssetItem& item) {
    const std::string byName = projectAssetKind(item.name.empty() ? item.path : item.name);
    if (byName != "File") return byName;
    // Only the copy is lowered for the lookup: "Sound" finds "sound" and gives "Audio", while a
    // word without a row is returned below in its own letter case.
    std::string lower = item.kind;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<std::string_view, std::string_view> kKinds[] = {
        {"audio", "Audio"}, {"sound", "Audio"},      {"mesh", "Mesh"},         {"model", "Mesh"},
        {"usd", "USD"},     {"usdz", "USDZ"},        {"usd package", "USDZ"},  {"image", "Image"},
        {"texture", "Image"}, {"script", "Script"},  {"animation", "Animation"}, {"material", "Material"},
        {"font", "Font"},   {"typeface", "Font"},
    };
    for (const auto& [word, kind] : kKinds) {
        if (lower == word) return std::string(kind);
    }
    return item.kind;
}

std::vector<std::string> replacementExtensions(std::string_view kind) {
    if (kind == "USD") return {"usd", "usda"};
    if (kind == "USDZ") return {"usdz"};
    if (kind == "Mesh") return {"fbx", "obj", "gltf", "glb", "usdc"};
    if (kind == "Audio") return {"wav", "mp3", "aif", "aiff", "flac", "ogg", "m4a"};
    if (kind == "Image") return {"png", "jpg", "jpeg", "tga", "tif", "tiff", "exr", "hdr", "bmp", "gif", "webp"};
    if (kind == "Script") return {"lua"};
    if (kind == "Animation") return {"anim", "bvh"};
    // Material files are offered without "tovelmaterial", although such files
    // classify as materials: the picker's list is the narrower one.
    if (kind == "Material") return {"mat", "material"};
    if (kind == "Font") return {"ttf", "otf"};
    // An empty list means the kind has no entry here, not that every file fits.
    return {};
}

}  // namespace tovel::editor
