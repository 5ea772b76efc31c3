/*
 * Stateless lookups and conversions behind the material controls: they turn records into colours,
 * labels and sorted picker lists, and dropped text into something a slot can hold. Two kinds of
 * slot are served, one on a stage material and one on an asset class. Both strip the drag prefix
 * and try the project's images first, but only the stage slot goes on to search the stage's
 * textures. Where an image has no stage asset yet, its prim path is derived from its name, by the
 * same formula in both families.
 */
#include "apps/usd_editor/inspector/material_inspector_rules.hpp"

#include <algorithm>

#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/model/write/asset_references.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

// Ends in a slash because the prim name is appended directly: a name base of "Brick" gives
// "/World/TovelAssets/Brick". The stage popover uses the result to hide placed images and the
// asset class slot writes it as its pointer, so both depend on placement using this same location.
constexpr std::string_view kTovelAssets = "/World/TovelAssets/";

template <typename Record>
void sortLikeFileBrowser(std::vector<Record>& records) {
    // Records whose names compare equal keep their incoming order, so same-named assets do not
    // swap places between refreshes of the same list.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
}

bool isStageTexture(const UsdAsset& asset) {
    const std::string kind = path_text::asciiLowercased(asset.kind);
    return kind == "texture" || kind == "image";
}

}  // namespace

SrgbColor materialColor(const UsdAsset& asset, const std::optional<std::string>& liveText) {
    // The test is whether a live text exists, not what it holds, so an empty one still replaces
    // the record's colour. The record's colour has no alpha of its own and is returned opaque.
    if (liveText) return colorFromVectorString(*liveText);
    const std::array<double, 3> rgb = materialPreviewRGB(asset);
    return {rgb[0], rgb[1], rgb[2], 1.0};
}

std::string meshMaterialLabel(std::string_view path, const std::vector<UsdAsset>& materialAssets) {
    if (path.empty()) return "None";
    for (const UsdAsset& material : materialAssets) {
        if (material.path == path) return material.name;
    }
    // Reached when no material has exactly this path. "/World/Looks/Brick/" loses its trailing
    // slash and gives "Brick"; "/" loses everything, so the path itself is returned. With the
    // trailing slashes gone, the text after the last remaining slash cannot be empty.
    std::string_view rest = path;
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest.empty()) return std::string(path);
    const auto slash = rest.rfind('/');
    return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

std::string textureDropReference(std::string_view text) {
    // At most one prefix is removed, and case counts. `substr` stops at the end of a shorter text,
    // so no length check is needed. A bare "tovel-asset:" leaves an empty reference, which both
    // drop resolvers refuse.
    for (std::string_view prefix : {"tovel-asset:", "tovel-project-asset:", "tovel-texture:"}) {
        if (text.substr(0, prefix.size()) == prefix) return std::string(text.substr(prefix.size()));
    }
    return std::string(text);
}

std::vector<UsdAsset> materialTextureAssets(const std::vector<UsdAsset>& stageAssets) {
    std::vector<UsdAsset> textures;
    std::copy_if(stageAssets.begin(), stageAssets.end(), std::back_inserter(textures), isStageTexture);
    sortLikeFileBrowser(textures);
    return textures;
}

std::vector<ProjectAssetItem> projectMaterialTextureAssets(const std::vector<ProjectAssetItem>& projectAssets) {
    std::vector<ProjectAssetItem> images;
    std::copy_if(projectAssets.begin(), projectAssets.end(), std::back_inserter(images),
                 [](const ProjectAssetItem& asset) { return isImage(asset); });
    sortLikeFileBrowser(images);
    return images;
}

