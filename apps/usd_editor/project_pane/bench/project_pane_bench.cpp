// The project pane's hot paths beside what stock Qt does with the same
// items, in one run so the figures read side by side: typing "crate" one
// letter at a time over 10,000 project assets in 50 folders and 2,000 Store
// items (results and the shown entries per keystroke) against a
// QSortFilterProxyModel over a QStandardItemModel filtering the same fields;
// and showing a folder of 10,000 assets (merge, entries and item model)
// against filling a QStandardItemModel with them.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include "apps/usd_editor/project_pane/project_browser.hpp"
#include "apps/usd_editor/project_pane/project_browser_entries.hpp"
#include "apps/usd_editor/project_pane/project_browser_item_model.hpp"

namespace tovel::editor {
namespace {

// One iteration types all five prefixes, so a reported time is for the whole word and not for one
// letter.
constexpr const char* kTyped[] = {"c", "cr", "cra", "crat", "crate"};

// A project browser over generated data. Its services capture this object's address, so a Pane has
// to stay where it was built.
struct Pane {
    EditorClientDocumentSnapshot snapshot;
    std::vector<ProjectAssetUploadItem> uploads;
    std::optional<ProjectAssetSelection> primary;
    // The model's presentation records, which every tile's payload reads.
    EditorPresentationStore presentation;
    // Declared last and so destroyed first, while the fields its services refer to are still
    // alive.
    std::unique_ptr<ProjectBrowser> browser;

    Pane(int folders, int assets, int storeItems) {
        std::vector<ProjectAssetItem> items;
        const char* words[] = {"Crate", "Barrel", "Fence", "Rock", "Tree", "Lamp", "Bench"};
        for (int i = 0; i < assets; ++i) {
            ProjectAssetItem item;
            // Spreads the assets evenly: 10,000 over 50 folders gives 200 each, and one folder
            // takes them all as Assets/Folder0. The folder count must not be zero.
            item.folder = "Assets/Folder" + std::to_string(i % folders);
            // Seven words in turn, so 1,429 of 10,000 assets are named "Crate" and the full word
            // still leaves a sizeable result.
            item.name = std::string(words[i % 7]) + " " + std::to_string(i) + ".usda";
            item.path = item.folder + "/" + item.name;
            item.kind = "USD";
            items.push_back(std::move(item));
        }
        StageInspection stage;
        for (int i = 0; i < storeItems; ++i) {
            stage.storeCatalog.push_back({"store://item/" + std::to_string(i), std::string(words[(i + 3) % 7]) + " Kit",
                                          "Model", "A ready-made prop", {}, 0});
        }
        snapshot = makeSnapshot(stage, items);
        // Reads the snapshot, so it has to come after makeSnapshot().
        rebuildPresentationIndex(presentation, snapshot, [] { return std::uint64_t(0); });
        // Fills in what searching and listing use. Services left unset, such as storeRecord, must
        // not be reached from a benchmark.
        ProjectBrowserServices services;
        services.snapshot = [this]() -> const EditorClientDocumentSnapshot& { return snapshot; };
        services.projection = [this]() -> const EditorClientDocumentSnapshot& { return snapshot; };
        services.uploads = [this]() -> const std::vector<ProjectAssetUploadItem>& { return uploads; };
        services.primarySelection = [this] { return primary; };
        services.projectAssetRecord = [this](const std::string& path) { return presentation.projectAssetRecord(path); };
        browser = std::make_unique<ProjectBrowser>(std::move(services));
    }
};

void ensureApplication() {
    // Qt keeps referring to argc and argv for as long as the application exists, hence the static
    // storage.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is used and the benchmarks
    // can share it in whatever order they run.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

void TypingCrateInThePane(benchmark::State& state) {
    ensureApplication();
    Pane pane(50, 10000, 2000);
    // Kept across iterations, so each keystroke replaces the entries of a filled model, as typing
    // in the pane does.
    ProjectBrowserItemModel model;
    for (auto _ : state) {
        for (const char* typed : kTyped) {
            // The browser folds the searched fields on the first search and keeps them, so later
            // iterations reuse that work.
            pane.browser->setSearchQuery(typed);
            model.setEntries(projectBrowserEntries(*pane.browser));
        }
        // Uses the result so that the compiler cannot drop the work that led to it.
        benchmark::DoNotOptimize(model.rowCount());
        pane.browser->setSearchQuery("");
    }
}
BENCHMARK(TypingCrateInThePane)->Unit(benchmark::kMillisecond);

void TypingCrateInAProxyModel(benchmark::State& state) {
    ensureApplication();
    Pane pane(50, 10000, 2000);
    QStandardItemModel source;
    source.setColumnCount(4);
    // The four columns hold the same fields that the pane's search index folds: name, kind, folder
    // and path here, and name, kind, description and URI for Store items.
    for (const ProjectAssetItem& asset : pane.snapshot.projectAssets) {
        source.appendRow({new QStandardItem(QString::fromStdString(asset.name)),
                          new QStandardItem(QString::fromStdString(asset.kind)),
                          new QStandardItem(QString::fromStdString(asset.folder)),
                          new QStandardItem(QString::fromStdString(asset.path))});
    }
    for (const StoreCatalogItem& item : pane.snapshot.sortedStoreItems) {
        source.appendRow({new QStandardItem(QString::fromStdString(item.name)),
                          new QStandardItem(QString::fromStdString(item.kind)),
                          new QStandardItem(QString::fromStdString(item.description)),
                          new QStandardItem(QString::fromStdString(item.uri))});
    }
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterKeyColumn(-1);  // every column
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state) {
        for (const char* typed : kTyped) proxy.setFilterFixedString(QString::fromUtf8(typed));
        benchmark::DoNotOptimize(proxy.rowCount());
        // Timed as well: it brings all 12,000 rows back before the next round starts from "c".
        proxy.setFilterFixedString(QString());
    }
}
BENCHMARK(TypingCrateInAProxyModel)->Unit(benchmark::kMillisecond);

void ShowingAFolderOfTenThousandInThePane(benchmark::State& state) {
    ensureApplication();
    Pane pane(1, 10000, 0);
    // Has to match the folder name that Pane builds when it is given a single folder.
    pane.browser->setBrowserSelection(ProjectBrowserSelection::forFolder("Assets/Folder0"));
    for (auto _ : state) {
        // A fresh model for each iteration, so creating and destroying it is timed, as in the
        // QStandardItemModel benchmark.
        ProjectBrowserItemModel model;
        model.setEntries(projectBrowserEntries(*pane.browser));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(ShowingAFolderOfTenThousandInThePane)->Unit(benchmark::kMillisecond);

void FillingAStandardItemModelWithTenThousand(benchmark::State& state) {
    ensureApplication();
    Pane pane(1, 10000, 0);
    // Takes the folder's list ready-made from the snapshot, outside the loop, so grouping is not
    // part of the time.
    const std::vector<ProjectAssetItem>& assets = pane.snapshot.projectAssetsByFolder.at("Assets/Folder0");
    for (auto _ : state) {
        QStandardItemModel model;
        for (const ProjectAssetItem& asset : assets) {
            auto* item = new QStandardItem(QString::fromStdString(asset.name));
            item->setData(QString::fromStdString(asset.kind), Qt::UserRole);
            // Builds the payload text for each item too, in the form the pane gives an ordinary
            // asset.
            item->setData(QString::fromStdString("tovel-asset:" + asset.path), Qt::UserRole + 1);
            // The model takes ownership and frees the item when it is destroyed at the end of the
            // iteration.
            model.appendRow(item);
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(FillingAStandardItemModelWithTenThousand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor
