// 1,000 steps of a hierarchy divider drag on the real window with every pane
// slot filled, beside the same widths set on the same child widgets
// directly: what the window's own layout adds to a drag.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QTest>

#include "apps/usd_editor/app/dividers/pane_divider.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/pane_slot.hpp"
#include "apps/usd_editor/app/window/top_workspace_pane.hpp"
#include "apps/usd_editor/model/settings/user_defaults.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace {

using namespace tovel::editor;

// Two benchmarks run against the same kind of offscreen window, each building its own before
// timing starts. One sends synthetic mouse events to the hierarchy divider, so every move goes
// through the window's own handling. The other computes the geometry itself and sets it on the
// column, viewport slot and divider. Both wrap their step at 200 pixels, so 1,000 steps sweep the
// same range five times.
constexpr int kSteps = 1000;

// Built on first call and never deleted, so no Qt teardown runs at exit. QApplication keeps a
// reference to argc and uses argv for its whole life, hence the statics.
QApplication& application() {
    static int argc = 1;
    static char name[] = "tovel_editor_window_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The final 0 keeps a platform the caller has already set; offscreen is only the default.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

struct Window {
    Window() {
        application();
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, "/tmp");
        configuration.projectServerURL = "";
        configuration.editClientPath = "/nonexistent/tovel_edit_client";
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        EditorModelServices services = testModelServices(defaults, scheduler, clock, [](const std::string&) {});
        model = std::make_unique<EditorModel>(configuration, services);
        view = std::make_unique<ContentView>(*model);
        // Every slot filled, as in a full window.
        view->setHierarchyPane(new QWidget);
        view->setLayersPane(new QWidget);
        view->setViewportPane(new QWidget);
        view->setInspectorPane(new QWidget);
        view->setProjectPane(new QWidget);
        view->resize(1600, 1000);
        view->show();
        QApplication::processEvents();
    }
    // Order matters: the scheduler takes the clock declared above it, and destruction runs in
    // reverse, so the view goes before the model it was built on.
    UserDefaults defaults{"/tmp/tovel_editor_window_bench_settings.json"};
    ManualMonotonicClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<EditorModel> model;
    std::unique_ptr<ContentView> view;
};

void BM_HierarchyDividerDrag(benchmark::State& state) {
    Window window;
    PaneDivider& divider = window.view->hierarchyDivider();
    // Pointer positions fixed on the screen; the divider moves with its line.
    const QPoint start = divider.mapToGlobal(divider.rect().center());
    for (auto _ : state) {
        QTest::mousePress(&divider, Qt::LeftButton, {}, divider.mapFromGlobal(start));
        for (int step = 0; step < kSteps; ++step) {
            // The local position is mapped anew each step because the divider may have moved since
            // the last one; a position mapped once would drift with it.
            QTest::mouseMove(&divider, divider.mapFromGlobal(start + QPoint(step % 200, 0)));
        }
        QTest::mouseRelease(&divider, Qt::LeftButton, {}, divider.mapFromGlobal(start));
    }
    benchmark::DoNotOptimize(window.view->state().hierarchyWidth);
}

void BM_SetWidthsDirectly(benchmark::State& state) {
    Window window;
    QWidget& column = window.view->hierarchyColumn();
    QWidget& viewport = window.view->viewportSlot();
    PaneDivider& divider = window.view->hierarchyDivider();
    const int height = column.height();
    const int rowWidth = window.view->topWorkspacePane().width();
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            // Widths run from 260 to 459. At 260 the divider takes x = 260 and the viewport starts
            // at 261, so the three widths always add up to rowWidth.
            const int width = 260 + step % 200;
            column.setGeometry(0, 0, width, height);
            viewport.setGeometry(width + 1, 0, rowWidth - width - 1, height);
            divider.placeOverSlot(QRect(width, 0, 1, height));
        }
    }
}

// One iteration is a whole drag, so the reported time covers 1,000 steps, not one.
BENCHMARK(BM_HierarchyDividerDrag)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetWidthsDirectly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
