#pragma once

// The context menus of project assets, Store items and materials, and the
// one button of a Store tile or row, as plain values computed from the item and the scene's
// selection: each entry's title, role, whether it is enabled and what it
// does. The pane makes a QMenu from the list when the menu opens; the
// inspectors and the asset picker build the same lists, so the rules live
// once, here. No widgets.

#include <functional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

struct ProjectMenuEntry {
    enum class Role { plain, destructive, divider, submenu };
    std::string title;
    Role role = Role::plain;
    bool enabled = true;
    std::function<void()> action;
    // A sub-menu's entries.
    std::vector<ProjectMenuEntry> children;

    static ProjectMenuEntry divider() { return {{}, Role::divider, false, {}, {}}; }
};

// What the Store's tiles, rows and menu act through. A material is applied
// to the selected prims; anything else is added to the project with no
// target prim and no position.
struct StoreItemActions {
    std::function<void(const StoreCatalogItem&)> applyStoreMaterialToSelection;
    std::function<void(const StoreCatalogItem&)> buyStoreCatalogItem;
    // Leaves only `text` on the clipboard.
    std::function<void(const std::string& text)> copyPlainText;
    std::function<void(std::string)> setStatus;
};

// Store kinds compare without regard to case.
bool storeItemIsMaterial(const StoreCatalogItem& item);

// The Store tile's and row's button and help texts.
struct StoreItemButton {
    std::string caption;    // "Use" or "Add"
    std::string symbol;     // "paintbrush.fill" or "plus"
    std::string help;       // the button's own help
    std::string hoverHelp;  // the whole tile's or row's help
    // A material, or an item that can be added.
    bool enabled = false;
};
StoreItemButton storeItemButton(const StoreCatalogItem& item);

// The button's action (the caller checks `enabled`).
void runStoreItemAction(const StoreCatalogItem& item, const StoreItemActions& actions);

// `sceneSelectionHasEntities`: the scene selection lists entity paths.
std::vector<ProjectMenuEntry> storeItemContextMenu(const StoreCatalogItem& item, bool sceneSelectionHasEntities,
                                                   const StoreItemActions& actions);

struct MaterialAssetActions {
    // Selects the material as a click does, with the modifiers held when the
    // entry is chosen.
    std::function<void(const UsdAsset&)> selectAsClick;
    std::function<void(const UsdAsset&)> applyMaterialAssetToSelection;
    std::function<void(const std::string& text)> copyPlainText;
    std::function<void(std::string)> setStatus;
    std::function<void(const UsdAsset&)> removeMaterialAsset;
    std::function<void(const std::vector<ProjectAssetItem>&)> duplicateProjectAssets;
    std::function<void(const std::vector<ProjectAssetItem>&)> deleteProjectAssets;
};

// `contextual`: the project assets the menu acts on (the browser's
// contextual material selection). An action nobody installed leaves its
// entry disabled rather than doing nothing when chosen.
std::vector<ProjectMenuEntry> materialAssetContextMenu(const UsdAsset& material,
                                                       const std::vector<ProjectAssetItem>& contextual,
                                                       bool sceneSelectionHasEntities,
                                                       const MaterialAssetActions& actions);

// What a project asset's menu acts through (the window lends the model's
// operations). Every action but duplicate and delete takes the clicked asset.
struct ProjectAssetActions {
    // Selects the Store in the sidebar.
    std::function<void()> showStore;
    std::function<void(const ProjectAssetItem&)> updateStoreLinkedAsset;
    std::function<void(const ProjectAssetItem&)> breakStoreLink;
    std::function<void(const ProjectAssetItem&)> createVariant;
    std::function<void(const ProjectAssetItem&)> createEmptyVariant;
    std::function<void(const ProjectAssetItem&)> createAbstractSubclass;
    std::function<void(const ProjectAssetItem&, bool abstract)> setDescriptorAbstract;
    std::function<void(const ProjectAssetItem&, const std::optional<ProjectAssetItem>& base)> setDescriptorBase;
    std::function<void(const ProjectAssetItem&)> openUsdAsset;
    // The record of a path as it is when the entry is chosen.
    std::function<std::optional<ProjectAssetPresentationRecord>(const std::string& path)> projectAssetRecord;
    std::function<void(const UsdAsset&)> applyMaterialAssetToSelection;
    // Places the asset under the parent the model picks for new prims.
    std::function<void(const ProjectAssetItem&)> addToScene;
    std::function<void(const ProjectAssetItem&)> openProjectAssetInFileManager;
    std::function<void(const std::vector<ProjectAssetItem>&)> duplicateProjectAssets;
    std::function<void(const ProjectAssetItem&)> replaceProjectAsset;
    std::function<void(const std::vector<ProjectAssetItem>&)> deleteProjectAssets;
    std::function<void(const std::string& text)> copyPlainText;
    std::function<void(std::string)> setStatus;
};

struct ProjectAssetMenuContext {
    // The asset's presentation record when the menu opens.
    std::optional<ProjectAssetPresentationRecord> record;
    // The assets duplicate and delete act on (the browser's contextual
    // selection for the clicked asset).
    std::vector<ProjectAssetItem> contextual;
    bool localMode = false;
    bool sceneSelectionHasEntities = false;
    // The classes "Set Base" offers from, in the browser's order.
    std::vector<ProjectAssetItem> descriptorAssets;
};

// Entries whose condition fails are left out; only "Apply to Selection" is
// ever shown disabled (decided here, looked up again when chosen).
std::vector<ProjectMenuEntry> projectAssetContextMenu(const ProjectAssetItem& asset,
                                                      const ProjectAssetMenuContext& context,
                                                      const ProjectAssetActions& actions);

}  // namespace tovel::editor
