#include "apps/usd_editor/model/browser/project_asset_browser_items.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {
namespace {

// An item with the collation keys of its name and path, each computed on its
// first comparison (a catalog already in order needs few path keys), so that
// sorting compares keys rather than collating every pair.
struct Ordered {
    ProjectAssetBrowserItem item;
    mutable std::unique_ptr<CaseInsensitiveSortKey> name;
    mutable std::unique_ptr<CaseInsensitiveSortKey> path;

    const CaseInsensitiveSortKey& nameKey() const {
        if (!name) name = std::make_unique<CaseInsensitiveSortKey>(item.asset.name);
        return *name;
    }
    const CaseInsensitiveSortKey& pathKey() const {
        if (!path) path = std::make_unique<CaseInsensitiveSortKey>(item.asset.path);
        return *path;
    }
};

// Not a strict weak order when two folders differ only in letter case (their
// items are neither before nor after each other); the stable sorts and the
// merge below only ever compare, so such items simply keep their places.
// Folder keys are shared by every item of a folder.
class BrowserOrder {
public:
    bool operator()(const Ordered& a, const Ordered& b) const {
        if (a.item.asset.folder == b.item.asset.folder) {
            const int names = a.nameKey().compare(b.nameKey());
            if (names != 0) return names < 0;
            return a.pathKey().compare(b.pathKey()) < 0;
        }
        return folderKey(a.item.asset.folder).compare(folderKey(b.item.asset.folder)) < 0;
    }

private:
    const CaseInsensitiveSortKey& folderKey(const std::string& folder) const {
        auto& key = (*folderKeys_)[folder];
        if (!key) key = std::make_unique<CaseInsensitiveSortKey>(folder);
        return *key;
    }
    // Shared by the copies the sort algorithms make of the comparator.
    std::shared_ptr<std::unordered_map<std::string, std::unique_ptr<CaseInsensitiveSortKey>>> folderKeys_ =
        std::make_shared<std::unordered_map<std::string, std::unique_ptr<CaseInsensitiveSortKey>>>();
};

ProjectAssetItem syntheticAsset(const ProjectAssetUploadItem& upload) {
    ProjectAssetItem asset;
    asset.path = upload.path;
    asset.name = upload.name;
    asset.folder = upload.folder;
    asset.kind = upload.kind;
    return asset;
}

}  // namespace

std::string ProjectAssetBrowserItem::id() const {
    if (isUploadPlaceholderPath(asset.path)) return "upload:" + (upload ? upload->id : asset.path);
    return "asset:" + asset.path;
}

std::vector<ProjectAssetBrowserItem> mergedProjectAssetBrowserItems(const std::vector<ProjectAssetItem>& assets,
                                                                    const std::vector<ProjectAssetUploadItem>& uploads) {
    // The last upload of each real path is the one shown on its asset.
    std::map<std::string, const ProjectAssetUploadItem*> uploadByPath;
    for (const ProjectAssetUploadItem& upload : uploads) {
        if (!isUploadPlaceholderPath(upload.path)) uploadByPath[upload.path] = &upload;
    }

    std::vector<Ordered> assetItems;
    assetItems.reserve(assets.size());
    std::set<std::string> attached;
    for (const ProjectAssetItem& asset : assets) {
        ProjectAssetBrowserItem item{asset, std::nullopt};
        if (const auto found = uploadByPath.find(asset.path); found != uploadByPath.end()) {
            item.upload = *found->second;
            attached.insert(found->second->id);
        }
        assetItems.push_back({std::move(item), nullptr, nullptr});
    }

    std::vector<Ordered> uploadItems;
    for (const ProjectAssetUploadItem& upload : uploads) {
        if (attached.contains(upload.id)) continue;
        uploadItems.push_back({{syntheticAsset(upload), upload}, nullptr, nullptr});
    }
    const BrowserOrder sortsBefore;
    std::stable_sort(uploadItems.begin(), uploadItems.end(), sortsBefore);

    // A catalog already in browser order is left exactly as it is.
    bool assetsInOrder = true;
    for (std::size_t i = 1; i < assetItems.size() && assetsInOrder; ++i) {
        assetsInOrder = !sortsBefore(assetItems[i], assetItems[i - 1]);
    }
    if (!assetsInOrder) std::stable_sort(assetItems.begin(), assetItems.end(), sortsBefore);

    std::vector<ProjectAssetBrowserItem> merged;
    merged.reserve(assetItems.size() + uploadItems.size());
    auto nextAsset = assetItems.begin();
    auto nextUpload = uploadItems.begin();
    while (nextAsset != assetItems.end() && nextUpload != uploadItems.end()) {
        if (sortsBefore(*nextUpload, *nextAsset)) {
            merged.push_back(std::move(nextUpload->item));
            ++nextUpload;
        } else {
            merged.push_back(std::move(nextAsset->item));
            ++nextAsset;
        }
    }
    for (; nextAsset != assetItems.end(); ++nextAsset) merged.push_back(std::move(nextAsset->item));
    for (; nextUpload != uploadItems.end(); ++nextUpload) merged.push_back(std::move(nextUpload->item));
    return merged;
}

}  // namespace tovel::editor
