/*
 * Turns a dropped text or project asset into queued edits. The payload router trims the text and
 * picks a route by prefix; project assets go on to a second step that looks the path up in the
 * snapshot and chooses a placing method by kind. The placing methods check their refusals first,
 * then queue an asset registration where one is needed, queue the prim edit and submit. They share
 * no state beyond the services, through which every read of the model and every effect passes.
 */
#include "apps/usd_editor/project_assets/scene_asset_drops.hpp"

#include <string_view>

#include "apps/usd_editor/model/drag/prim_drag_payload.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/project_assets/project_asset_references.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

bool isUsdScene(const ProjectAssetItem& item) { return item.kind == "USD" || isUsdPackage(item); }

// The suffix must be given in lowercase, since only the path's ASCII letters are folded:
// "Crate.FBX" matches ".fbx" because 'F' (70) + 32 is 'f' (102). The size check keeps the index
// from wrapping below zero on short paths.
bool endsWithLowercase(const std::string& path, std::string_view suffix) {
    if (path.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = path[path.size() - suffix.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != suffix[i]) return false;
    }
    return true;
}

// The optional separates "no such prefix" from "nothing after it": a bare "tovel-asset:" still
// matches and yields an empty path.
std::optional<std::string> afterPrefix(std::string_view text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    return std::string(text.substr(prefix.size()));
}

}  // namespace

std::string SceneAssetDrops::uniqueName(const std::string& base, const std::string& parent) const {
    // Each operation here names a single prim, so the reserved set starts empty and is dropped
    // after the call.
    std::set<std::string> reserved;
    return services_.uniquePrimName(base, parent, reserved);
}

void SceneAssetDrops::dropProjectAsset(const std::string& path, const std::string& onto,
                                       const Translation& translation) {
    // Tested before any lookup, so a drop on a read-only revision reports that and not a problem
    // with the asset.
    if (services_.historyPreview()) {
        services_.setStatus(kHistoryPreviewReadOnly);
        return;
    }
    const EditorClientDocumentSnapshot& snapshot = services_.snapshot();
    // Material paths are looked up before project assets, so a path present in both maps is
    // applied as a material and never placed as a prim.
    if (snapshot.materialAssetsByPath.count(path) != 0) {
        services_.applyMaterialAsset(path, onto);
        return;
    }
    const auto found = snapshot.projectAssetsByPath.find(path);
    if (found == snapshot.projectAssetsByPath.end()) {
        services_.setStatus("Unknown project asset");
        return;
    }
    const ProjectAssetItem& item = found->second;
    // A material class is bound through a path worked out from its record and, if the stage lists
    // it, its stage asset. Without such a path the drop ends in a refusal and does not fall
    // through to the kinds below.
    if (item.descriptor && item.descriptor->assetType == "material") {
        const auto stageAsset = snapshot.stageAssetsByProjectAssetPath.find(path);
        const auto binding = projectAssetMaterialBindingPath(
            item, stageAsset != snapshot.stageAssetsByProjectAssetPath.end() ? std::optional<UsdAsset>(stageAsset->second)
                                                                           : std::nullopt);
        if (binding) {
            services_.applyMaterialAsset(*binding, onto);
        } else {
            services_.setStatus("This material class is abstract or unavailable");
        }
        return;
    }
    // The first matching kind wins, so a USDZ package is referenced as a scene and does not reach
    // the model branch.
    if (isUsdScene(item)) {
        referenceUsdAsset(path, onto, translation);
    } else if (isModel(item)) {
        instantiateModelAsset(item, onto, "", translation);
    } else if (isAudio(item)) {
        audioSourceAsset(item, onto, translation);
    } else {
        services_.setStatus("Drop a USD scene, model, USDZ package, or audio asset onto the hierarchy");
    }
}

// The overload for callers that hold only a path. It repeats the lookup and the kind check, which
// the overload taking an item leaves to its caller.
void SceneAssetDrops::referenceUsdAsset(const std::string& path, const std::string& onto,
                                        const Translation& translation) {
    const EditorClientDocumentSnapshot& snapshot = services_.snapshot();
    const auto found = snapshot.projectAssetsByPath.find(path);
    if (found == snapshot.projectAssetsByPath.end() || !isUsdScene(found->second)) {
        services_.setStatus("Drop a USD scene or USDZ package to create a reference");
        return;
    }
    referenceUsdAsset(found->second, onto, translation);
}

void SceneAssetDrops::referenceUsdAsset(const ProjectAssetItem& item, const std::string& onto,
                                        const Translation& translation, const std::string& acceptedStatus) {
    const std::string parent = parentFor(onto);
    PrimAtomicOperation prim;
    prim.kind = PrimOperationKind::reference;
    prim.parentPath = parent;
    // The name is made unique under the resolved parent, so the parent has to be known first; an
    // empty `onto` has already become "/World".
    prim.primName = uniqueName(primNameBase(item), parent);
    prim.primitiveKind = "reference";
    prim.referenceURI = authoredReferenceURI(item, services_.configuration());
    prim.initialTranslation = translation;
    prim.acceptedStatus = acceptedStatus;
    services_.queue(prim);
    services_.submitNextOperation();
}

void SceneAssetDrops::instantiateModelAsset(const ProjectAssetItem& item, const std::string& onto,
                                            const std::string& storeURI, const Translation& translation,
                                            const std::string& acceptedStatus) {
    const EditorConfiguration& configuration = services_.configuration();
    const bool fbx = endsWithLowercase(item.path, ".fbx");
    const bool hosted = isHostedProject(configuration);
    // Only a local project needs the plugin for FBX. Returning here, before the first queue call,
    // keeps a registration without its prim from being left in the queue.
    if (fbx && !hosted && !usdFbxAvailable()) {
        services_.setStatus(
            "usdFBX plugin unavailable. Build it with tools/bootstrap_usdfbx.sh before adding FBX payloads.");
        return;
    }
    const std::string parent = parentFor(onto);
    const std::string base = primNameBase(item);
    const std::string reference = authoredReferenceURI(item, configuration);
    // The asset is registered under the plain base name, and the prim's `assetName` below repeats
    // it. Only `primName` is made unique, so the two may differ and must not be swapped.
    services_.queue(AssetAtomicOperation{AssetOperationKind::replace, base, "mesh", reference, storeURI});
    // The stage store has no FBX layer format to load as a payload: a local
    // FBX model is added as a mesh prim of its registered asset, as on the
    // project server.
    const bool meshPrim = hosted || fbx;
    PrimAtomicOperation prim;
    // A local FBX gives an added "mesh" prim with an empty payload URI, tied to the model by
    // `assetName`. A local model in another format gives a "payload" prim that carries the
    // reference itself.
    prim.kind = meshPrim ? PrimOperationKind::add : PrimOperationKind::payload;
    prim.parentPath = parent;
    prim.primName = uniqueName(base, parent);
    prim.primitiveKind = meshPrim ? "mesh" : "payload";
    prim.payloadURI = meshPrim ? std::string() : reference;
    prim.assetName = base;
    prim.initialTranslation = translation;
    prim.acceptedStatus = acceptedStatus;
    services_.queue(prim);
    services_.submitNextOperation();
}

void SceneAssetDrops::audioSourceAsset(const ProjectAssetItem& item, const std::string& onto,
                                       const Translation& translation, const std::string& acceptedStatus) {
    // The extension decides, not the kind: an audio item in another format gets through the
    // caller's kind check and is refused here with nothing queued.
    if (!endsWithLowercase(item.path, ".wav")) {
        services_.setStatus("Runtime audio playback currently supports WAV files");
        return;
    }
    const std::string parent = parentFor(onto);
    const std::string base = primNameBase(item);
    // The last field is the Store URI, left empty because this method receives none. The base name
    // links this registration to the prim's `assetName`.
    services_.queue(AssetAtomicOperation{AssetOperationKind::replace, base, "sound",
                                         authoredReferenceURI(item, services_.configuration()), ""});
    PrimAtomicOperation prim;
    prim.kind = PrimOperationKind::add;
    prim.parentPath = parent;
    prim.primName = uniqueName(base, parent);
    prim.primitiveKind = "audioSource";
    prim.assetName = base;
    prim.initialTranslation = translation;
    prim.acceptedStatus = acceptedStatus;
    services_.queue(prim);
    services_.submitNextOperation();
}

void SceneAssetDrops::handleSceneAssetDropPayload(const std::string& payload, const std::string& onto,
                                                  StoreDropBehavior behavior, const Translation& translation,
                                                  bool allowPrimReparent) {
    const std::string_view text = trimmedWhitespace(payload);
    const std::vector<std::string> prims = tovelPrimPaths(std::string(text));
    // Prim paths are tried before the prefixes. If reparenting is not allowed the payload is
    // dropped silently, without a status.
    if (!prims.empty()) {
        if (allowPrimReparent) services_.reparentPrims(prims, onto);
        return;
    }
    if (auto path = afterPrefix(text, "tovel-asset:")) return dropProjectAsset(*path, onto, translation);
    if (auto path = afterPrefix(text, "tovel-project-asset:")) return dropProjectAsset(*path, onto, translation);
    if (auto path = afterPrefix(text, "tovel-material:")) return services_.applyMaterialAsset(*path, onto);
    if (auto uri = afterPrefix(text, "tovel-store:")) {
        // Either callback may be unset. The route then falls out of the chain to the refusal at
        // the end, which is why the call returns only when `act` holds a target.
        const auto& act = behavior == StoreDropBehavior::buy ? services_.dropStoreItem : services_.previewStoreItem;
        if (act) return act(*uri, onto, translation);
    } else if (afterPrefix(text, "tovel-layer:") || afterPrefix(text, "tovel-component:")) {
        return;
    } else {
        const std::string path(text);
        const EditorClientDocumentSnapshot& snapshot = services_.snapshot();
        // A bare text must match a known path exactly. "Missing.usda" is therefore an unsupported
        // payload, while "tovel-asset:Missing.usda" is reported as an unknown project asset.
        if (snapshot.projectAssetsByPath.count(path) != 0 || snapshot.materialAssetsByPath.count(path) != 0) {
            return dropProjectAsset(path, onto, translation);
        }
    }
    services_.setStatus("Unsupported drop payload");
}

}  // namespace tovel::editor
