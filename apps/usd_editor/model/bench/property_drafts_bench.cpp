// One inspector change of a vector3 property on three selected entities
// (updateDraft: drafts, validity, canonical text, live previews, the
// deferred commit rescheduled) while 10,000 entities hold drafts, beside
// writing the same three values into a plain nested map of the same size.
// The goal is at most 10 times the plain write; both times are printed.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>
#include <string>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {
namespace {

constexpr int kDraftedEntities = 10'000;

std::string entity(int index) { return "/World/Props/Prop_" + std::to_string(index); }

std::vector<std::string> allEntities() {
    std::vector<std::string> paths;
    for (int i = 0; i < kDraftedEntities; ++i) paths.push_back(entity(i));
    return paths;
}

const std::vector<std::string> kTargets{entity(17), entity(4'242), entity(9'999)};
const std::string kValues[2] = {"1.5, 2, -3", "1.25, 2, -3"};

void PlainNestedMapWrite(benchmark::State& state) {
    ComponentDrafts drafts;
    for (const std::string& path : allEntities()) drafts[path]["Transform"]["position"] = "0,0,0";
    int flip = 0;
    for (auto _ : state) {
        const std::string& value = kValues[flip ^= 1];
        for (const std::string& path : kTargets) drafts[path]["Transform"]["position"] = value;
        benchmark::DoNotOptimize(drafts);
    }
}

void UpdateDraftVector3OnThreeEntities(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tovel-drafts-bench";
    std::filesystem::create_directories(folder);
    UserDefaults defaults(folder / "settings.json");
    ManualMonotonicClock clock;
    ManualScheduler scheduler{clock};
    EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder.string());
    configuration.editClientPath = "/nonexistent/tovel_edit_client";
    configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
    configuration.projectPath = "/work/Garden";
    configuration.scenePath = "/work/Garden/Scenes/Main.usda";
    EditorModelServices services = testModelServices(defaults, scheduler, clock, [](const std::string&) {});
    auto model = std::make_unique<EditorModel>(configuration, services);
    // Commits wait in the queue instead of reaching a helper.
    model->editQueue().setPendingAddedLayerActivationPreviousIdentifiers(std::set<std::string>{});
    model->updateDraftSnapshot(allEntities(), "Transform", "position", "0,0,0");
    EditorSelectionSnapshot snapshot;
    snapshot.entityPath = kTargets.front();
    snapshot.entityPaths = kTargets;
    model->session().inspector().setSceneSnapshot(snapshot);
    UsdComponent transform;
    transform.type = "Transform";
    ComponentProperty position;
    position.name = "position";
    position.kind = "vector3";
    position.value = "0,0,0";
    int flip = 0;
    for (auto _ : state) model->updateDraft(transform, position, kValues[flip ^= 1], true);
    if (model->drafts().size() != kDraftedEntities) state.SkipWithError("the drafts did not stay in place");
    model.reset();
    std::filesystem::remove_all(folder);
}

BENCHMARK(PlainNestedMapWrite);
BENCHMARK(UpdateDraftVector3OnThreeEntities);

}  // namespace
}  // namespace tovel::editor


