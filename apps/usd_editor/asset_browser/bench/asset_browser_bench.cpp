// Painting one page of the project pane (60 tiles, icon view) whose
// pictures are cached images, beside the same page drawing symbols only
// (a kind without previews), in one run so the figures read side by side.
// Goal: the pictures cost at most twice the symbols. Offscreen.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"

namespace tovel::editor {
namespace {

constexpr int kTiles = 60;

// QApplication keeps references to argc and argv, so both are static and outlive this call. The
// platform must be set before the application is constructed. The application is not deleted, so
// both benchmarks share the first one made.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

// One laid-out project pane with the model behind it. The constructor fills the preview store and
// publishes the document before it builds the pane, so the first paint already finds its pictures.
struct Page {
    std::filesystem::path folder;
    std::unique_ptr<UserDefaults> defaults;
    QObject context;
    QtScheduler scheduler{&context};
    SteadyMonotonicClock clock;
    std::unique_ptr<EditorModel> model;
    std::unique_ptr<ProjectPane> pane;
    QImage target;

    explicit Page(bool pictures) {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a literal.
        char pattern[] = "/tmp/tovel-asset-browser-bench-XXXXXX";
        folder = mkdtemp(pattern);
        defaults = std::make_unique<UserDefaults>(folder / "settings.json");
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder.string());
        // Nothing listens there: the cached pictures are all there is.
        configuration.projectServerURL = "http://127.0.0.1:9";
        configuration.editClientPath = "/nonexistent/tovel_edit_client";
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        EditorModelServices services = testModelServices(*defaults, scheduler, clock, [](const std::string&) {});
        model = std::make_unique<EditorModel>(configuration, services);

        std::vector<ProjectAssetItem> assets;
        for (int i = 0; i < kTiles; ++i) {
            ProjectAssetItem item;
            item.folder = "Textures";
            item.name = "Tile " + std::to_string(i) + (pictures ? ".png" : ".ttf");
            item.path = item.folder + "/" + item.name;
            item.kind = pictures ? "Image" : "Font";
            item.sourceGeneration = "1";
            assets.push_back(item);
            if (pictures) {
                // Server pictures are 256 across; the tile scales them down.
                QImage picture(256, 256, QImage::Format_ARGB32_Premultiplied);
                // Hues run from 0 to 354 in steps of 6, inside the 0 to 359 that fromHsv accepts,
                // so each tile has its own colour.
                picture.fill(QColor::fromHsv(i * 6, 160, 220));
                // This key has to match the state key projectAssetPreviewSpec gives the asset;
                // with another text the tile would look at a different state and miss the picture.
                auto state = model->assetPreviewStore().imageState(
                    "project-preview-state|" + model->projectAssetScopeCachePrefix() + "|" + item.path, false);
                state->publish(picture, model->projectAssetPreviewCacheKey(item));
            }
        }
        auto snapshot = std::make_shared<EditorClientDocumentSnapshot>(makeSnapshot(StageInspection{}, assets));
        model->clientDocument().publish(snapshot, true, true);
        model->clientDocument().projectProjection().receive(snapshot);
        pane = std::make_unique<ProjectPane>(*model, ProjectPaneHooks{});
        // Each item lies in "Textures", so selecting that folder brings up all the tiles.
        pane->browser().setBrowserSelection(ProjectBrowserSelection::forFolder("Textures"));
        pane->refresh();
        // Ten tiles to a line, six lines: the whole folder on one page.
        pane->resize(1400, 760);
        pane->show();
        // Delivers the pending show and resize events, so the viewport has its final size before
        // the layout is forced and the target image is sized from it.
        QApplication::processEvents();
        pane->view().doItemsLayout();
        QWidget* viewport = pane->view().viewport();
        target = QImage(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    }
    // The pane holds a reference to the model and so goes first; the model goes before the folder
    // its settings live in. The error code keeps a failed removal from throwing out of the
    // destructor.
    ~Page() {
        pane.reset();
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Clearing the target is part of the timed work in both benchmarks, so it adds the same to
    // each figure.
    void paint() {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        pane->view().viewport()->render(&painter);
    }
};

void PaintPageOfCachedPictures(benchmark::State& state) {
    ensureApplication();
    Page page(true);
    // This paint is outside the timed loop, so work done only once is not measured. The count
    // after it must be 60, or the figure would stand for fewer pictures than the symbols page has
    // tiles.
    page.paint();
    if (page.pane->previews().count() != static_cast<std::size_t>(kTiles)) {
        state.SkipWithError("not every tile was on the page");
        return;
    }
    for (auto _ : state) page.paint();
}
BENCHMARK(PaintPageOfCachedPictures)->Unit(benchmark::kMillisecond);

// Fonts have no preview support, so these tiles draw symbols, and there is no preview count to
// check.
void PaintPageOfSymbols(benchmark::State& state) {
    ensureApplication();
    Page page(false);
    page.paint();
    for (auto _ : state) page.paint();
}
BENCHMARK(PaintPageOfSymbols)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor
