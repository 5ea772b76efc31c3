// Opening the texture picker over 10,000 project images and 2,000 stage
// textures (the kind filter, the sort, the two lookups and the first screen
// of rows with their previews), beside a QListView over a QStringListModel
// of the same 12,000 names sorted with the same collation. Goal: at most 3 times. One run,
// both figures and their ratio printed. Run offscreen
// (QT_QPA_PLATFORM=offscreen is set when missing).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QListView>
#include <QStringListModel>

#include "apps/usd_editor/inspector/asset_picker_list.hpp"
#include "apps/usd_editor/inspector/asset_picker_previews.hpp"
#include "apps/usd_editor/inspector/asset_picker_rules.hpp"
#include "apps/usd_editor/model/previews/asset_preview_image_source.hpp"
#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {
namespace {

// QApplication keeps a reference to argc and uses argv for its whole life, so both are static. The
// platform variable is set before construction because Qt reads it there. The application is never
// deleted, which keeps its teardown out of static destruction at exit.
QApplication& application() {
    static int argc = 1;
    static char name[] = "tovel_editor_asset_picker_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct Catalog {
    std::vector<UsdAsset> stage;
    EditorClientDocumentSnapshot snapshot;
    QStringList names;
};

// Built once and shared by both benchmarks, so they work on the same names and neither pays for
// making them in its timed part.
const Catalog& catalog() {
    static const Catalog built = [] {
        Catalog result;
        for (int i = 0; i < 2000; ++i) {
            UsdAsset asset;
            // 7919 has no common factor with 2000, so the names are a shuffled set without
            // duplicates: i = 1 gives 1919 and i = 2 gives 1838. The sort therefore gets input
            // that is out of order.
            asset.name = "Stage Texture " + std::to_string((i * 7919) % 2000);
            asset.path = "/World/TovelAssets/texture_" + std::to_string(i);
            // Both kind spellings occur, half of the assets each, so the kind filter has to deal
            // with the two.
            asset.kind = i % 2 ? "texture" : "Image";
            asset.source = "Textures/t" + std::to_string(i) + ".png";
            result.stage.push_back(asset);
            result.names << QString::fromStdString(asset.name);
        }
        for (int i = 0; i < 10000; ++i) {
            ProjectAssetItem item;
            // The same shuffle over 10,000 names: i = 1 gives 4729 and i = 2 gives 9458. The
            // largest product, 9999 * 104729, is about 1.05 billion and still fits an int.
            item.name = "project image " + std::to_string((i * 104729) % 10000) + ".png";
            item.path = "Textures/Library/" + item.name;
            item.kind = "Image";
            result.snapshot.projectAssets.push_back(item);
            result.names << QString::fromStdString(item.name);
        }
        return result;
    }();
    return built;
}

// Each benchmark leaves its time here, and the second one prints the ratio. They are registered in
// that order, so the picker's figure is there by then.
double pickerSeconds = 0;
double baselineSeconds = 0;

void BM_TexturePickerOpen(benchmark::State& state) {
    application();
    const Catalog& data = catalog();
    AssetPickerState picker;
    // Each of these objects takes the ones before it by reference, so the order of declaration
    // matters: the previews go first on destruction and the clock last.
    ManualMonotonicClock clock;
    ManualScheduler scheduler(clock);
    AssetPreviewStore store(scheduler, clock);
    // No server: every asked-for picture is refused at once, as offline.
    AssetPreviewImageSource previews(store, [](auto&&...) { return AssetPreviewRequestHandle{}; });
    for (auto _ : state) {
        // The time covers finding the candidates, building the entries, filling the list and the
        // first paint. It is read before the list goes out of scope, so the teardown is not
        // counted.
        const auto started = std::chrono::steady_clock::now();
        // The callbacks of the stage entries share this scope through the pointer, so it lives as
        // long as any of them.
        auto scope = std::make_shared<AssetPickerPreviewScope>();
        scope->prefix = "http://127.0.0.1:8080|project|Garden|main";
        const ProjectPickerCandidates candidates = projectPickerCandidates(data.stage, data.snapshot, "texture");
        std::vector<AssetPickerEntry> entries;
        entries.reserve(candidates.scene.size() + candidates.project.size() + 1);
        for (const UsdAsset* asset : candidates.scene) {
            // The lookups a row's preview makes.
            const ProjectAssetItem* linkedProject = candidates.linkedProjectAsset(*asset);
            // Both lookups run here for every stage candidate, not just for the rows on screen, so
            // their whole cost is in the figure.
            const StoreCatalogItem* linkedStore = candidates.linkedStoreItem(*asset);
            // The callback copies the stage asset but keeps the linked items as bare pointers. The
            // candidates are declared before the list and so outlive it.
            entries.push_back({QString::fromStdString(asset->name), QString::fromStdString(asset->path), {},
                               QStringLiteral("photo"), [] {},
                               [stageAsset = *asset, linkedProject, linkedStore, scope] {
                                   return stageAssetPickerPreview(stageAsset, linkedProject, linkedStore,
                                                                  kPickerRowPreviewRadius, *scope);
                               }});
        }
        // The one entry with nothing set stands between the stage and the project entries; the + 1
        // in the reserve is for it.
        entries.push_back({});
        for (const ProjectAssetItem* asset : candidates.project) {
            entries.push_back({QString::fromStdString(asset->name), QString::fromStdString(asset->path), {},
                               QStringLiteral("photo"), [] {}, [asset]() -> AssetPickerPreview {
                                   return ProjectAssetPickerPreview{*asset, kPickerRowPreviewRadius, true};
                               }});
        }
        AssetPickerList list(picker, nullptr);
        list.setPreviewSource(&previews);
        list.resize(340, 300);
        list.setEntries(std::move(entries), false, {});
        list.show();
        // show() alone may leave work in the event queue. Handling the events and then repainting
        // at once brings the first screen of rows into the measured time.
        QCoreApplication::processEvents();
        list.view()->viewport()->repaint();
        pickerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(pickerSeconds);
    }
}
// Manual time makes the benchmark report the value given to SetIterationTime. One iteration
// suffices because the shared variables hold only the last one.
BENCHMARK(BM_TexturePickerOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainSortedListView(benchmark::State& state) {
    application();
    const Catalog& data = catalog();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::pair<CaseInsensitiveSortKey, QString>> keyed;
        keyed.reserve(static_cast<std::size_t>(data.names.size()));
        // The sort key is made once per name, so the comparisons do not build it again.
        for (const QString& name : data.names) keyed.emplace_back(CaseInsensitiveSortKey(name.toStdString()), name);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        QStringList sorted;
        sorted.reserve(static_cast<qsizetype>(keyed.size()));
        for (const auto& each : keyed) sorted << each.second;
        QStringListModel model(sorted);
        QListView view;
        // With uniform sizes the view need not measure all 12,000 items, which keeps the baseline
        // lean.
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.resize(340, 300);
        view.show();
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        baselineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(baselineSeconds);
    }
    // The guard keeps the ratio from dividing by zero.
    if (baselineSeconds > 0) {
        std::printf("texture picker %.2f ms, plain sorted list %.2f ms: %.2f times (goal: at most 3)\n",
                    pickerSeconds * 1e3, baselineSeconds * 1e3, pickerSeconds / baselineSeconds);
    }
}
BENCHMARK(BM_PlainSortedListView)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor
