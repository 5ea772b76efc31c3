// What the warm edit helper saves: 200 component sets sent through one
// running `tovel_edit_client --stdio` beside 200 one-shot runs of the same
// program, both against the real project server over a temporary copy of
// the Garden sample. One run each; the warm helper should take at most a
// fifth of the one-shot time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "apps/usd_editor/model/process/persistent_edit_client.hpp"
#include "apps/usd_editor/model/process/run_process.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"

namespace tovel::editor {
namespace {

constexpr int kEdits = 200;

// One server for both benchmarks, stopped when the program ends.
struct BenchServer {
    std::filesystem::path folder;
    std::filesystem::path project;
    RunningProjectServer server;

    BenchServer() {
        folder = std::filesystem::temp_directory_path() /
                 ("tovel-edit-helper-bench-" + std::to_string(std::random_device{}()));
        project = folder / "Garden.tovelproject";
        std::filesystem::create_directories(folder);
        server = serveSampleCopy(TOVEL_EDITOR_PROJECT_SERVER, TOVEL_EDITOR_SAMPLE, project, folder);
    }
    ~BenchServer() {
        if (server.process) server.process->stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string scene() const { return (project / "Scenes" / "Main.usda").string(); }
};

BenchServer& benchServer() {
    static BenchServer server;
    return server;
}

ComponentAtomicOperation speed(int i) {
    return {ComponentOperationKind::set, "/World/Spinner", "Script", "speed", std::to_string(10 + i % 80)};
}

void WarmHelper200ComponentSets(benchmark::State& state) {
    BenchServer& bench = benchServer();
    if (bench.server.address.empty()) {
        state.SkipWithError("the project server did not start");
        return;
    }
    PersistentEditClient client({TOVEL_EDITOR_EDIT_CLIENT, bench.server.address, "bench", "tovel-usd-editor-bench",
                                 bench.scene(), "main", "", ""});
    client.prewarm();
    client.waitForPrewarm();  // the editor warms its helper ahead of the first edit
    for (auto _ : state) {
        for (int i = 0; i < kEdits; ++i) benchmark::DoNotOptimize(client.submit(speed(i).stdioCommand(0), true));
    }
    state.counters["edits"] = kEdits;
}

void OneShot200ComponentSets(benchmark::State& state) {
    BenchServer& bench = benchServer();
    if (bench.server.address.empty()) {
        state.SkipWithError("the project server did not start");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kEdits; ++i) {
            std::vector<std::string> arguments = speed(i).arguments(bench.server.address, 0, "bench", "main");
            // The connection options go before the address, as the editor sends them.
            const auto address = std::find(arguments.begin(), arguments.end(), bench.server.address);
            arguments.insert(address, {"--client-id", "tovel-usd-editor-bench", "--scene", bench.scene()});
            benchmark::DoNotOptimize(runProcess(TOVEL_EDITOR_EDIT_CLIENT, arguments, "", true));
        }
    }
    state.counters["edits"] = kEdits;
}

BENCHMARK(WarmHelper200ComponentSets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OneShot200ComponentSets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovel::editor
