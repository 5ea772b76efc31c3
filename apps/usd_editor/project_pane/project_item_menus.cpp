/*
 * Computes the context menus of project assets, Store items and materials, plus the caption, help
 * and action of a Store button, without touching a widget. Each menu builder appends entries in
 * display order and stores in them closures that own copies of the callbacks and items they act
 * on, so an entry can run after the builder's arguments are gone. Which entries appear and which
 * are enabled is decided while the list is built. Store items are sorted into "apply" and "add" by
 * a single test that the button, its action and the menu share.
 */
#include "apps/usd_editor/project_pane/project_item_menus.hpp"

#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/project_pane/project_browser_rules.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {

namespace {

// An entry whose action is missing cannot be chosen.
template <class F, class... Args>
ProjectMenuEntry entry(std::string title, ProjectMenuEntry::Role role, bool enabled, const F& action, Args... args) {
    // An empty callback leaves `made.action` empty as well as clearing `enabled`: a closure around
    // it would throw std::bad_function_call when run.
    ProjectMenuEntry made{std::move(title), role, enabled && static_cast<bool>(action), {}, {}};
    // The callback and its arguments are captured by copy. `Args` are deduced by value, so even an
    // item passed as a const reference is copied into the entry and can't dangle while the menu is
    // open.
    if (action) made.action = [action, args...] { action(args...); };
    return made;
}

// Both callbacks and both strings are copied into the closure. Each callback is checked when the
// entry runs, so one may be installed without the other, and the text is copied before the status
// line reports it.
std::function<void()> copyAction(const std::function<void(const std::string&)>& copy,
                                 const std::function<void(std::string)>& setStatus, std::string text,
                                 std::string status) {
    return [copy, setStatus, text = std::move(text), status = std::move(status)] {
        if (copy) copy(text);
        if (setStatus) setStatus(status);
    };
}

}  // namespace

// The whole word has to match: "Material" counts, "materials" does not.
bool storeItemIsMaterial(const StoreCatalogItem& item) { return path_text::asciiLowercased(item.kind) == "material"; }

// A material's button is enabled whatever the scene selection holds, and storeItemCanAdd is not
// asked about it. For other items that test decides both the enabled state and which help texts
// are used.
StoreItemButton storeItemButton(const StoreCatalogItem& item) {
    StoreItemButton button;
    if (storeItemIsMaterial(item)) {
        button.caption = "Use";
        button.symbol = "paintbrush.fill";
        button.help = "Preview on selected object";
        button.hoverHelp = "Drag " + item.name + " onto an object to preview it";
        button.enabled = true;
        return button;
    }
    button.caption = "Add";
    button.symbol = "plus";
    button.enabled = storeItemCanAdd(item);
    if (button.enabled) {
        button.help = "Add to project";
        button.hoverHelp = "Drag " + item.name + " onto the hierarchy to add it";
    } else {
        // An item that cannot be added gets no hint about dragging; its own description becomes
        // the hover text.
        button.help = "Preview-only Store item";
        button.hoverHelp = item.description;
    }
    return button;
}

// Does nothing when the chosen callback is empty. storeItemCanAdd is not consulted here, so an
// item that cannot be added still reaches `buyStoreCatalogItem`.
void runStoreItemAction(const StoreCatalogItem& item, const StoreItemActions& actions) {
    const auto& act = storeItemIsMaterial(item) ? actions.applyStoreMaterialToSelection : actions.buyStoreCatalogItem;
    if (act) act(item);
}

std::vector<ProjectMenuEntry> storeItemContextMenu(const StoreCatalogItem& item, bool sceneSelectionHasEntities,
                                                   const StoreItemActions& actions) {
    using Role = ProjectMenuEntry::Role;
    std::vector<ProjectMenuEntry> entries;
    if (storeItemIsMaterial(item)) {
        // Needs selected entities, although the tile's button for the same material stays enabled
        // without them.
        entries.push_back(entry("Preview on Selection", Role::plain, sceneSelectionHasEntities,
                                actions.applyStoreMaterialToSelection, item));
    } else {
        entries.push_back(entry("Add to Project", Role::plain, storeItemCanAdd(item), actions.buyStoreCatalogItem, item));
    }
    entries.push_back({"Copy Store Link", Role::plain, true,
                       copyAction(actions.copyPlainText, actions.setStatus, item.uri, "Copied Store link"), {}});
    return entries;
}

// Edit, apply and copy act on the clicked material alone. Only the last group looks at
// `contextual`, and it uses different callbacks for one asset and for several.
std::vector<ProjectMenuEntry> materialAssetContextMenu(const UsdAsset& material,
                                                       const std::vector<ProjectAssetItem>& contextual,
                                                       bool sceneSelectionHasEntities,
                                                       const MaterialAssetActions& actions) {
    using Role = ProjectMenuEntry::Role;
    std::vector<ProjectMenuEntry> entries;
    entries.push_back(entry("Edit Material", Role::plain, true, actions.selectAsClick, material));
    entries.push_back(entry("Apply to Selection", Role::plain, sceneSelectionHasEntities,
                            actions.applyMaterialAssetToSelection, material));
    entries.push_back({"Copy Path", Role::plain, true,
                       copyAction(actions.copyPlainText, actions.setStatus, material.path, "Copied material path"), {}});
    entries.push_back(ProjectMenuEntry::divider());
    // An empty list and a list of one both mean the clicked material, deleted through
    // `removeMaterialAsset`. With three assets the group reads "Duplicate 3 Assets" and "Delete 3
    // Assets", and both entries carry the whole list.
    if (contextual.size() < 2) {
        entries.push_back(entry("Delete", Role::destructive, true, actions.removeMaterialAsset, material));
        return entries;
    }
    const std::string count = std::to_string(contextual.size());
    entries.push_back(
        entry("Duplicate " + count + " Assets", Role::plain, true, actions.duplicateProjectAssets, contextual));
    entries.push_back(entry("Delete " + count + " Assets", Role::destructive, true, actions.deleteProjectAssets, contextual));
    return entries;
}

namespace {

// True for a recognised type other than prefab and material. An unrecognised type arrives as an
// empty optional and gives false, so its menu uses the wording without a file.
bool fileSourced(std::optional<ProjectAssetClassType> type) {
    if (!type) return false;
    return *type != ProjectAssetClassType::prefab && *type != ProjectAssetClassType::material;
}

// Lists, in the order given, the candidates that share the asset's type.
ProjectMenuEntry setBaseMenu(const ProjectAssetItem& asset, const ProjectAssetDescriptorInfo& descriptor,
                             const std::vector<ProjectAssetItem>& candidates, const ProjectAssetActions& actions) {
    using Role = ProjectMenuEntry::Role;
    ProjectMenuEntry menu{"Set Base", Role::submenu, true, {}, {}};
    for (const ProjectAssetItem& candidate : candidates) {
        // The asset is recognised among the candidates by its descriptor's identifier, not by its
        // path, and a candidate without a descriptor is skipped.
        if (!candidate.descriptor || candidate.descriptor->assetType != descriptor.assetType ||
            candidate.descriptor->identifier == descriptor.identifier) {
            continue;
        }
        menu.children.push_back(entry(candidate.name, Role::plain, true, actions.setDescriptorBase, asset,
                                      std::optional<ProjectAssetItem>(candidate)));
    }
    // The placeholder goes in before "No Base" is considered. An asset that has a base but no
    // other candidate therefore shows the disabled line, a divider and then "No Base".
    if (menu.children.empty()) menu.children.push_back({"No compatible classes", Role::plain, false, {}, {}});
    if (!descriptor.baseIdentifier.empty()) {
        menu.children.push_back(ProjectMenuEntry::divider());
        // An empty optional is how `setDescriptorBase` is told to remove the base.
        menu.children.push_back(
            entry("No Base", Role::plain, true, actions.setDescriptorBase, asset, std::optional<ProjectAssetItem>()));
    }
    return menu;
}

// "Delete", or "Delete 3 Assets" for several.
std::string countedTitle(const std::string& verb, std::size_t count) {
    if (count < 2) return verb;
    return verb + " " + std::to_string(count) + " Assets";
}

}  // namespace

