#pragma once

// The material inspector's pure rules: the shader model the menu shows, the
// colour the well shows, the label of a mesh's material slot, which
// textures a texture slot offers, and what a text dropped on a slot names.
// Dropped texts are looked up among the project's and the stage's records
// only, never opened as paths.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/usd_editor/inspector/inspector_values.hpp"
#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/material_shader_model.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// The live text when one is pending, else the asset's colour with the
// missing channels 0.15, 0.55 and 1, each clamped to 0..1.
SrgbColor materialColor(const UsdAsset& asset, const std::optional<std::string>& liveText);
// "None" for an empty path; the name of the first material of the path;
// else the last non-empty path component; else the path itself.
std::string meshMaterialLabel(std::string_view path, const std::vector<UsdAsset>& materialAssets);

// The reference a dropped text carries: the text after the first of
// "tovel-asset:", "tovel-project-asset:", "tovel-texture:", else the text.
std::string textureDropReference(std::string_view text);

// Stage textures (kind "texture" or "image", any case) and project images,
// each sorted as a file browser does (stable).
std::vector<UsdAsset> materialTextureAssets(const std::vector<UsdAsset>& stageAssets);
std::vector<ProjectAssetItem> projectMaterialTextureAssets(const std::vector<ProjectAssetItem>& projectAssets);
// The project images a stage slot's popover lists below the stage
// textures: those whose would-be stage prim is not one of them.
std::vector<ProjectAssetItem> unplacedProjectTextures(const std::vector<UsdAsset>& stageTextures,
                                                      const std::vector<ProjectAssetItem>& projectImages);
// Path, or source when the path is empty.
std::string stageTextureReference(const UsdAsset& texture);

// What a drop on a stage material's slot comes to: a project image to place,
// a stage texture's reference to point at, or the refusal text.
struct TextureDropRefusal {
    std::string status;
};
using StageTextureDrop = std::variant<ProjectAssetItem, std::string, TextureDropRefusal>;
StageTextureDrop resolveStageTextureDrop(std::string_view text, const EditorClientDocumentSnapshot& snapshot,
                                         const std::vector<UsdAsset>& stageAssets);

// An asset class's texture slot holds a stage prim path: the stage asset
// already made from the image, else the one its placement would make.
std::string descriptorMaterialTexturePointer(const ProjectAssetItem& image,
                                             const EditorClientDocumentSnapshot& snapshot);
// The images an asset class's slot offers: concrete ones only (an abstract
// image class names no file), sorted as a file browser does (stable).
std::vector<ProjectAssetItem> descriptorMaterialTextureAssets(const std::vector<ProjectAssetItem>& projectAssets);
// "Image" for a plain file, "Texture" for an image class.
std::string descriptorTextureTrailing(const ProjectAssetItem& image);
// What a drop on an asset class's slot writes: the pointer of a concrete
// project image named by the text (prefixes allowed), or the refusal.
using DescriptorTextureDrop = std::variant<std::string, TextureDropRefusal>;
DescriptorTextureDrop resolveDescriptorTextureDrop(std::string_view text, const EditorClientDocumentSnapshot& snapshot);

}  // namespace tovel::editor
