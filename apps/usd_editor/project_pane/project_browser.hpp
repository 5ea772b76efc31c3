#pragma once

// The project pane's lists and selection over its state: what the browser
// shows for the sidebar's choice or the search, the order clicks and arrow
// keys walk, the multi-selection on top of the model's one selected asset,
// the class tree's disclosure, keyboard moves and activation, drag payloads
// and the drops the pane takes. It reads the model through the services and
// acts only by calling them, so tests run it over plain snapshots.
//
// Lists are recomputed from the current inputs each time they are read; the
// widgets read them once per change of an input (snapshot, uploads, query,
// selection, filter), not per paint. GUI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/usd_editor/model/browser/project_asset_browser_items.hpp"
#include "apps/usd_editor/model/browser/project_asset_uploads.hpp"
#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/project_pane/project_pane_state.hpp"

namespace tovel::editor {

struct ProjectBrowserServices {
    // The model's current document, and the project projection of it that
    // the folder list, the class rows and the descriptor assets read.
    std::function<const EditorClientDocumentSnapshot&()> snapshot;
    std::function<const EditorClientDocumentSnapshot&()> projection;
    std::function<const std::vector<ProjectAssetUploadItem>&()> uploads;
    std::function<std::optional<ProjectAssetSelection>()> primarySelection;
    std::function<std::optional<ProjectAssetPresentationRecord>(const std::string& path)> projectAssetRecord;
    std::function<void(ProjectAssetSelectionKind, const std::string&)> selectProjectAsset;
    // Clears the model's asset selection and returns the inspector to the scene.
    std::function<void()> clearAssetSelection;
    std::function<void()> focusProjectPane;
    std::function<void(std::string)> setStatus;
    // Activation: open a scene, place an asset under the prims' parent.
    std::function<void(const ProjectAssetItem&)> openUsdAsset;
    std::function<void(const std::string& path)> placeProjectAsset;
    // Makes `base` the base class of `child`.
    std::function<void(const ProjectAssetItem& child, const ProjectAssetItem& base)> setDescriptorBase;
    // The Store item of the presentation store's record for `uri`, if any.
    std::function<std::optional<StoreCatalogItem>(const std::string& uri)> storeRecord;
    // Activation of a Store item: a material goes onto the selected prims,
    // anything else into the project (no target prim, no position).
    std::function<void(const StoreCatalogItem&)> applyStoreMaterialToSelection;
    std::function<void(const StoreCatalogItem&)> buyStoreCatalogItem;
    // The message of a project connection or stage refresh in flight, which
    // the browser shows instead of its content; none otherwise (also during
    // a seamless workspace switch, which keeps the old content on screen).
    std::function<std::optional<std::string>()> loadingMessage;
    // The project's catalog is still loading (the class browser says so
    // rather than "No ... yet").
    std::function<bool()> catalogLoading;
    // Just created and not listed yet: a project asset, a material.
    std::function<bool(const std::string& path)> isPendingProjectAsset;
    std::function<bool(const std::string& path)> isPendingMaterial;
    // The project asset came from the Store.
    std::function<bool(const std::string& path)> isStoreLinked;
    // Imports files; `displayFolder` is the folder shown, if any.
    std::function<void(const std::vector<std::string>& files, const std::optional<std::string>& displayFolder)>
        importFiles;
};

class ProjectBrowser {
public:
    explicit ProjectBrowser(ProjectBrowserServices services) : services_(std::move(services)) {}

    ProjectPaneState& state() { return state_; }
    const ProjectPaneState& state() const { return state_; }
    ProjectBrowserServices& services() { return services_; }
    const ProjectBrowserServices& services() const { return services_; }

    // Search and lists.
    bool isProjectSearching() const;
    bool showsProjectSearchResults() const;
    bool showsStoreSearchResults() const;
    std::vector<ProjectAssetItem> searchedProjectAssets() const;
    std::vector<ProjectAssetUploadItem> searchedProjectAssetUploads() const;
    std::vector<StoreCatalogItem> searchedStoreItems() const;
    std::vector<UsdAsset> searchedMaterialAssets() const;
    // The search's project items: matching assets merged with matching uploads.
    std::vector<ProjectAssetBrowserItem> searchedProjectBrowserItems() const;
    std::vector<ProjectAssetItem> visibleProjectAssets() const;
    std::vector<ProjectAssetUploadItem> visibleProjectAssetUploads() const;
    std::vector<ProjectAssetBrowserItem> visibleProjectBrowserItems() const;
    std::vector<StoreCatalogItem> visibleStoreItems() const;
    std::vector<UsdAsset> visibleMaterialAssets() const;
    std::vector<ProjectAssetItem> descriptorProjectAssets() const;
    // Sets the query; a blank one resets the scope to all.
    void setSearchQuery(std::string query);
    // The searched fields are folded once per document: call when the
    // snapshot or the projection changes.
    void documentChanged() { searchIndex_.reset(); }

