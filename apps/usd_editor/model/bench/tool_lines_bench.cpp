// 10,000 watcher selection lines from 50 clients, each naming 100 prim paths
// (client c's line k names /World/G<(c + k) % 10>/P0 ... P99, so clients
// share paths and the per-path lists fill to their limit), through the
// model's handleToolLine, beside parsing the same lines with nlohmann-json
// alone. One run each; the goal is at most 4 times the parse, and both times
// are printed.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {
namespace {

// Generates a fixed set of JSON selection lines once, then times the editor model handling them
// all against a bare JSON parse of the same strings. Both benchmarks fetch the lines before their
// loops, so generating them is not timed. The model runs on manual clocks, so the wall time it is
// given moves only when the benchmark advances it between passes.
constexpr int kLines = 10'000;
constexpr int kClients = 50;
constexpr int kPathsPerLine = 100;

const std::vector<std::string>& selectionLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> made;
        made.reserve(kLines);
        for (int index = 0; index < kLines; ++index) {
            const int client = index % kClients;
            const int group = (client + index / kClients) % 10;
            std::string line = R"({"type":"selection","sourceClientId":"client-)" + std::to_string(client) +
                               R"(","displayName":"Client )" + std::to_string(client) +
                               R"(","color":"#3D8BFD","workspace":"main","activeLayer":"Layer)" +
                               std::to_string(client % 5) + R"(.usda","entityPaths":[)";
            for (int path = 0; path < kPathsPerLine; ++path) {
                if (path > 0) line += ',';
                line += "\"/World/G" + std::to_string(group) + "/P" + std::to_string(path) + "\"";
            }
            line += "]}";
            made.push_back(std::move(line));
        }
        return made;
    }();
    return lines;
}

// Function statics, since QCoreApplication refers to argc and argv for as long as it exists.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "tool_lines_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_HandleSelectionLines(benchmark::State& state) {
    application();
    const std::vector<std::string>& lines = selectionLines();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tovel-tool-lines-bench";
    std::filesystem::create_directories(folder);
    UserDefaults defaults(folder / "settings.json");
    ManualMonotonicClock clock;
    ManualScheduler scheduler(clock);
    // Declared before the model, so it outlives the model that is handed its address through the
    // services.
    ManualWallClock wall;
    EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder.string());
    configuration.editClientPath = "/nonexistent/tovel_edit_client";
    configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
    configuration.toolClientPath = "/nonexistent/tovel_tool_client";
    // Differs from every sourceClientId in the lines, which run from client-0 to client-49.
    configuration.clientId = "bench-editor";
    EditorModelServices services = testModelServices(defaults, scheduler, clock, [](const std::string&) {});
    services.wallClock = &wall;
    EditorModel model(configuration, services);
    for (auto _ : state) {
        for (const std::string& line : lines) model.handleToolLine(line);
        // The count is taken before the prune, which would otherwise empty what it measures. The
        // wall clock stood still during the pass, so all the presences are at least 11 seconds old
        // when pruned, and none of this is timed.
        state.PauseTiming();
        state.counters["paths"] = static_cast<double>(model.remoteSelectionPresencesByPath().size());
        wall.advance(std::chrono::seconds(11));
        model.pruneRemoteSelectionPresences();  // the next run starts empty
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HandleSelectionLines)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ParseSelectionLinesOnly(benchmark::State& state) {
    const std::vector<std::string>& lines = selectionLines();
    for (auto _ : state) {
        std::size_t paths = 0;
        for (const std::string& line : lines) {
            // Each line becomes a full document that is freed before the next, so the floor
            // includes allocating and releasing it.
            const nlohmann::json json = nlohmann::json::parse(line);
            paths += json["entityPaths"].size();
        }
        // Using the sum, 1,000,000 for a pass, keeps the compiler from dropping the work that
        // leads to it.
        benchmark::DoNotOptimize(paths);
    }
}
BENCHMARK(BM_ParseSelectionLinesOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor
