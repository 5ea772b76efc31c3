#pragma once

// Store items in the scene and the project: a dropped item is added (a
// mesh's source copied into the project and registered, a script made from
// its example) or previewed as a cube that holds the item's URI until it is
// bought or cancelled; the previews of the cart are bought together; a
// project asset linked to a Store item is updated from its source or
// unlinked. Every edit goes through the edit queue; outcomes are the status
// line. Store sources are files under the workspace root (or absolute),
// resolved once; a missing one is "Store source missing: <name>".
//
// Material items are applied through the `applyStoreMaterial` and
// `applyStoreMaterialToSelection` hooks the materials code installs; while
// they are unset a material item does nothing. GUI thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

class EditorModel;

// Whether an accepted asset edit leaves a file in the project that only its
// applier writes: a mesh registered by its Store URI gets a pointer file in
// "Assets/Store", which the project's asset list shows once read again.
bool writesStoreMeshPointerFile(const AssetAtomicOperation& operation);

using Translation = std::optional<std::vector<double>>;

class StoreOperations {
public:
    struct MaterialHooks {
        std::function<void(const StoreCatalogItem& item, const std::string& targetPath, bool submit)>
            applyStoreMaterial;
        std::function<void(const StoreCatalogItem& item)> applyStoreMaterialToSelection;
    };

    explicit StoreOperations(EditorModel& model) : model_(model) {}
    void setMaterialHooks(MaterialHooks hooks) { materials_ = std::move(hooks); }

    void dropStoreItem(const std::string& uri, const std::string& onto, const Translation& translation);
    std::optional<StoreScenePreview> previewStoreItem(const std::string& uri, const std::string& onto,
                                                      const Translation& translation);
    void buyStoreCatalogItem(const StoreCatalogItem& item, const std::optional<std::string>& onto,
                             const Translation& translation);
    void buyStorePreview(const StoreScenePreview& preview);
    void cancelStorePreview(const StoreScenePreview& preview);
    void buyStoreCartItems(const std::vector<CartItem>& items);
    bool enqueueStoreItemPurchase(const CartItem& item);
    std::optional<UsdAsset> storeLinkedStageAsset(const ProjectAssetItem& asset) const;
    void updateStoreLinkedAsset(const ProjectAssetItem& asset);
    void breakStoreLink(const ProjectAssetItem& asset);

    // A free name under "/World/TovelAssets/": the base made a prim name
    // ("StoreAsset" when empty), numbered from 2 past the stage's assets.
    std::string uniqueTovelAssetName(const std::string& base) const;

private:
    void addStoreScriptToProject(const StoreCatalogItem& item);
    std::optional<ProjectAssetItem> importPurchasedStoreMesh(const StoreCatalogItem& item);
    void replaceStoreUsage(const std::string& uri, const std::string& replacement);
    std::optional<StoreCatalogItem> catalogItem(const std::string& uri) const;
    // The resolved source file; none when it is missing, not a regular
    // file, or (links resolved) outside the workspace root.
    std::optional<std::filesystem::path> storeSourceFile(const std::string& source) const;
    static std::string storeSourceName(const std::string& source);

    EditorModel& model_;
    MaterialHooks materials_;
};

}  // namespace tovel::editor
