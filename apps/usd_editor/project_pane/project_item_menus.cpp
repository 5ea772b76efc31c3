#include "apps/usd_editor/project_pane/project_item_menus.hpp"

#include "apps/usd_editor/project_pane/project_browser_rules.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {

namespace {

// An entry whose action is missing cannot be chosen.
template <class F, class... Args>
ProjectMenuEntry entry(std::string title, ProjectMenuEntry::Role role, bool enabled, const F& action, Args... args) {
    ProjectMenuEntry made{std::move(title), role, enabled && static_cast<bool>(action), {}};
    if (action) made.action = [action, args...] { action(args...); };
    return made;
}

std::function<void()> copyAction(const std::function<void(const std::string&)>& copy,
                                 const std::function<void(std::string)>& setStatus, std::string text,
                                 std::string status) {
    return [copy, setStatus, text = std::move(text), status = std::move(status)] {
        if (copy) copy(text);
        if (setStatus) setStatus(status);
    };
}

}  // namespace

bool storeItemIsMaterial(const StoreCatalogItem& item) { return path_text::asciiLowercased(item.kind) == "material"; }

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
        button.help = "Preview-only Store item";
        button.hoverHelp = item.description;
    }
    return button;
}

void runStoreItemAction(const StoreCatalogItem& item, const StoreItemActions& actions) {
    const auto& act = storeItemIsMaterial(item) ? actions.applyStoreMaterialToSelection : actions.buyStoreCatalogItem;
    if (act) act(item);
}

std::vector<ProjectMenuEntry> storeItemContextMenu(const StoreCatalogItem& item, bool sceneSelectionHasEntities,
                                                   const StoreItemActions& actions) {
    using Role = ProjectMenuEntry::Role;
    std::vector<ProjectMenuEntry> entries;
    if (storeItemIsMaterial(item)) {
        entries.push_back(entry("Preview on Selection", Role::plain, sceneSelectionHasEntities,
                                actions.applyStoreMaterialToSelection, item));
    } else {
        entries.push_back(entry("Add to Project", Role::plain, storeItemCanAdd(item), actions.buyStoreCatalogItem, item));
    }
    entries.push_back({"Copy Store Link", Role::plain, true,
                       copyAction(actions.copyPlainText, actions.setStatus, item.uri, "Copied Store link")});
    return entries;
}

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
                       copyAction(actions.copyPlainText, actions.setStatus, material.path, "Copied material path")});
    entries.push_back(ProjectMenuEntry::divider());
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

}  // namespace tovel::editor
