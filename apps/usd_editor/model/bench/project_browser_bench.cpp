// The project browser's merge, rebuilt whenever the pane renders: 5,000
// catalog assets over 50 folders with 100 uploads (half on listed assets,
// half on tiles of their own), from a catalog in browser order and from one
// in reverse order (which must be sorted).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "apps/usd_editor/model/browser/project_asset_browser_items.hpp"

namespace tovel::editor {
namespace {

std::vector<ProjectAssetItem> catalog() {
    std::vector<ProjectAssetItem> assets;
    for (int folder = 0; folder < 50; ++folder) {
        for (int item = 0; item < 100; ++item) {
            ProjectAssetItem asset;
            asset.folder = "Folder" + std::to_string(10 + folder);
            asset.name = "Asset" + std::to_string(1000 + item);
            asset.path = asset.folder + "/" + asset.name + ".usd";
            asset.kind = "USD";
            assets.push_back(asset);
        }
    }
    return assets;
}

std::vector<ProjectAssetUploadItem> uploads(const std::vector<ProjectAssetItem>& assets) {
    std::vector<ProjectAssetUploadItem> result;
    for (int i = 0; i < 100; ++i) {
        ProjectAssetUploadItem upload;
        upload.id = "upload-" + std::to_string(i);
        upload.folder = "Folder" + std::to_string(10 + i % 50);
        upload.name = "Upload" + std::to_string(i);
        upload.path = i % 2 == 0 ? assets[static_cast<std::size_t>(i) * 37].path : "__upload:" + upload.id;
        result.push_back(upload);
    }
    return result;
}

void BM_MergeSortedCatalog(benchmark::State& state) {
    const auto assets = catalog();
    const auto inFlight = uploads(assets);
    for (auto _ : state) benchmark::DoNotOptimize(mergedProjectAssetBrowserItems(assets, inFlight));
}
BENCHMARK(BM_MergeSortedCatalog)->Unit(benchmark::kMillisecond);

void BM_MergeReversedCatalog(benchmark::State& state) {
    auto assets = catalog();
    const auto inFlight = uploads(assets);
    std::reverse(assets.begin(), assets.end());
    for (auto _ : state) benchmark::DoNotOptimize(mergedProjectAssetBrowserItems(assets, inFlight));
}
BENCHMARK(BM_MergeReversedCatalog)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor
