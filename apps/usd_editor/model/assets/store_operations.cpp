/*
 * Turns Store gestures into queued edits on the model. Entry points that take a URI look it up in
 * the document snapshot's catalog; buying a mesh first copies its source file into the project and
 * then registers the copy as a stage asset. A preview prim carries the item's URI in its MeshAsset
 * component, and buying it, directly or through the cart, swaps that value for a path under
 * "/World/TovelAssets/". Methods queue all operations of a gesture in dependency order, set the
 * status and then submit once; enqueueStoreItemPurchase alone leaves the submit to its caller.
 */
#include "apps/usd_editor/model/assets/store_operations.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/asset_references.hpp"
#include "apps/usd_editor/model/write/new_project_files.hpp"
#include "apps/usd_editor/model/write/script_templates.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

// Ends in a slash so that a prim name can be appended as it is: "Chair" gives
// "/World/TovelAssets/Chair".
constexpr char kTovelAssets[] = "/World/TovelAssets/";
constexpr char kStoreURIPrefix[] = "tovel-store://";

// Lets paths written with either separator compare equal in storeLinkedStageAsset. Only separators
// change; "." and ".." segments stay.
std::string forwardSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// substr cuts the count to the text's length, so a text shorter than the prefix compares unequal
// instead of throwing.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The size test must come first: with a shorter text the unsigned subtraction would wrap and
// substr would throw.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The asset is named by primNameBase, and callers that point a component at the registered mesh
// append the same primNameBase to kTovelAssets. Change the naming in one place only and those
// components would refer to a path nobody registered.
AssetAtomicOperation meshRegistration(const ProjectAssetItem& asset, const EditorConfiguration& configuration,
                                      const std::string& storeURI) {
    return AssetAtomicOperation{AssetOperationKind::replace, primNameBase(asset), "mesh",
                                authoredReferenceURI(asset, configuration), storeURI};
}

}  // namespace

bool writesStoreMeshPointerFile(const AssetAtomicOperation& operation) {
    // The applier's own reading of the operation: no kind is a mesh, and
    // only these two spellings are; the source is taken as it stands.
    const std::string& kind = operation.assetKind;
    return operation.kind == AssetOperationKind::replace && (kind.empty() || kind == "mesh" || kind == "Mesh") &&
           startsWith(operation.sourceURI, kStoreURIPrefix);
}

// Hands back a copy, so callers can keep the item while they queue edits and refresh the project.
// A document without a snapshot and a URI the catalog lacks both give none, and callers can't tell
// them apart.
std::optional<StoreCatalogItem> StoreOperations::catalogItem(const std::string& uri) const {
    const auto& snapshot = model_.clientDocument().snapshot();
    if (!snapshot) return std::nullopt;
    const auto found = snapshot->storeItemsByURI.find(uri);
    if (found == snapshot->storeItemsByURI.end()) return std::nullopt;
    return found->second;
}

std::optional<std::filesystem::path> StoreOperations::storeSourceFile(const std::string& source) const {
    // The normalisation folds ".." by text alone, without looking at the disk; the check on the
    // real location follows below.
    const std::filesystem::path file =
        std::filesystem::path(model_.configuration().resolvedHelperPath(trimmedWhitespace(source))).lexically_normal();
    // Links resolved, the file must stay under the workspace root: a
    // catalog entry cannot reach outside it.
    return resolvedRegularFileUnder(model_.configuration().workspaceRoot, file);
}

// Keeps only the last path component, for status lines: "models/chair.usd" is reported as
// "chair.usd".
std::string StoreOperations::storeSourceName(const std::string& source) {
    return std::filesystem::path(std::string(trimmedWhitespace(source))).filename().string();
}

std::string StoreOperations::uniqueTovelAssetName(const std::string& base) const {
    // The qualifier is needed: unqualified, the name would find this one-argument member and not
    // the free function.
    return editor::uniqueTovelAssetName(base, model_.stage().assets, {});
}

// The item's kind picks the route: materials go to the hook with the drop target, all other kinds
// go on to buyStoreCatalogItem, which sorts out scripts and meshes.
void StoreOperations::dropStoreItem(const std::string& uri, const std::string& onto, const Translation& translation) {
    if (model_.workspaceHistoryPreview()) return model_.setStatus(kHistoryPreviewReadOnly);
    const std::optional<StoreCatalogItem> item = catalogItem(uri);
    if (!item) return model_.setStatus("Unknown Store asset");
    if (path_text::asciiLowercased(item->kind) == "material") {
        if (materials_.applyStoreMaterial) materials_.applyStoreMaterial(*item, onto, true);
        return;
    }
    // Passing the string fills the optional, so even an empty path counts as a target and takes
    // the instantiating branch.
    buyStoreCatalogItem(*item, onto, translation);
}

// With a target, the instantiate hook receives the imported asset together with its URI, placement
// and status text, and no registration is queued here. Without one, the mesh is only registered
// and no prim is placed. Scripts use neither the target nor the translation.
void StoreOperations::buyStoreCatalogItem(const StoreCatalogItem& item, const std::optional<std::string>& onto,
                                          const Translation& translation) {
    if (path_text::asciiLowercased(item.kind) == "script") return addStoreScriptToProject(item);
    const std::optional<ProjectAssetItem> imported = importPurchasedStoreMesh(item);
    if (!imported) return;
    if (onto) {
        const std::string added = "Added " + item.name;
        // Set before the hook runs, so that a status the hook sets itself is the one that remains.
        model_.setStatus(added);
        const auto& instantiate = model_.projectAssetWrites().hooks().instantiateModelAsset;
        // A drop's placement puts it where it was dropped; otherwise at the parent's origin.
        if (instantiate) instantiate(*imported, *onto, item.uri, translation, added);
        return;
    }
    model_.queue(meshRegistration(*imported, model_.configuration(), item.uri));
    model_.setStatus("Added " + item.name);
    model_.submitNextOperation();
}

// The example id serves as both arguments of the hosted creation. A hosted project goes straight
// there; a local one first looks for a template with that id and falls back to the same call when
// none matches.
void StoreOperations::addStoreScriptToProject(const StoreCatalogItem& item) {
    const std::string id = storeScriptExampleID(item);
    if (isHostedProject(model_.configuration())) {
        model_.createHostedProjectScript(id, id);
    } else {
        const auto& templates = scriptExampleTemplates();
        const auto match = std::find_if(templates.begin(), templates.end(),
                                        [&](const ScriptExampleTemplate& example) { return example.id == id; });
        if (match != templates.end()) {
            model_.newExampleScript(*match);
        } else {
            model_.createHostedProjectScript(id, id);
        }
    }
    model_.setStatus("Added " + item.name);
}

