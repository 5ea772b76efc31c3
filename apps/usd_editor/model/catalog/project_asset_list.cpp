#include "apps/usd_editor/model/catalog/project_asset_list.hpp"

#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "libs/base/project_file_listing.hpp"

namespace tovel::editor {

std::vector<ProjectAssetItem> projectAssetList(const std::filesystem::path& projectURL) {
    std::vector<std::string> files = list_project_files(projectURL);
    std::vector<ProjectAssetItem> items;
    items.reserve(files.size());
    for (std::string& relative : files) {
        ProjectAssetItem item;
        const std::size_t slash = relative.rfind('/');
        item.name = relative.substr(slash == std::string::npos ? 0 : slash + 1);
        item.folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
        item.kind = projectAssetKind(item.name);
        item.path = std::move(relative);
        items.push_back(std::move(item));
    }
    sortProjectAssetsByPath(items);
    return items;
}

}  // namespace tovel::editor
