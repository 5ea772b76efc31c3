// Select All on a 50,000-prim stage (/World with 50 groups of 999 entities)
// through the model, beside its floor: collecting the same entity paths and
// looking each up in a hash map. One pass each, repeated: on a shared
// machine a single pass swings by twice its time, so compare the medians;
// the goal is at most 4 times the floor.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>
#include <string>
#include <unordered_map>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {
namespace {

StageInspection fiftyThousandPrims() {
    StageInspection stage;
    const auto add = [&](const std::string& path, const std::string& parent) {
        UsdPrimDetail detail;
        detail.path = path;
        detail.name = path.substr(path.rfind('/') + 1);
        detail.parent = parent;
        detail.typeName = "Xform";
        detail.entityPath = path;
        detail.badges = {"entity"};
        stage.prims.push_back(std::move(detail));
    };
    add("/World", "/");
    for (int group = 0; group < 50; ++group) {
        const std::string groupPath = "/World/G" + std::to_string(group);
        add(groupPath, "/World");
        for (int entity = 0; entity < 999; ++entity) add(groupPath + "/E" + std::to_string(entity), groupPath);
    }
    return stage;
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "select_all_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_SelectAllScenePrims(benchmark::State& state) {
    application();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tovel-select-all-bench";
    std::filesystem::create_directories(folder);
    UserDefaults defaults(folder / "settings.json");
    ManualMonotonicClock clock;
    ManualScheduler scheduler(clock);
    EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder.string());
    configuration.editClientPath = "/nonexistent/tovel_edit_client";
    configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
    configuration.toolClientPath = "/nonexistent/tovel_tool_client";
    EditorModelServices services = testModelServices(defaults, scheduler, clock, [](const std::string&) {});
    EditorModel model(configuration, services);
    model.setStage(fiftyThousandPrims());
    for (auto _ : state) {
        model.selectAllScenePrims();
        state.PauseTiming();
        state.counters["selected"] = static_cast<double>(model.session().selection().paths.size());
        model.select(std::string(), false);  // the next run is a change again
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectAllScenePrims)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_CollectEntityPathsAndLookUp(benchmark::State& state) {
    const StageInspection stage = fiftyThousandPrims();
    std::unordered_map<std::string, const UsdPrimDetail*> byPath;
    for (const UsdPrimDetail& prim : stage.prims) byPath.emplace(prim.path, &prim);
    for (auto _ : state) {
        std::vector<std::string> paths;
        paths.reserve(stage.prims.size());
        for (const UsdPrimDetail& prim : stage.prims) {
            if (!prim.entityPath.empty()) paths.push_back(prim.entityPath);
        }
        std::size_t found = 0;
        for (const std::string& path : paths) found += byPath.count(path);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_CollectEntityPathsAndLookUp)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor
