#pragma once

// The settings of material and mesh assets, written as "tovel:" USD
// properties on the asset's prim. The local copy of the asset in the stage
// changes at once (the inspector and the browser show it before the helper
// answers); colours and sliders also preview live in the viewport under the
// "Material" component type and the name without its "tovel:" prefix.
//
// The base colour commits 40 ms after its last change (a colour-well burst is
// one edit); everything else is queued at once. Wrong kinds, invalid colours,
// empty shader models and out-of-range slots change nothing, the status
// included. GUI thread only.

#include <cstddef>
#include <string>

#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

class EditorModel;

inline constexpr const char* kMaterialComponentType = "Material";

bool isMaterialAsset(const UsdAsset& asset);
bool isMeshAsset(const UsdAsset& asset);
// The value a material slider writes: clamped to 0..1 and "%.6g" (what the
// slider shows is the two-decimal text of the inspector's own control).
std::string materialSliderValueText(double value);

void updateMaterialBaseColor(EditorModel& model, const UsdAsset& asset, const std::string& value);
void updateMaterialShaderModel(EditorModel& model, const UsdAsset& asset, const std::string& value);
void previewRetainedMaterialSlider(EditorModel& model, const UsdAsset& asset, const std::string& propertyName,
                                   double value);
void commitRetainedMaterialSlider(EditorModel& model, const UsdAsset& asset, const std::string& propertyName,
                                  double value);
// Queues the "tovel:" + `slotName` edit with the texture path and points
// the local copy's field of that slot at it (when the slot is one of the
// five); no status and no submit, so several slots can go in one send.
// Whether the edit was admitted.
bool queueMaterialTextureProperty(EditorModel& model, const UsdAsset& asset, const std::string& slotName,
                                  const std::string& texturePath);
// `slotName` is the field name ("baseColorTexture", ...); other names are
// still written but change no local field.
void updateMaterialTexture(EditorModel& model, const UsdAsset& asset, const std::string& slotName,
                           const std::string& texturePath);
// Registers the project image in the scene, then points the slot at it.
void updateMaterialTexture(EditorModel& model, const UsdAsset& asset, const std::string& slotName,
                           const ProjectAssetItem& image);
void updateMeshMaterialSlot(EditorModel& model, const UsdAsset& asset, std::size_t slotIndex,
                            const std::string& materialPath);
void updateMeshDoubleSided(EditorModel& model, const UsdAsset& asset, bool enabled);

}  // namespace tovel::editor
