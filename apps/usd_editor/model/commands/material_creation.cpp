/*
 * Creates and removes material assets, showing a new one before the helper has answered. Creation
 * picks a free name, records a placeholder as pending, schedules a client document rebuild, then
 * queues the edit and submits; a refused edit takes the placeholder out again. Pending paths feed
 * back into the naming, so a second creation does not reuse the name of one still waiting.
 */
#include "apps/usd_editor/model/commands/material_creation.hpp"

#include <set>

#include "apps/usd_editor/model/edits/prim_naming.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {
namespace {

constexpr char kTovelAssets[] = "/World/TovelAssets/";
constexpr std::uint64_t kFirstOptimisticMaterialId = 0xF0F00001;

}  // namespace

std::string uniqueTovelAssetName(std::string_view base, const std::vector<UsdAsset>& stageAssets,
                                 const std::vector<std::string>& pendingCreatedPaths) {
    std::string stem = sanitizePrimName(base);
    if (stem.empty()) stem = "StoreAsset";
    std::set<std::string> taken(pendingCreatedPaths.begin(), pendingCreatedPaths.end());
    for (const UsdAsset& asset : stageAssets) taken.insert(asset.path);
    std::string candidate = stem;
    // With "Material" and "Material2" taken, whether pending or in the stage, the loop tests 2,
    // then 3, and returns "Material3".
    for (long long n = 2; taken.count(kTovelAssets + candidate); ++n) candidate = stem + std::to_string(n);
    return candidate;
}

// The numbered form has a space before the number: if "Mats/Wood.usda" is listed, the result is
// "Mats/Wood 2.usda". Names are compared with case, against project asset paths only.
std::string uniqueAssetClassURI(const std::vector<ProjectAssetItem>& projectAssets, std::string_view folder,
                                std::string_view stem) {
    std::set<std::string> taken;
    for (const ProjectAssetItem& asset : projectAssets) taken.insert(asset.path);
    const std::string prefix = std::string(folder) + "/" + std::string(stem);
    std::string candidate = prefix + ".usda";
    for (long long n = 2; taken.count(candidate); ++n) candidate = prefix + " " + std::to_string(n) + ".usda";
    return candidate;
}

UsdAsset optimisticMaterialAsset(const std::string& name, std::size_t pendingBefore) {
    UsdAsset asset;
    // With two entries already pending the id comes out as 0xF0F00003.
    asset.id = kFirstOptimisticMaterialId + pendingBefore;
    asset.path = kTovelAssets + name;
    asset.name = name;
    asset.kind = "material";
    asset.shaderModel = "lit";
    asset.baseColor = {0.62, 0.62, 0.66, 1.0};
    asset.roughness = 0.5;
    asset.metallic = 0;
    asset.boundsCenter = {0, 0, 0};
    asset.boundsDimensions = {0, 0, 0};
    asset.hasBoundsMetadata = true;
    asset.doubleSided = false;
    return asset;
}

std::string createMaterialAsset(EditorModel& model) {
    if (model.workspaceHistoryPreview()) {
        model.setStatus(kHistoryPreviewReadOnly);
        return "";
    }
    PendingAssetsStore& pending = model.pendingAssets();
    // The name is settled before the placeholder is added, since the placeholder's own path would
    // otherwise count as taken.
    const std::string name =
        uniqueTovelAssetName("Material", model.stage().assets, pending.activePendingCreatedAssetPaths());
    const std::string path = kTovelAssets + name;
    pending.addPendingCreatedAsset(optimisticMaterialAsset(name, pending.pendingCreatedAssetCount()));
    model.scheduleClientDocumentRebuild(true, false);
    AssetAtomicOperation create{AssetOperationKind::replace, name, "material", "", ""};
    create.acceptedStatus = "Created " + name;
    if (!model.queue(std::move(create))) {
        // The queue's refusal stays on the status line.
        pending.discardPendingCreatedAsset(path);
        model.scheduleClientDocumentRebuild(true, false);
        return "";
    }
    model.setStatus("Creating material asset");
    model.submitNextOperation();
    return path;
}

void removeMaterialAsset(EditorModel& model, const UsdAsset& asset) {
    // A wrong kind or an empty name ends the call with no status, and nothing is submitted.
    if (path_text::asciiLowercased(asset.kind) != "material" || asset.name.empty()) return;
    if (model.queue(AssetAtomicOperation{AssetOperationKind::remove, asset.name, "material", "", ""})) {
        model.setStatus("Removing " + asset.name);
    }
    model.submitNextOperation();
}

void discardPendingCreatedAsset(EditorModel& model, const std::string& name) {
    // The bare name is turned into the full path that pending entries are discarded by; the
    // rebuild is scheduled only when the store reports that it dropped one.
    if (model.pendingAssets().discardPendingCreatedAsset(kTovelAssets + name)) {
        model.scheduleClientDocumentRebuild(true, false);
    }
}

}  // namespace tovel::editor
