#include "apps/usd_editor/model/browser/project_asset_browser_items.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {
namespace {

// An item with the collation keys of its folder, name and path, computed once
// so that sorting compares keys rather than collating every pair.
struct Ordered {
    ProjectAssetBrowserItem item;
    std::shared_ptr<const CaseInsensitiveSortKey> folder;
    std::shared_ptr<const CaseInsensitiveSortKey> name;
    std::shared_ptr<const CaseInsensitiveSortKey> path;
};

Ordered ordered(ProjectAssetBrowserItem item) {
    Ordered result{std::move(item), nullptr, nullptr, nullptr};
    result.folder = std::make_shared<const CaseInsensitiveSortKey>(result.item.asset.folder);
    result.name = std::make_shared<const CaseInsensitiveSortKey>(result.item.asset.name);
    result.path = std::make_shared<const CaseInsensitiveSortKey>(result.item.asset.path);
    return result;
}

// Not a strict weak order when two folders differ only in letter case (their
// items are neither before nor after each other); the stable sorts and the
// merge below only ever compare, so such items simply keep their places.
bool sortsBefore(const Ordered& a, const Ordered& b) {
    if (a.item.asset.folder == b.item.asset.folder) {
        const int names = a.name->compare(*b.name);
        if (names != 0) return names < 0;
        return a.path->compare(*b.path) < 0;
    }
    return a.folder->compare(*b.folder) < 0;
}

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
        assetItems.push_back(ordered(std::move(item)));
    }

    std::vector<Ordered> uploadItems;
    for (const ProjectAssetUploadItem& upload : uploads) {
        if (attached.contains(upload.id)) continue;
        uploadItems.push_back(ordered({syntheticAsset(upload), upload}));
    }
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
