/*
 * Turns a change to a material or mesh asset into a queued property edit and mirrors it in the
 * local stage, so readers see it before any answer arrives. The writers check the asset's kind,
 * queue through queueAssetProperty, patch the stage through updateLocalAsset, and leave the status
 * and the send to reportAndSubmit. The base colour does its queueing and patching in a callback
 * handed to updateOptimisticProperty. A slider drag only previews in the viewport; its commit does
 * the rest.
 */
#include "apps/usd_editor/model/commands/material_settings.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/asset_references.hpp"
#include "apps/usd_editor/model/write/property_values.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "libs/base/number_text.hpp"

namespace tovel::editor {
namespace {

// Joined directly with a prim name, so the trailing slash has to stay: with "Brick" it gives
// "/World/TovelAssets/Brick".
constexpr char kTovelAssets[] = "/World/TovelAssets/";

// "tovel:roughness" becomes "roughness"; a name without the prefix comes back unchanged. Searching
// backwards from position 0 tests the start of the name only.
std::string shortName(const std::string& propertyName) {
    constexpr std::string_view prefix = "tovel:";
    return propertyName.rfind(prefix, 0) == 0 ? propertyName.substr(prefix.size()) : propertyName;
}

// The first stage asset of the path changed in a copy of the stage, which
// then replaces the stage and republishes the document's assets.
void updateLocalAsset(EditorModel& model, const std::string& path, const std::function<void(UsdAsset&)>& change) {
    const auto& assets = model.stage().assets;
    const auto found =
        std::find_if(assets.begin(), assets.end(), [&](const UsdAsset& asset) { return asset.path == path; });
    // An unknown path leaves the stage as it was and republishes nothing.
    if (found == assets.end()) return;
    StageInspection stage = model.stage();
    // The match is carried over by index, because the iterator belongs to the model's own list and
    // not to the copy.
    change(stage.assets[static_cast<std::size_t>(found - assets.begin())]);
    model.setStage(stage);
    // Before the first document there is no snapshot to patch; the stage set above still holds the
    // change. The patch goes out before the index is rebuilt, so that the index can take it in.
    if (model.clientDocument().snapshot()) model.clientDocument().publishStageAssetPatch(stage);
    model.rebuildPresentationIndex();
}

// Takes the full property name, "tovel:" included. The result says whether the queue took the
// edit, which reportAndSubmit needs to choose the status.
bool queueAssetProperty(EditorModel& model, const std::string& primPath, const std::string& propertyName,
                        const std::string& value) {
    return model.queue(UsdPropertyAtomicOperation{UsdPropertyOperationKind::set, primPath, propertyName, value});
}

// "Queued …" while an edit is on its way, else "Pending …"; a queue that
// refused the edit keeps its own text.
void reportAndSubmit(EditorModel& model, bool admitted, const std::string& queued, const std::string& pending) {
    // The in-flight test comes before the submit below, so the text tells whether another edit was
    // already on its way when this one was queued. The submit is asked for even after a refusal,
    // since earlier edits may still be waiting.
    if (admitted) model.setStatus(model.submitInFlight() ? queued : pending);
    model.submitNextOperation();
}

// Points into the given asset, so the caller can assign through it while that asset lives. Null
// for a name that has no local field.
std::string* textureField(UsdAsset& asset, const std::string& slotName) {
    if (slotName == "baseColorTexture") return &asset.baseColorTexture;
    if (slotName == "normalTexture") return &asset.normalTexture;
    if (slotName == "roughnessTexture") return &asset.roughnessTexture;
    if (slotName == "metallicTexture") return &asset.metallicTexture;
    if (slotName == "emissiveTexture") return &asset.emissiveTexture;
    return nullptr;
}

// Takes the short name, without "tovel:". A second value for the same path and name overwrites the
// first in the pending map, so only the latest is published.
void publishMaterialPreview(EditorModel& model, const std::string& path, const std::string& name,
                            const std::string& value, bool now) {
    LivePropertyPreviewStore& live = model.livePropertyPreviewStore();
    live.pendingValues[livePropertyPreviewKey(path, kMaterialComponentType, name)] = value;
    if (now) {
        live.publishPendingValues();
    } else {
        live.schedulePublish();
    }
    model.publishViewportPropertyPreview({path}, kMaterialComponentType, name, value, false);
}

}  // namespace

bool queueMaterialTextureProperty(EditorModel& model, const UsdAsset& asset, const std::string& slotName,
                                  const std::string& texturePath) {
    const bool admitted = queueAssetProperty(model, asset.path, "tovel:" + slotName, texturePath);
    updateLocalAsset(model, asset.path, [&](UsdAsset& local) {
        // A slot without a local field gives null here, so the copy keeps its values although the
        // property edit was queued.
        if (std::string* field = textureField(local, slotName)) *field = texturePath;
    });
    return admitted;
}

// Kinds are compared without regard to ASCII case, so "Material" and "material" both count.
bool isMaterialAsset(const UsdAsset& asset) { return path_text::asciiLowercased(asset.kind) == "material"; }
bool isMeshAsset(const UsdAsset& asset) { return path_text::asciiLowercased(asset.kind) == "mesh"; }

// For example 1.7 gives "1", -0.2 gives "0" and 0.1234567 gives "0.123457".
std::string materialSliderValueText(double value) {
    // NaN fails both tests and would be sent as "nan": it reads as 0.
    if (!(value > 0)) value = 0;
    if (value > 1) value = 1;
    return general6_text(value);
}

void updateMaterialBaseColor(EditorModel& model, const UsdAsset& asset, const std::string& value) {
    if (!isMaterialAsset(asset)) return;
    const std::optional<std::string> normalized = validNormalizedValue(value, "vector3");
    if (!normalized) return;
    // Copied because the callback below runs later, when the caller's asset may be gone.
    const std::string path = asset.path;
    // The key names one property of one material, so changes to the same colour share a pending
    // commit while other materials keep their own.
    model.updateOptimisticProperty(
        {path}, kMaterialComponentType, "baseColor", *normalized, "material|" + path + "|baseColor",
        [path, text = *normalized](EditorModel& model) {
            const std::vector<double> numbers = parseNumberList(text);
            if (numbers.size() >= 3) {
                updateLocalAsset(model, path, [&](UsdAsset& local) {
                    // The edit carries three numbers, so the alpha comes from the local copy: 0.2,
                    // 0.4, 0.6 over a colour with alpha 0.5 keeps 0.5. A colour with fewer than
                    // four components gets 1.
                    const double alpha = local.baseColor.size() >= 4 ? local.baseColor[3] : 1.0;
                    local.baseColor = {numbers[0], numbers[1], numbers[2], alpha};
                });
            }
            reportAndSubmit(model, queueAssetProperty(model, path, "tovel:baseColor", text), "Queued material color",
                            "Pending material color");
        });
}

void updateMaterialShaderModel(EditorModel& model, const UsdAsset& asset, const std::string& value) {
    // Trimmed before the test, so a text of blanks alone counts as empty and is ignored.
    const std::string trimmed(trimmedWhitespace(value));
    if (!isMaterialAsset(asset) || trimmed.empty()) return;
    const bool admitted = queueAssetProperty(model, asset.path, "tovel:shaderModel", trimmed);
    updateLocalAsset(model, asset.path, [&](UsdAsset& local) { local.shaderModel = trimmed; });
    reportAndSubmit(model, admitted, "Queued material shader", "Pending material shader");
}

// Touches neither the queue nor the local stage, so a drag can call it for every step;
// commitRetainedMaterialSlider makes the value last.
void previewRetainedMaterialSlider(EditorModel& model, const UsdAsset& asset, const std::string& propertyName,
                                   double value) {
    if (!isMaterialAsset(asset) || asset.path.empty()) return;
    model.publishViewportPropertyPreview({asset.path}, kMaterialComponentType, shortName(propertyName),
                                         materialSliderValueText(value), false);
}

void commitRetainedMaterialSlider(EditorModel& model, const UsdAsset& asset, const std::string& propertyName,
                                  double value) {
    if (!isMaterialAsset(asset) || asset.path.empty()) return;
    const std::string text = materialSliderValueText(value);
    const std::string name = shortName(propertyName);
    // A commit still waiting under this key is dropped, so that it cannot run later and put an
    // older value over this one.
    model.deferredTasks().cancelDeferredPropertyCommit("material|" + asset.path + "|" + propertyName);
    publishMaterialPreview(model, asset.path, name, text, true);
    // Read back from the text that is sent, so the local number has the same clamping and
    // rounding: 0.1234567 is stored as 0.123457.
    const double clamped = parseDecimalNumber(text).value_or(0);
    updateLocalAsset(model, asset.path, [&](UsdAsset& local) {
        // Compared with the full name, prefix included. Other properties are still previewed and
        // queued but have no local number to change here.
        if (propertyName == "tovel:roughness") local.roughness = clamped;
        if (propertyName == "tovel:metallic") local.metallic = clamped;
    });
    reportAndSubmit(model, queueAssetProperty(model, asset.path, propertyName, text), "Queued material edit",
                    "Pending material edit");
}

void updateMaterialTexture(EditorModel& model, const UsdAsset& asset, const std::string& slotName,
                           const std::string& texturePath) {
    if (!isMaterialAsset(asset)) return;
    // The argument is evaluated first, so the edit is queued and the local copy patched before the
    // status is set and the send starts.
    reportAndSubmit(model, queueMaterialTextureProperty(model, asset, slotName, texturePath),
                    "Queued material texture", "Pending material texture");
}

void updateMaterialTexture(EditorModel& model, const UsdAsset& asset, const std::string& slotName,
                           const ProjectAssetItem& image) {
    if (!isMaterialAsset(asset) || !isImage(image)) {
        model.setStatus("Drop an image asset onto this texture slot");
        return;
    }
    const std::string base = primNameBase(image);
    // The image asset is queued ahead of the slot edit, because the slot will name the prim that
    // this operation puts under the assets folder. An image with base "Brick" makes the slot point
    // at "/World/TovelAssets/Brick".
    bool admitted = model.queue(AssetAtomicOperation{AssetOperationKind::replace, base, "texture",
                                                     authoredReferenceURI(image, model.configuration()), ""});
    // The compound assignment does not short-circuit, so the slot edit is queued whatever the
    // first result was. One admitted edit is enough for the status.
    admitted |= queueMaterialTextureProperty(model, asset, slotName, kTovelAssets + base);
    reportAndSubmit(model, admitted, "Queued material image", "Pending material image");
}

void updateMeshMaterialSlot(EditorModel& model, const UsdAsset& asset, std::size_t slotIndex,
                            const std::string& materialPath) {
    if (!isMeshAsset(asset) || slotIndex >= asset.materialSlots.size()) return;
    const bool admitted =
        queueAssetProperty(model, asset.path, "tovel:materialSlot" + std::to_string(slotIndex), materialPath);
    updateLocalAsset(model, asset.path, [&](UsdAsset& local) {
        // Tested again because the stage's own asset may have fewer slots than the one the caller
        // passed in.
        if (slotIndex < local.materialSlots.size()) local.materialSlots[slotIndex].material = materialPath;
    });
    reportAndSubmit(model, admitted, "Queued mesh material", "Pending mesh material");
}

// The flag is written as the text "true" or "false", while the local copy keeps a bool. The status
// speaks of a recook, not of a property edit.
void updateMeshDoubleSided(EditorModel& model, const UsdAsset& asset, bool enabled) {
    if (!isMeshAsset(asset) || asset.path.empty()) return;
    const bool admitted = queueAssetProperty(model, asset.path, "tovel:doubleSided", enabled ? "true" : "false");
    updateLocalAsset(model, asset.path, [&](UsdAsset& local) { local.doubleSided = enabled; });
    reportAndSubmit(model, admitted, "Queued model recook", "Recooking model");
}

}  // namespace tovel::editor
