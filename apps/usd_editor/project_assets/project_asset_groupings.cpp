/*
 * Each grouping is a single pass over the list with a different key function, all sharing one
 * template that copies the items into a map of vectors.
 */
#include "apps/usd_editor/project_assets/project_asset_groupings.hpp"

namespace tovel::editor {

namespace {

template <class Key>
ProjectAssetGroups grouped(const std::vector<ProjectAssetItem>& items, Key key) {
    ProjectAssetGroups groups;
    // The subscript creates a group when its key is first seen, so no group is ever empty. Items
    // with equal keys are all kept, even two records of one path.
    for (const ProjectAssetItem& item : items) groups[key(item)].push_back(item);
    return groups;
}

}  // namespace

ProjectAssetGroups projectAssetsByClassWord(const std::vector<ProjectAssetItem>& items) {
    return grouped(items, [](const ProjectAssetItem& item) {
        // A descriptor whose class word is literally "unknown" lands in the same group as items
        // without a descriptor.
        return item.descriptor ? item.descriptor->assetType : std::string("unknown");
    });
}

ProjectAssetGroups projectAssetsByFolder(const std::vector<ProjectAssetItem>& items) {
    return grouped(items, [](const ProjectAssetItem& item) { return item.folder; });
}

ProjectAssetGroups projectAssetsByPath(const std::vector<ProjectAssetItem>& items) {
    return grouped(items, [](const ProjectAssetItem& item) { return item.path; });
}

ProjectAssetGroups projectAssetsByKind(const std::vector<ProjectAssetItem>& items) {
    return grouped(items, [](const ProjectAssetItem& item) { return item.kind; });
}

}  // namespace tovel::editor
