/*
 * Puts a material on one prim or on the selection by queueing edits to the binding component: an
 * add when the prim lacks it, then a set of the material value. Targets are checked first, and a
 * rejected one gets no edit. Project and stage materials are also written into the local stage,
 * drafts and previews before they are queued, while Store materials go straight to the queue.
 * Whether an add is needed has to be decided before the local write, because that write creates
 * the component. The selection variants queue per prim and submit once at the end.
 */
#include "apps/usd_editor/model/commands/material_binding.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {
namespace {

// A prim with any one of these badges is turned down as a material target; the match is exact and
// case-sensitive.
bool hasSupportBadge(const UsdPrimDetail& detail) {
    return std::any_of(detail.badges.begin(), detail.badges.end(), [](const std::string& badge) {
        return badge == "internal" || badge == "component" || badge == "asset";
    });
}

// Looks only at the component's type, so a disabled binding counts as present and no second add is
// queued for it.
bool hasBindingComponent(const UsdPrimDetail& detail) {
    return std::any_of(detail.components.begin(), detail.components.end(),
                       [](const UsdComponent& component) { return component.type == kMaterialBindingType; });
}

// A prim that belongs to an entity hands the binding to that entity: with path "/World/Chair/Seat"
// and entityPath "/World/Chair" the result is "/World/Chair". The reference points into `detail`,
// so callers that go on to change the stage copy the string first.
const std::string& bindingTarget(const UsdPrimDetail& detail) {
    return detail.entityPath.empty() ? detail.path : detail.entityPath;
}

// Queues the add (when the prim has no binding component) and the set.
// Answers whether the queue admitted either.
bool queueBinding(EditorModel& model, const std::string& target, const std::string& value, bool needsAdd) {
    bool admitted = false;
    if (needsAdd) {
        admitted |= model.queue(ComponentAtomicOperation{ComponentOperationKind::add, target, kMaterialBindingType, "", ""});
    }
    // `|=` makes the call even when `admitted` is already true; a short-circuiting `||` would drop
    // the set after an admitted add. The add goes first so that the component exists when the set
    // is applied.
    admitted |= model.queue(
        ComponentAtomicOperation{ComponentOperationKind::set, target, kMaterialBindingType, kMaterialBindingProperty, value});
    return admitted;
}

// Neither an empty path nor "/World" is ever part of an instance.
bool instanceBound(const EditorModel& model, const std::string& path) {
    if (path.empty() || path == "/World") return false;
    return model.isInstanceBoundEntityPath(path);
}

// Keeps the selection's order and drops Store previews and instance-bound paths. Support badges
// are not checked here, so callers test them per prim.
std::vector<std::string> selectionCandidates(const EditorModel& model) {
    std::vector<std::string> candidates;
    for (const std::string& path : model.sessionState().inspector().sceneSnapshot().entityPaths) {
        if (model.isStorePreviewPath(path) || instanceBound(model, path)) continue;
        candidates.push_back(path);
    }
    return candidates;
}

// Gives the text for the first instance-bound path in selection order, or nothing when no selected
// path is bound, which lets callers fall back to their own wording.
std::optional<std::string> firstInstanceRefusal(const EditorModel& model) {
    for (const std::string& path : model.sessionState().inspector().sceneSnapshot().entityPaths) {
        if (instanceBound(model, path)) return model.instanceProxyRefusalStatus(path);
    }
    return std::nullopt;
}

// The local half of a project material binding: stage, drafts, the
// pointer's resolving mark, the live value and the viewport preview.
void showBindingLocally(EditorModel& model, const std::string& target, const std::string& materialPath) {
    setLocalMaterialBinding(model, target, materialPath);
    model.beginResolvingAssetPointers({livePropertyPreviewKey(target, kMaterialBindingType, kMaterialBindingProperty)},
                                      false);
    LivePropertyPreviewStore& live = model.livePropertyPreviewStore();
    live.pendingValues[livePropertyPreviewKey(target, kMaterialBindingType, kMaterialBindingProperty)] = materialPath;
    live.publishPendingValues();
    model.publishViewportPropertyPreview({target}, kMaterialBindingType, kMaterialBindingProperty, materialPath, false);
}

std::string countedObjects(std::size_t count) { return std::to_string(count) + " objects"; }

}  // namespace

namespace {

// A Store material previewed on one prim: refused with a status for a
// non-material item, an instance proxy, a support prim or a Store preview;
// else its binding is queued. Answers whether the queue admitted an edit.
bool queueStoreMaterial(EditorModel& model, const StoreCatalogItem& item, const std::string& targetPath) {
    // Case does not matter here: a kind of "Material" passes just as "material" does.
    if (path_text::asciiLowercased(item.kind) != "material") {
        model.setStatus("Only Store material assets can be applied as materials");
        return false;
    }
    // Tested before the general check below so that an instance proxy gets its own explanation
    // rather than the generic prompt.
    if (model.isInstanceProxyPath(targetPath)) {
        model.setStatus(model.instanceProxyRefusalStatus(targetPath));
        return false;
    }
    const UsdPrimDetail* detail = model.prim(targetPath);
    if (!detail || hasSupportBadge(*detail) || model.isStorePreviewPath(targetPath)) {
        model.setStatus("Select an editable object to preview " + item.name);
        return false;
    }
    if (!queueBinding(model, targetPath, item.uri, !hasBindingComponent(*detail))) return false;
    model.setStatus("Previewing " + item.name);
    return true;
}

}  // namespace

void applyStoreMaterial(EditorModel& model, const StoreCatalogItem& item, const std::string& targetPath, bool submit) {
    queueStoreMaterial(model, item, targetPath);
    if (submit) model.submitNextOperation();
}

void applyStoreMaterialToSelection(EditorModel& model, const StoreCatalogItem& item) {
    const std::vector<std::string> candidates = selectionCandidates(model);
    if (candidates.empty()) {
        // No candidates means the selection is empty or holds only Store previews and
        // instance-bound paths. A preview takes precedence: with one preview and one instance
        // selected, the Store text is shown.
        const auto& selected = model.sessionState().inspector().sceneSnapshot().entityPaths;
        if (std::any_of(selected.begin(), selected.end(),
                        [&](const std::string& path) { return model.isStorePreviewPath(path); })) {
            model.setStatus("Add the Store preview to edit it");
        } else if (const auto refusal = firstInstanceRefusal(model)) {
            model.setStatus(*refusal);
        } else {
            model.setStatus("Select an object to preview " + item.name);
        }
        return;
    }
    bool admitted = false;
    for (const std::string& path : candidates) admitted |= queueStoreMaterial(model, item, path);
    // The summary replaces the single calls' texts; with nothing admitted
    // the last refusal stays.
    if (admitted) {
        model.setStatus(candidates.size() == 1 ? "Previewing " + item.name
                                               : "Previewing " + item.name + " on " + countedObjects(candidates.size()));
    }
    model.submitNextOperation();
}

void applyMaterialAsset(EditorModel& model, const std::string& materialPath, const std::string& targetPath) {
    if (model.workspaceHistoryPreview()) {
        model.setStatus(kHistoryPreviewReadOnly);
        return;
    }
    const auto& snapshot = model.clientDocument().snapshot();
    const UsdAsset* stageMaterial = nullptr;
    const ProjectAssetItem* projectMaterial = nullptr;
    // Without a snapshot both pointers stay null and the path is reported as unknown.
    if (snapshot) {
        for (const UsdAsset& asset : snapshot->materialAssets) {
            if (asset.path == materialPath) {
                stageMaterial = &asset;
                break;
            }
        }
        for (const ProjectAssetItem& asset : snapshot->projectAssets) {
            // A project asset matches only with a descriptor that names a concrete material;
            // `descriptor` is tested before it is read, and abstract ones are passed over.
            if (asset.assetPath == materialPath && asset.descriptor && asset.descriptor->assetType == "material" &&
                !asset.descriptor->abstract) {
                projectMaterial = &asset;
                break;
            }
        }
    }
    if (!stageMaterial && !projectMaterial) {
        model.setStatus("Unknown material asset");
        return;
    }
    const std::string name = stageMaterial ? stageMaterial->name : projectMaterial->name;
    if (model.isInstanceProxyPath(targetPath)) {
        model.setStatus(model.instanceProxyRefusalStatus(targetPath));
        return;
    }
    const UsdPrimDetail* detail = model.prim(targetPath);
    if (!detail || hasSupportBadge(*detail) || model.isStorePreviewPath(targetPath)) {
        model.setStatus("Drop " + name + " onto an editable object");
        return;
    }
    // Both values are taken before the local write. That write replaces the stage `detail` was
    // read from, and it also adds the component: for a prim without a binding, asking afterwards
    // would find one and the add would never be queued.
    const std::string target = bindingTarget(*detail);
    const bool needsAdd = !hasBindingComponent(*detail);
    model.select(target, false);
    showBindingLocally(model, target, materialPath);
    if (queueBinding(model, target, materialPath, needsAdd)) model.setStatus("Applied " + name);
    model.submitNextOperation();
}

void applyMaterialAssetToSelection(EditorModel& model, const UsdAsset& asset) {
    const std::vector<std::string> candidates = selectionCandidates(model);
    if (candidates.empty()) {
        const auto refusal = firstInstanceRefusal(model);
        model.setStatus(refusal ? *refusal : "Select an object to apply " + asset.name);
        return;
    }
    bool admitted = false;
    for (const std::string& path : candidates) {
        const UsdPrimDetail* detail = model.prim(path);
        // Prims without a detail record or with a support badge are passed over silently; the rest
        // of the selection still gets the material.
        if (!detail || hasSupportBadge(*detail)) continue;
        const std::string target = bindingTarget(*detail);
        const bool needsAdd = !hasBindingComponent(*detail);
        showBindingLocally(model, target, asset.path);
        admitted |= queueBinding(model, target, asset.path, needsAdd);
    }
    if (admitted) {
        model.setStatus(candidates.size() == 1 ? "Applied " + asset.name
                                               : "Applied " + asset.name + " to " + countedObjects(candidates.size()));
    }
    model.submitNextOperation();
}

void setLocalMaterialBinding(EditorModel& model, const std::string& entityPath, const std::string& materialPath) {
    // Works on a copy; the model sees nothing until the copy is handed back after the loop, so all
    // matching prims change in one step.
    StageInspection stage = model.stage();
    for (std::size_t i = 0; i < stage.prims.size(); ++i) {
        if (stage.prims[i].path != entityPath && stage.prims[i].entityPath != entityPath) continue;
        UsdPrimDetail& prim = stage.prims.edit(i);
        const auto component = std::find_if(prim.components.begin(), prim.components.end(),
                                            [](const UsdComponent& each) { return each.type == kMaterialBindingType; });
        ComponentProperty property;
        property.name = kMaterialBindingProperty;
        property.kind = "asset:material";
        property.value = materialPath;
        property.overridden = true;
        if (component == prim.components.end()) {
            UsdComponent binding;
            binding.type = kMaterialBindingType;
            binding.label = kMaterialBindingType;
            binding.enabled = true;
            binding.properties.push_back(std::move(property));
            prim.components.push_back(std::move(binding));
            // The property has been moved into the new component and the append may have
            // invalidated `component`, so this branch must not reach the code below.
            continue;
        }
        component->enabled = true;
        const auto existing =
            std::find_if(component->properties.begin(), component->properties.end(),
                         [](const ComponentProperty& each) { return each.name == kMaterialBindingProperty; });
        if (existing == component->properties.end()) {
            component->properties.push_back(std::move(property));
        } else {
            // The existing property keeps its kind and its place in the list; only the value and
            // the override mark change.
            existing->value = materialPath;
            existing->overridden = true;
        }
    }
    model.setStage(std::move(stage));
    model.updateDraftSnapshot({entityPath}, kMaterialBindingType, kMaterialBindingProperty, materialPath);
}

}  // namespace tovel::editor