// Appends its groups in a fixed order: Store link, class and variants, opening and placing, path,
// then duplicate, replace and delete. The first two groups bring their own closing divider, so
// leaving one out leaves no stray divider behind.
std::vector<ProjectMenuEntry> projectAssetContextMenu(const ProjectAssetItem& asset,
                                                      const ProjectAssetMenuContext& context,
                                                      const ProjectAssetActions& actions) {
    using Role = ProjectMenuEntry::Role;
    std::vector<ProjectMenuEntry> entries;
    const std::optional<ProjectAssetPresentationRecord>& record = context.record;
    const std::optional<ProjectAssetDescriptorInfo>& descriptor = asset.descriptor;
    // Empty in two cases: the asset has no descriptor, or its raw type is not recognised.
    const std::optional<ProjectAssetClassType> type =
        descriptor ? projectAssetClassTypeFromRaw(descriptor->assetType) : std::nullopt;
    const bool sourced = descriptor && fileSourced(type);

    if (record && record->storeLinkedAsset) {
        // With the catalogue item at hand the menu can name it and offer an update. With only the
        // link, it can do no more than report the stored URI.
        if (record->storeItem) {
            const std::string status = asset.name + " came from " + record->storeItem->name;
            // These locals are captured by copy, because `actions` belongs to the caller and may
            // be gone when the entry is chosen.
            const auto showStore = actions.showStore;
            const auto setStatus = actions.setStatus;
            entries.push_back({"Show in Store", Role::plain, true,
                               [showStore, setStatus, status] {
                                   if (showStore) showStore();
                                   if (setStatus) setStatus(status);
                               },
                               {}});
            entries.push_back(entry("Update from Store", Role::plain, true, actions.updateStoreLinkedAsset, asset));
        } else {
            const std::string status = asset.name + " came from " + record->storeLinkedAsset->storeURI;
            entries.push_back(entry("Show Store Link", Role::plain, true, actions.setStatus, status));
        }
        entries.push_back(entry("Break Store Link", Role::plain, true, actions.breakStoreLink, asset));
        entries.push_back(ProjectMenuEntry::divider());
    }

    if (!descriptor) {
        // An asset without a descriptor gets this group only if a class type can be found for it;
        // otherwise both the entry and its divider are left out.
        if (projectAssetClassType(asset)) {
            entries.push_back(entry("Create Variant from This Asset", Role::plain, true, actions.createVariant, asset));
            entries.push_back(ProjectMenuEntry::divider());
        }
    } else {
        entries.push_back(entry(sourced ? "Create Variant from File\u2026" : "Create Variant", Role::plain, true,
                                actions.createVariant, asset));
        if (sourced) {
            entries.push_back(entry("Create Empty Variant", Role::plain, true, actions.createEmptyVariant, asset));
        }
        entries.push_back(entry("Create Abstract Subclass", Role::plain, true, actions.createAbstractSubclass, asset));
        // Title and argument both state the opposite of the present state: for an abstract class
        // the entry reads "Make Concrete" and passes false.
        entries.push_back(entry(descriptor->abstract ? "Make Concrete" : "Make Abstract", Role::plain, true,
                                actions.setDescriptorAbstract, asset, !descriptor->abstract));
        entries.push_back(setBaseMenu(asset, *descriptor, context.descriptorAssets, actions));
        entries.push_back(ProjectMenuEntry::divider());
    }

    // Tested apart from "Add to Scene" below, so a concrete USD prefab gets both entries.
    if (asset.kind == "USD" && projectAssetClassType(asset) == ProjectAssetClassType::prefab) {
        entries.push_back(entry("Open", Role::plain, true, actions.openUsdAsset, asset));
    }
    // An asset without a descriptor counts as concrete.
    const bool concrete = !descriptor || !descriptor->abstract;
    // A material class is applied and not placed. An abstract one takes this branch too, showing
    // the entry disabled.
    if (descriptor && descriptor->assetType == "material") {
        const bool enabled = !descriptor->abstract && context.sceneSelectionHasEntities && record &&
                             record->stageAsset.has_value();
        const auto lookup = actions.projectAssetRecord;
        const auto apply = actions.applyMaterialAssetToSelection;
        const std::string path = asset.path;
        ProjectMenuEntry applyEntry{"Apply to Selection", Role::plain, enabled && lookup && apply,
                                     [lookup, apply, path] {
                                         // The record may have changed while the menu was open, so
                                         // the path is looked up again; if it no longer has a
                                         // stage asset, nothing is applied.
                                         const std::optional<ProjectAssetPresentationRecord> now = lookup(path);
                                         if (now && now->stageAsset) apply(*now->stageAsset);
                                     },
                                     {}};
        // The closure calls both functions without checking them, so it is dropped when either is
        // empty.
        if (!lookup || !apply) applyEntry.action = {};
        entries.push_back(std::move(applyEntry));
    } else if (concrete && (asset.kind == "USD" || isModel(asset) || isUsdPackage(asset) || isAudio(asset))) {
        entries.push_back(entry("Add to Scene", Role::plain, true, actions.addToScene, asset));
    }

    entries.push_back({"Copy Path", Role::plain, true,
                       copyAction(actions.copyPlainText, actions.setStatus, asset.path, "Copied asset path"), {}});
    if (context.localMode) {
        entries.push_back(
            entry("Open in File Manager", Role::plain, true, actions.openProjectAssetInFileManager, asset));
    }
    entries.push_back(ProjectMenuEntry::divider());

    // Falling back to the clicked asset means duplicate and delete have at least one asset to work
    // on.
    const std::vector<ProjectAssetItem> contextual =
        context.contextual.empty() ? std::vector<ProjectAssetItem>{asset} : context.contextual;
    entries.push_back(entry(countedTitle("Duplicate", contextual.size()), Role::plain, true,
                            actions.duplicateProjectAssets, contextual));
    // Replacing takes the clicked asset only, however many are selected, so the title has no
    // count.
    entries.push_back(entry(sourced ? "Replace Content..." : "Replace...", Role::plain, true,
                            actions.replaceProjectAsset, asset));
    entries.push_back(entry(countedTitle("Delete", contextual.size()), Role::destructive, true,
                            actions.deleteProjectAssets, contextual));
    return entries;
}

}  // namespace tovel::editor