std::vector<ProjectAssetItem> unplacedProjectTextures(const std::vector<UsdAsset>& stageTextures,
                                                      const std::vector<ProjectAssetItem>& projectImages) {
    // Images are matched by derived prim path, not by file: with "/World/TovelAssets/Brick" on the
    // stage, an image whose name base is "Brick" is left out. Two images with the same name base
    // are therefore left out together, and a texture that sits elsewhere on the stage hides
    // nothing. The order of the images is kept.
    std::vector<std::string> placed;
    for (const UsdAsset& texture : stageTextures) placed.push_back(stageTextureReference(texture));
    std::vector<ProjectAssetItem> rest;
    for (const ProjectAssetItem& image : projectImages) {
        const std::string stagePath = std::string(kTovelAssets) + primNameBase(image);
        if (std::find(placed.begin(), placed.end(), stagePath) == placed.end()) rest.push_back(image);
    }
    return rest;
}

std::string stageTextureReference(const UsdAsset& texture) { return texture.path.empty() ? texture.source : texture.path; }

StageTextureDrop resolveStageTextureDrop(std::string_view text, const EditorClientDocumentSnapshot& snapshot,
                                         const std::vector<UsdAsset>& stageAssets) {
    const std::string reference = textureDropReference(text);
    const TextureDropRefusal refusal{"Drop a project image or texture reference onto this slot"};
    // Has to come before the texture search: a texture with an empty source would otherwise equal
    // the empty reference and be picked.
    if (reference.empty()) return refusal;
    // Project images take precedence over stage textures. A project file that is found but is not
    // an image is not refused yet; its reference still goes through the stage search.
    if (const auto found = snapshot.projectAssetsByPath.find(reference);
        found != snapshot.projectAssetsByPath.end() && isImage(found->second)) {
        return found->second;
    }
    // A texture answers to its path, its source or its id written in decimal, so "7" finds the
    // texture with id 7. The list is sorted, so if several match, the first by name wins.
    for (const UsdAsset& texture : materialTextureAssets(stageAssets)) {
        if (texture.path == reference || texture.source == reference || std::to_string(texture.id) == reference) {
            return stageTextureReference(texture);
        }
    }
    return refusal;
}

namespace {

// An item without a descriptor is a plain file and counts as concrete.
bool isConcrete(const ProjectAssetItem& asset) { return !asset.descriptor || !asset.descriptor->abstract; }

}  // namespace

std::string descriptorMaterialTexturePointer(const ProjectAssetItem& image,
                                             const EditorClientDocumentSnapshot& snapshot) {
    // An existing stage asset is used wherever it sits on the stage. One recorded with an empty
    // path counts as absent, so the derived path is returned and the result is never empty.
    if (const auto found = snapshot.stageAssetsByProjectAssetPath.find(image.path);
        found != snapshot.stageAssetsByProjectAssetPath.end() && !found->second.path.empty()) {
        return found->second.path;
    }
    return std::string(kTovelAssets) + primNameBase(image);
}

std::vector<ProjectAssetItem> descriptorMaterialTextureAssets(const std::vector<ProjectAssetItem>& projectAssets) {
    std::vector<ProjectAssetItem> images = projectMaterialTextureAssets(projectAssets);
    std::erase_if(images, [](const ProjectAssetItem& image) { return !isConcrete(image); });
    return images;
}

std::string descriptorTextureTrailing(const ProjectAssetItem& image) { return image.descriptor ? "Texture" : "Image"; }

DescriptorTextureDrop resolveDescriptorTextureDrop(std::string_view text, const EditorClientDocumentSnapshot& snapshot) {
    const std::string reference = textureDropReference(text);
    // Abstract image classes are refused here just as the offered list leaves them out. There is
    // no fallback to stage textures: the path of a stage texture that is not also a project path
    // is refused.
    if (const auto found = snapshot.projectAssetsByPath.find(reference);
        !reference.empty() && found != snapshot.projectAssetsByPath.end() && isImage(found->second) &&
        isConcrete(found->second)) {
        return descriptorMaterialTexturePointer(found->second, snapshot);
    }
    return TextureDropRefusal{"Drop a concrete texture or image asset onto this slot"};
}

}  // namespace tovel::editor