// Copies the source into the project and describes the copy, but queues nothing: the caller has to
// register the result. Each failure sets its own status before returning none, so callers just
// stop. All the checks come before the copy, which means a refused item leaves no file behind.
std::optional<ProjectAssetItem> StoreOperations::importPurchasedStoreMesh(const StoreCatalogItem& item) {
    if (path_text::asciiLowercased(item.kind) != "mesh") {
        model_.setStatus("Only Store mesh assets can be added to the scene right now");
        return std::nullopt;
    }
    // A source of nothing but whitespace counts as no source, as in enqueueStoreItemPurchase and
    // updateStoreLinkedAsset.
    if (!item.source || trimmedWhitespace(*item.source).empty()) {
        model_.setStatus(item.name + " is a preview-only Store item");
        return std::nullopt;
    }
    const EditorConfiguration& configuration = model_.configuration();
    if (configuration.projectPath.empty()) {
        model_.setStatus("Open or create a Vorn project before adding Store assets");
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> resolved = storeSourceFile(*item.source);
    if (!resolved) {
        model_.setStatus("Store source missing: " + storeSourceName(*item.source));
        return std::nullopt;
    }
    const std::filesystem::path& source = *resolved;
    // The extension is lowercased first, so "Chair.FBX" needs the plugin as well.
    if (path_text::asciiLowercased(source.extension().string()) == ".fbx" && !usdFbxAvailable()) {
        model_.setStatus(
            "usdFBX plugin unavailable. Build it with tools/bootstrap_usdfbx.sh before adding FBX Store assets.");
        return std::nullopt;
    }
    const std::filesystem::path project =
        std::filesystem::path(configuration.resolvedHelperPath(configuration.projectPath)).lexically_normal();
    std::filesystem::path copy;
    try {
        // The record below is built from the path returned here, not from the requested stem. A
        // throw becomes a status line, so callers need no handler of their own.
        copy = copyNewFile(source, project / "Assets" / "Models", importedAssetStem(source),
                           importedAssetExtension(source));
    } catch (const std::exception& failure) {
        model_.setStatus(std::string("Store import failed: ") + failure.what());
        return std::nullopt;
    }
    // Comes after the copy so that the refresh can find the new file. The asset record is then
    // filled in by hand rather than looked up in the refreshed data.
    model_.refreshProjectData(false);
    ProjectAssetItem asset;
    // With the project at "/w/P" and the copy at "/w/P/Assets/Models/Chair.usd", the path becomes
    // "Assets/Models/Chair.usd", the name "Chair.usd" and the folder "Assets/Models".
    asset.path = relativePath(project.string(), copy.string());
    asset.name = copy.filename().string();
    const std::string folder = std::filesystem::path(asset.path).parent_path().string();
    asset.folder = folder == "." ? std::string() : folder;
    asset.kind = "Mesh";
    return asset;
}

std::optional<StoreScenePreview> StoreOperations::previewStoreItem(const std::string& uri, const std::string& onto,
                                                                   const Translation& translation) {
    if (model_.workspaceHistoryPreview()) {
        model_.setStatus(kHistoryPreviewReadOnly);
        return std::nullopt;
    }
    const std::optional<StoreCatalogItem> item = catalogItem(uri);
    if (!item) {
        model_.setStatus("Unknown Store asset");
        return std::nullopt;
    }
    const std::string kind = path_text::asciiLowercased(item->kind);
    if (kind == "material") {
        if (materials_.applyStoreMaterialToSelection) materials_.applyStoreMaterialToSelection(*item);
        return std::nullopt;
    }
    if (kind != "mesh") {
        model_.setStatus("Only Store mesh and material assets can be previewed in the scene right now");
        return std::nullopt;
    }
    const std::string parent = onto.empty() ? std::string("/World") : onto;
    std::set<std::string> reserved;
    const std::string name = model_.uniquePrimName("Preview_" + item->name, parent, reserved);
    // The root already ends in a slash: "/" and "Preview_Chair" give "/Preview_Chair", where plain
    // joining would give two slashes.
    const std::string path = parent == "/" ? "/" + name : parent + "/" + name;
    PrimAtomicOperation add;
    add.kind = PrimOperationKind::add;
    add.parentPath = parent;
    add.primName = name;
    add.primitiveKind = "cube";
    add.initialTranslation = translation;
    // The order counts: the prim has to exist before components are added at its path, and
    // MeshAsset before its properties are set.
    model_.queue(add);
    model_.queue(ComponentAtomicOperation{ComponentOperationKind::add, path, "MeshAsset", "", ""});
    // This exact value is what replaceStoreUsage searches for when the item is bought through the
    // cart.
    model_.queue(ComponentAtomicOperation{ComponentOperationKind::set, path, "MeshAsset", "asset", item->uri});
    model_.queue(ComponentAtomicOperation{ComponentOperationKind::set, path, "MeshAsset", "proxyDimensions", "1,1,1"});
    model_.queue(ComponentAtomicOperation{ComponentOperationKind::remove, path, "RenderShape", "", ""});
    model_.setStatus("Previewing " + item->name);
    model_.submitNextOperation();
    return StoreScenePreview{*item, path};
}

// The prim keeps its place and path; only its asset property changes. When the import fails the
// preview stays as it was and can still be bought or cancelled. The registration is queued ahead
// of the property, so the asset is there when the component refers to it.
void StoreOperations::buyStorePreview(const StoreScenePreview& preview) {
    const std::optional<ProjectAssetItem> imported = importPurchasedStoreMesh(preview.item);
    if (!imported) return;
    model_.queue(meshRegistration(*imported, model_.configuration(), ""));
    model_.queue(ComponentAtomicOperation{ComponentOperationKind::set, preview.primPath, "MeshAsset", "asset",
                                          kTovelAssets + primNameBase(*imported)});
    model_.setStatus("Added " + preview.item.name);
    model_.submitNextOperation();
}

// Removing the prim is enough, since previewing put no file into the project.
void StoreOperations::cancelStorePreview(const StoreScenePreview& preview) {
    PrimAtomicOperation remove;
    remove.kind = PrimOperationKind::delete_;
    remove.parentPath = "/World";
    remove.primitiveKind = "delete";
    remove.sourcePath = preview.primPath;
    model_.queue(remove);
    model_.setStatus("Removed " + preview.item.name + " preview");
    model_.submitNextOperation();
}

// Items are queued one by one and submitted together. A failed import isn't counted: three items
// with one missing source read "Adding 2 Store previews". If none is queued, the status set by the
// last failure stays.
void StoreOperations::buyStoreCartItems(const std::vector<CartItem>& items) {
    int queued = 0;
    for (const CartItem& item : items) queued += enqueueStoreItemPurchase(item) ? 1 : 0;
    if (queued == 0) return;
    model_.setStatus(queued == 1 ? std::string("Adding Store preview")
                                 : "Adding " + std::to_string(queued) + " Store previews");
    model_.submitNextOperation();
}

// Returns false only when a mesh with a source can't be imported; true means edits are queued and
// the caller must submit them.
bool StoreOperations::enqueueStoreItemPurchase(const CartItem& item) {
    const std::optional<StoreCatalogItem> stored = catalogItem(item.uri);
    if (stored && path_text::asciiLowercased(stored->kind) == "mesh" && stored->source && !trimmedWhitespace(*stored->source).empty()) {
        const std::optional<ProjectAssetItem> imported = importPurchasedStoreMesh(*stored);
        if (!imported) return false;
        model_.queue(meshRegistration(*imported, model_.configuration(), ""));
        replaceStoreUsage(item.uri, kTovelAssets + primNameBase(*imported));
        return true;
    }
    // Reached by unknown URIs, other kinds and meshes without a source. No file is copied; the URI
    // itself becomes the asset's source, which for a mesh is the case writesStoreMeshPointerFile
    // recognises.
    const std::string name = uniqueTovelAssetName(item.name);
    model_.queue(AssetAtomicOperation{AssetOperationKind::replace, name, item.kind, item.uri, item.uri});
    replaceStoreUsage(item.uri, kTovelAssets + name);
    return true;
}

// Repoints each stage property whose whole value equals the URI, whatever its component type or
// name, so several previews of one item change together. A value that merely contains the URI is
// left alone.
void StoreOperations::replaceStoreUsage(const std::string& uri, const std::string& replacement) {
    ComponentDrafts drafts = model_.drafts();
    for (const UsdPrimDetail& prim : model_.stage().prims) {
        // Edits and drafts are keyed by the entity, with the prim's own path used when it has
        // none.
        const std::string& entity = prim.entityPath.empty() ? prim.path : prim.entityPath;
        if (entity.empty()) continue;
        for (const UsdComponent& component : prim.components) {
            for (const ComponentProperty& property : component.properties) {
                if (property.value != uri) continue;
                model_.queue(ComponentAtomicOperation{ComponentOperationKind::set, entity, component.type,
                                                      property.name, replacement});
                drafts[entity][component.type][property.name] = replacement;
            }
        }
    }
    // The inspector shows the new values before the stage catches up.
    model_.draftsStore().setDrafts(std::move(drafts));
}

// Returns the first stage asset that has a Store URI and whose source matches one of the spellings
// a project file can have. Assets without such a URI are skipped even if their source matches.
std::optional<UsdAsset> StoreOperations::storeLinkedStageAsset(const ProjectAssetItem& asset) const {
    const std::string normalised = forwardSlashes(asset.path);
    const EditorConfiguration& configuration = model_.configuration();
    std::string first;
    std::string second;
    // In a hosted project a relative path is expected one level up, as
    // "../Assets/Models/Chair.usd". The second spelling then stays empty, and the comparison below
    // skips it.
    if (isHostedProject(configuration) && !startsWith(normalised, "/")) {
        first = "../" + normalised;
    } else {
        first = forwardSlashes(authoredReferenceURI(asset, configuration));
        second = forwardSlashes(assetAbsolutePath(asset, configuration));
    }
    for (const UsdAsset& stageAsset : model_.stage().assets) {
        if (!startsWith(stageAsset.storeURI, kStoreURIPrefix)) continue;
        const std::string source = forwardSlashes(stageAsset.source);
        // The added slash keeps the suffix match on whole segments: "/w/P/Assets/Chair.usd"
        // matches "Assets/Chair.usd", but "/w/P/OldAssets/Chair.usd" doesn't.
        if (source == first || source == normalised || (!second.empty() && source == second) ||
            (!normalised.empty() && endsWith(source, "/" + normalised))) {
            return stageAsset;
        }
    }
    return std::nullopt;
}

void StoreOperations::updateStoreLinkedAsset(const ProjectAssetItem& asset) {
    const std::optional<UsdAsset> link = storeLinkedStageAsset(asset);
    const std::optional<StoreCatalogItem> item = link ? catalogItem(link->storeURI) : std::nullopt;
    // Covers both an asset without a link and a link whose URI is no longer in the catalog.
    if (!item) return model_.setStatus("Asset is not linked to a Store item");
    if (!item->source || trimmedWhitespace(*item->source).empty()) {
        return model_.setStatus(item->name + " has no downloadable Store source");
    }
    const std::optional<std::filesystem::path> source = storeSourceFile(*item->source);
    if (!source) return model_.setStatus("Store source missing: " + storeSourceName(*item->source));
    // The asset's file is confined like every local target: a catalog path
    // that leaves the project is "File not found", never written.
    const std::optional<std::filesystem::path> target = model_.projectAssetOperations().confinedAssetFile(asset);
    if (!target) return;
    std::error_code same;
    // When both paths are already the same file there is nothing to copy. This overload returns
    // false on an error, so a failed comparison goes on to the replacement, which reports its own
    // failure.
    if (!std::filesystem::equivalent(*source, *target, same)) {
        if (const std::error_code error = replaceFileBeside(*source, *target)) {
            return model_.setStatus("Store update failed: " + error.message());
        }
    }
    // Queued even when no bytes were copied, and with the item's URI again so that the asset stays
    // linked.
    model_.queue(meshRegistration(asset, model_.configuration(), item->uri));
    model_.setStatus("Updated " + asset.name + " from " + item->name);
    model_.submitNextOperation();
}

// Resets only the link property on the stage asset; the project file and the asset's other
// properties are not touched.
void StoreOperations::breakStoreLink(const ProjectAssetItem& asset) {
    const std::optional<UsdAsset> link = storeLinkedStageAsset(asset);
    if (!link) return model_.setStatus("Asset is not linked to a Store item");
    model_.queue(UsdPropertyAtomicOperation{UsdPropertyOperationKind::reset, link->path, "tovel:storeUri", ""});
    model_.setStatus("Breaking Store link for " + asset.name);
    model_.submitNextOperation();
}

}  // namespace tovel::editor
