// The local project listing beside a bare recursive walk of the same 10,000
// files, and one class type's tree (list, rows, descendant counts, icon
// blocks) over 10,000 assets with 2,000 classes beside a stable sort of the
// same assets by name. Each pair is run side by side; compare their times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/catalog/project_asset_list.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "libs/base/project_file_listing.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// 100 folders of 100 files, made once and removed at exit.
class ListedProject {
public:
    ListedProject() {
        root_ = fs::temp_directory_path() / ("tovel-listing-bench-" + std::to_string(std::random_device{}()));
        for (int folder = 0; folder < 100; ++folder) {
            const fs::path at = root_ / "Assets" / ("Folder" + std::to_string(folder));
            fs::create_directories(at);
            for (int file = 0; file < 100; ++file) {
                std::ofstream(at / ("Asset" + std::to_string(file) + (file % 2 == 0 ? ".png" : ".usda"))) << "x";
            }
        }
    }
    ~ListedProject() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

const ListedProject& listedProject() {
    static const ListedProject project;
    return project;
}

void BM_ProjectAssetList10k(benchmark::State& state) {
    const fs::path& root = listedProject().root();
    for (auto _ : state) benchmark::DoNotOptimize(projectAssetList(root));
}
BENCHMARK(BM_ProjectAssetList10k)->Unit(benchmark::kMillisecond);

// The shared walk alone (confinement, no items, no sort).
void BM_ListProjectFiles10k(benchmark::State& state) {
    const fs::path& root = listedProject().root();
    for (auto _ : state) benchmark::DoNotOptimize(list_project_files(root));
}
BENCHMARK(BM_ListProjectFiles10k)->Unit(benchmark::kMillisecond);

void BM_BareRecursiveWalk10k(benchmark::State& state) {
    const fs::path& root = listedProject().root();
    for (auto _ : state) {
        std::size_t files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_regular_file()) ++files;
        }
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_BareRecursiveWalk10k)->Unit(benchmark::kMillisecond);

// 8,000 mesh files and 2,000 mesh classes: 200 class roots, each with nine
// classes beneath in chains and fans; a quarter of the classes sit under a
// mesh file.
std::vector<ProjectAssetItem> classCatalog() {
    std::vector<ProjectAssetItem> assets;
    std::mt19937 random(7);
    for (int at = 0; at < 8000; ++at) {
        ProjectAssetItem item;
        item.name = "Mesh" + std::to_string(random() % 100000);
        item.path = "Models/" + item.name + "-" + std::to_string(at) + ".fbx";
        item.kind = "Mesh";
        assets.push_back(item);
    }
    for (int at = 0; at < 2000; ++at) {
        ProjectAssetItem item;
        item.name = "Class" + std::to_string(random() % 100000);
        item.path = "Assets/Classes/" + item.name + "-" + std::to_string(at) + ".usda";
        item.kind = "USD";
        ProjectAssetDescriptorInfo descriptor;
        descriptor.identifier = "class-" + std::to_string(at);
        descriptor.assetType = "mesh";
        if (at % 10 != 0) descriptor.baseIdentifier = "class-" + std::to_string(at % 10 < 5 ? at - 1 : at - at % 10);
        if (at % 40 == 0) descriptor.baseAssetPath = assets[static_cast<std::size_t>(at)].path;
        item.descriptor = descriptor;
        assets.push_back(item);
    }
    std::shuffle(assets.begin(), assets.end(), random);
    return assets;
}

void BM_ClassRowsCountsAndBlocks(benchmark::State& state) {
    const auto assets = classCatalog();
    for (auto _ : state) {
        const auto listed = projectAssets(ProjectAssetClassType::mesh, assets, {});
        const auto rows = projectAssetInheritanceRows(listed, ProjectAssetClassType::mesh);
        benchmark::DoNotOptimize(projectAssetInheritanceDescendantCounts(rows));
        benchmark::DoNotOptimize(projectAssetInheritanceIconBlocks(rows, {}));
    }
}
BENCHMARK(BM_ClassRowsCountsAndBlocks)->Unit(benchmark::kMillisecond);

void BM_StableSortByName(benchmark::State& state) {
    const auto assets = classCatalog();
    for (auto _ : state) {
        auto sorted = assets;
        std::stable_sort(sorted.begin(), sorted.end(), [](const ProjectAssetItem& a, const ProjectAssetItem& b) {
            return localizedCaseInsensitiveCompare(a.name, b.name) < 0;
        });
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_StableSortByName)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor
