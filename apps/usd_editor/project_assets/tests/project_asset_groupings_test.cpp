/*
 * Checks that the project asset groupings split a flat list into maps by class word, folder, kind
 * and path while keeping input order, and that a browser entry's equality and id behave as the
 * pane needs. Items come from item(), and paths() boils a group down to its paths so that one
 * comparison covers both membership and order.
 */
#include "apps/usd_editor/project_assets/project_asset_groupings.hpp"

#include <gtest/gtest.h>

#include "apps/usd_editor/model/browser/project_asset_browser_items.hpp"

namespace tovel::editor {
namespace {

ProjectAssetItem item(std::string path, std::string folder, std::string kind, std::optional<std::string> classWord) {
    ProjectAssetItem asset;
    asset.path = std::move(path);
    asset.name = asset.path;
    asset.folder = std::move(folder);
    asset.kind = std::move(kind);
    // No class word means no descriptor at all, which is not the same as a descriptor with an
    // empty type: the test below finds the first under "unknown" and the second under "".
    if (classWord) {
        asset.descriptor = ProjectAssetDescriptorInfo{};
        asset.descriptor->assetType = *classWord;
    }
    return asset;
}

std::vector<std::string> paths(const std::vector<ProjectAssetItem>& items) {
    std::vector<std::string> result;
    for (const auto& asset : items) result.push_back(asset.path);
    return result;
}

TEST(ProjectAssetGroupings, KeepInputOrderWithinEachGroup) {
    const std::vector<ProjectAssetItem> items{item("b.fbx", "Models", "Mesh", "mesh"), item("a.png", "Tex", "Image", ""),
                                              item("c.fbx", "Models", "Mesh", std::nullopt),
                                              item("b.fbx", "Other", "Model", "mesh")};
    const auto byClass = projectAssetsByClassWord(items);
    EXPECT_EQ(paths(byClass.at("mesh")), (std::vector<std::string>{"b.fbx", "b.fbx"}));
    EXPECT_EQ(paths(byClass.at("unknown")), std::vector<std::string>{"c.fbx"});
    EXPECT_EQ(paths(byClass.at("")), std::vector<std::string>{"a.png"});
    EXPECT_EQ(paths(projectAssetsByFolder(items).at("Models")), (std::vector<std::string>{"b.fbx", "c.fbx"}));
    const auto byPath = projectAssetsByPath(items);
    // Two items share the path b.fbx, so four items make three path keys, and the one that came
    // first in the input leads its group.
    EXPECT_EQ(byPath.at("b.fbx").front().folder, "Models");
    EXPECT_EQ(byPath.size(), 3u);
    EXPECT_EQ(projectAssetsByKind(items).size(), 3u);
}

TEST(ProjectAssetIdentity, BrowserEntriesCompareTheirUploadRows) {
    ProjectAssetBrowserItem a{item("Models/Crate.fbx", "Models", "Mesh", std::nullopt), std::nullopt};
    ProjectAssetBrowserItem b = a;
    EXPECT_EQ(a, b);
    b.upload = ProjectAssetUploadItem{};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), "asset:Models/Crate.fbx");
    // No upload row is set here, so the "upload:" prefix of the id comes from the placeholder path
    // alone.
    ProjectAssetBrowserItem placeholder{item("__upload:42", "", "Mesh", std::nullopt), std::nullopt};
    EXPECT_EQ(placeholder.id(), "upload:__upload:42");
}

}  // namespace
}  // namespace tovel::editor