    // The class tree.
    std::vector<ProjectAssetInheritanceRow> assetClassRows() const;
    // The rows the class browser draws: the same with one placeholder per
    // upload (its path, name, folder and kind, nothing else) among the assets.
    std::vector<ProjectAssetInheritanceRow> assetClassBrowserRows() const;
    std::set<std::string> effectiveCollapsedAssetClassRowIDs() const;
    void synchronizeAssetClassDisclosureStateIfNeeded();
    void setAssetClassRowExpanded(bool expanded, const std::string& rowID);

    // Selection.
    std::vector<ProjectAssetSelection> visibleProjectAssetSelectionOrder() const;
    std::vector<ProjectAssetSelection> effectiveProjectAssetSelections() const;
    // Whether any entry of the effective selection is of this kind.
    bool projectAssetSelectionIsActive(ProjectAssetSelectionKind kind) const;
    std::vector<ProjectAssetItem> effectiveSelectedProjectAssetItems() const;
    void selectProjectAssetSelection(const ProjectAssetSelection& clicked, HierarchySelectionMode mode);
    void collapseProjectAssetSelectionToPrimary();
    // The model's selected asset changed: keep a multi-selection holding it.
    void primarySelectionChanged();
    std::optional<ProjectAssetItem> selectedProjectAsset() const;
    std::vector<ProjectAssetItem> contextualProjectAssetSelection(const ProjectAssetItem& item) const;
    std::vector<ProjectAssetItem> contextualMaterialAssetSelection(const UsdAsset& material) const;
    // The Store item the Store views show as selected, and the one the
    // inspector shows (which also reads the presentation record of a Store
    // selection that is not shown).
    std::optional<StoreCatalogItem> selectedStoreItem() const;
    std::optional<StoreCatalogItem> inspectorStoreItem() const;

    // The sidebar and the frame.
    void setBrowserSelection(ProjectBrowserSelection selection);
    // A sidebar row's click: show it, select its first item, focus the pane.
    void chooseAssetType(ProjectAssetClassType type);
    void chooseFolder(const std::string& folder);
    void chooseMaterials();
    void chooseStoreCategory(const std::string& key);
    // Keeps a folder selection on a listed folder.
    void projectFoldersChanged();
    // The catalogue's categories changed while the Store is shown: a filter
    // naming a category the catalogue no longer has shows every item again.
    void storeKindFilterOptionsChanged();
    void organizationChanged(ProjectAssetBrowserOrganization organization);
    // Shown in folder organisation: leave the class browser for the first folder.
    void paneShown(ProjectAssetBrowserOrganization organization);
    // The creation menu made a material: select it (when it has a key) and
    // show where it lives: a project class among the material classes, or
    // in its folder when the sidebar lists folders; a stage material among
    // the reusable materials.
    void showCreatedMaterial(const ProjectAssetSelection& created, ProjectAssetBrowserOrganization organization);
    int projectAssetGridColumnCount() const;
    void sidebarResizeChanged(double startX, double currentX);
    void sidebarResizeEnded();

    // Keys.
    void handleProjectMove(AssetBrowserNavigationDirection direction);
    void activateSelectedProjectAsset();

    // Drags and drops.
    std::string projectAssetDragPayload(const ProjectAssetItem& asset) const;
    std::optional<ProjectAssetItem> projectAssetFromDragPayload(const std::string& payload) const;
    // A text dropped on the class `target`.
    void acceptAssetInheritanceDrop(const std::string& payload, const ProjectAssetItem& target);
    // Local files dropped on the pane: imported into the folder shown, if any.
    void dropFiles(const std::vector<std::string>& files);

private:
    // The shown folder's list in the project projection; none when no folder is shown.
    const std::vector<ProjectAssetItem>* visibleFolderAssets() const;
    void select(const ProjectAssetSelection& target);
    // The project records of the effective selections of `kind` when there
    // are two or more and one has `path`; else empty.
    std::vector<ProjectAssetItem> contextualSelection(ProjectAssetSelectionKind kind, const std::string& path) const;
    void handleAssetClassIconMove(AssetBrowserNavigationDirection direction);
    void handleAssetClassOutlineMove(AssetBrowserNavigationDirection direction);
    std::optional<std::string> materialBindingPath(const ProjectAssetItem& asset) const;

    // The case-folded NFC forms of the searched fields, in source order.
    struct SearchIndex {
        std::vector<std::vector<QString>> projectAssets;
        std::vector<std::vector<QString>> storeItems;
        std::vector<std::vector<QString>> materials;
    };
    const SearchIndex& searchIndex() const;

    ProjectBrowserServices services_;
    ProjectPaneState state_;
    mutable std::unique_ptr<SearchIndex> searchIndex_;
};

}  // namespace tovel::editor
