// The inspector column on a large prim, each figure beside the plain way:
// - building the column for a prim with 1,000 raw attributes (section open)
//   and 10 components of 20 number properties, beside a plain QVBoxLayout
//   of the same 1,200 rows of three QLabels (goal: at most 3 times);
// - refreshing it after one value changed (goal: at most 0.2 times its own
//   build);
// - committing one value through the numeric control with 50,000 prims in
//   the stage, beside 100 prims (goal: at most 1.5 times).
// Run offscreen (QT_QPA_PLATFORM=offscreen is set when missing).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/component_card.hpp"
#include "apps/usd_editor/inspector/inspector_pane.hpp"
#include "apps/usd_editor/inspector/property_row.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {
namespace {

// Static argc and argv outlive the application, which refers to them until the end. The platform
// has to be chosen before the constructor runs, and a value already set from outside wins.
QApplication& application() {
    static int argc = 1;
    static char name[] = "tovel_editor_inspector_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A model without helper programs; the queue is held so commits stay queued.
struct BenchModel {
    // Builds a model over a flat stage of the given number of prims, /World/Prim0 upwards. The
    // application comes first so that Qt is running before any model object exists. An existing
    // folder from an earlier run is reused, since create_directories does not fail on it.
    explicit BenchModel(int prims) {
        application();
        folder = std::filesystem::temp_directory_path() / "tovel-inspector-bench";
        std::filesystem::create_directories(folder);
        defaults = std::make_unique<UserDefaults>(folder / "settings.json");
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder.string());
        configuration.projectServerURL = "";
        configuration.editClientPath = "/nonexistent/tovel_edit_client";
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        EditorModelServices services = testModelServices(*defaults, scheduler, clock, [](const std::string&) {});
        services.randomSeed = 3;
        model = std::make_unique<EditorModel>(configuration, services);
        // The set is empty but present, and passing it is the step that holds the queue.
        model->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
        StageInspection stage;
        TextMap<UsdPrimDetail> byPath;
        for (int index = 0; index < prims; ++index) {
            UsdPrimDetail prim;
            prim.path = "/World/Prim" + std::to_string(index);
            prim.name = "Prim" + std::to_string(index);
            prim.entityPath = prim.path;
            // The index takes its copy first. The push below moves from prim, so the other order
            // would index emptied records.
            byPath.emplace(prim.path, prim);
            stage.prims.push_back(std::move(prim));
        }
        model->setStage(std::move(stage));
        model->stageStore().setIndex(std::move(byPath), {});
    }
    // Members are destroyed in reverse order, so the model goes before the scheduler, clock and
    // defaults its services were made from. The scheduler takes the clock, which is why the clock
    // is declared ahead of it.
    std::filesystem::path folder;
    std::unique_ptr<UserDefaults> defaults;
    ManualMonotonicClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<EditorModel> model;
};

// One prim with 1,000 attributes and 10 * 20 = 200 component properties makes the 1,200 rows that
// the plain column matches. The parameter changes a single property, value0 of Component0, so two
// selections with different arguments differ in exactly one value.
EditorSelectionSnapshot largeSelection(const std::string& changedValue = "1") {
    UsdPrimDetail prim;
    prim.path = "/World/Prim0";
    prim.name = "Prim0";
    prim.typeName = "Xform";
    prim.entityPath = prim.path;
    for (int index = 0; index < 1000; ++index) {
        UsdAttribute attribute;
        attribute.name = "custom:attribute" + std::to_string(index);
        attribute.type = "float";
        attribute.value = std::to_string(index);
        prim.attributes.push_back(std::move(attribute));
    }
    EditorSelectionSnapshot snapshot;
    snapshot.entityPath = prim.path;
    snapshot.entityPaths = {prim.path};
    for (int type = 0; type < 10; ++type) {
        UsdComponent component;
        component.type = "Component" + std::to_string(type);
        component.enabled = true;
        for (int index = 0; index < 20; ++index) {
            ComponentProperty property;
            property.name = "value" + std::to_string(index);
            property.kind = "number";
            property.value = (type == 0 && index == 0) ? changedValue : "1";
            component.properties.push_back(std::move(property));
        }
        snapshot.components.push_back(std::move(component));
    }
    // The prim is moved in last because its path is still read above.
    snapshot.prim = std::move(prim);
    return snapshot;
}

// A new pane is built and destroyed in each pass, so both are timed, as for the plain column
// below. The model and the selection are made once, outside the loop.
void BM_BuildInspectorColumn(benchmark::State& state) {
    BenchModel bench(1);
    bench.model->session().inspector().setSceneSnapshot(largeSelection());
    for (auto _ : state) {
        InspectorPane pane(*bench.model);
        // The section has to be open before the refresh, because a collapsed one returns before it
        // creates any attribute row.
        pane.viewState().attributesExpanded = true;
        pane.refreshNow();
        benchmark::DoNotOptimize(pane.cards().size());
    }
}
BENCHMARK(BM_BuildInspectorColumn)->Unit(benchmark::kMillisecond);

// The plain column has the same number of rows with three labels each, but no model, no override
// dots and no editing. It is never shown, so the figure is for building widgets and not for
// painting.
void BM_BuildPlainLabelColumn(benchmark::State& state) {
    application();
    for (auto _ : state) {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        for (int row = 0; row < 1200; ++row) {
            auto* line = new QWidget(&column);
            auto* lineLayout = new QHBoxLayout(line);
            lineLayout->addWidget(new QLabel(QStringLiteral("name"), line));
            lineLayout->addWidget(new QLabel(QStringLiteral("float"), line));
            lineLayout->addWidget(new QLabel(QString::number(row), line));
            layout->addWidget(line);
        }
        benchmark::DoNotOptimize(layout->count());
    }
}
BENCHMARK(BM_BuildPlainLabelColumn)->Unit(benchmark::kMillisecond);

// The pane is built once and then refreshed in place, so the figure shows what reusing the
// existing widgets saves over a full build.
void BM_RefreshAfterOneValueChanged(benchmark::State& state) {
    BenchModel bench(1);
    bench.model->session().inspector().setSceneSnapshot(largeSelection());
    InspectorPane pane(*bench.model);
    pane.viewState().attributesExpanded = true;
    pane.refreshNow();
    int flip = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The value alternates between 2 and 3, and the column starts with 1, so every pass brings
        // a real change. Making the snapshot is costly itself and is kept out of the time by the
        // pause.
        bench.model->session().inspector().setSceneSnapshot(largeSelection(std::to_string(2 + (flip++ % 2))));
        state.ResumeTiming();
        pane.refreshNow();
    }
}
BENCHMARK(BM_RefreshAfterOneValueChanged)->Unit(benchmark::kMillisecond);

// The inspected prim is cut down to one component and no attributes, so the column stays the same
// small size for both arguments. What differs is the number of prims in the stage, and a commit
// that walked the stage would show up as a larger figure for 50,000.
void BM_CommitThroughTheNumericControl(benchmark::State& state) {
    BenchModel bench(static_cast<int>(state.range(0)));
    EditorSelectionSnapshot snapshot = largeSelection();
    snapshot.prim->attributes.clear();
    snapshot.components.resize(1);
    bench.model->session().inspector().setSceneSnapshot(snapshot);
    InspectorPane pane(*bench.model);
    pane.refreshNow();
    // The control is looked up once, ahead of the loop, so finding it is not part of the measured
    // commit.
    RetainedNumericControlView& control = *pane.card("Component0")->row("value0")->numericControls().front();
    int value = 0;
    for (auto _ : state) {
        // The number rises with each pass, so no two passes commit the same text.
        const QString text = QString::number(++value);
        control.field()->setText(text);
        // setText does not emit textEdited, which Qt keeps for typing by the user. Both signals
        // are therefore sent by hand, in the order in which typing and then leaving the field
        // would send them.
        emit control.field()->textEdited(text);
        emit control.field()->editingFinished();
    }
}
BENCHMARK(BM_CommitThroughTheNumericControl)->Arg(100)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovel::editor
