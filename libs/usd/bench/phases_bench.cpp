// Time per phase on the benchmark inputs (see bench_inputs.hpp): reading
// the root layer, and writing it as text. Reading text also reports its
// peak memory: the growth of the process' resident high-water mark while
// the layer is read, in MiB and as a multiple of the file's size.
//
//   build/libs/usd/bench/tovel_usd_bench --benchmark_filter=Phase
// TOVEL_USD_BENCH_DIR keeps the generated inputs between runs.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <string>

#include "libs/usd/bench/bench_inputs.hpp"
#include "libs/usd/sdf/layer.hpp"

namespace tovel::usd::bench {
namespace {

std::size_t status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stoul(line.substr(std::string(key).size()));
    return 0;
}

// Resets the high-water mark to the current resident size, after giving
// freed memory back: otherwise a read that reuses memory an earlier one
// freed would show no growth at all.
void reset_peak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void ReadLayer(benchmark::State& state, const std::string& name) {
    BenchInput in = input(name);
    double file_mib = double(std::filesystem::file_size(in.root)) / (1024.0 * 1024.0);
    double peak_mib = 0;
    for (auto _ : state) {
        reset_peak();
        std::size_t before = status_kib("VmRSS:");
        SdfLayerRefPtr layer = SdfLayer::FindOrOpen(in.root.string());
        if (!layer) return state.SkipWithError(SdfLayer::OpenError().c_str());
        peak_mib = std::max(peak_mib, double(status_kib("VmHWM:") - before) / 1024.0);
        state.PauseTiming();
        layer.reset();  // freeing is not reading
        state.ResumeTiming();
    }
    state.counters["file_MiB"] = file_mib;
    state.counters["peak_MiB"] = peak_mib;
    state.counters["peak_per_file"] = peak_mib / file_mib;
}

void WriteText(benchmark::State& state, const std::string& name) {
    BenchInput in = input(name);
    SdfLayerRefPtr layer = SdfLayer::FindOrOpen(in.root.string());
    if (!layer) return state.SkipWithError(SdfLayer::OpenError().c_str());
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = layer->ExportToString();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

const bool registered = [] {
    for (const auto& name : input_names()) {
        benchmark::RegisterBenchmark(("Phase/ReadLayer/" + name).c_str(), ReadLayer, name)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("Phase/WriteText/" + name).c_str(), WriteText, name)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return true;
}();

}  // namespace
}  // namespace tovel::usd::bench
