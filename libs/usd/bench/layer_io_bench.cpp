// Throughput of the layer formats on the largest corpus files: text read,
// text write and crate read, reported as bytes per second.
//
//   build/libs/usd/bench/tovel_usd_bench [--benchmark_filter=...]
// TOVEL_USD_CORPUS overrides where the corpus is.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "libs/usd/ar/package.hpp"
#include "libs/usd/sdf/crate_reader.hpp"
#include "libs/usd/sdf/text_reader.hpp"
#include "libs/usd/sdf/text_writer.hpp"

namespace {

using namespace tovel::usd;

std::filesystem::path corpus() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("TOVEL_USD_CORPUS"); env && *env) return env;
    return TOVEL_USD_CORPUS_DEFAULT;
}

// A file that cannot be opened gives an empty string rather than an error; the benchmarks treat
// empty input as a reason to skip.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The largest text layer of the corpus.
const std::string& largest_text() {
    // The static runs the search and the read once, on the first call. Callers ask for the text
    // before their timing loop, so neither is measured.
    static const std::string text = [] {
        std::filesystem::path best;
        std::uintmax_t best_size = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus() / "cases")) {
            if (!entry.is_regular_file()) continue;
            auto ext = entry.path().extension();
            if (ext != ".usda" && ext != ".usd") continue;
            // The match is against the whole path, so a folder with this in its name excludes
            // everything beneath it.
            if (entry.path().string().find("parse_bad") != std::string::npos) continue;
            // The comparison is strict, so among files of equal size the first one visited stays,
            // and an empty file is never chosen.
            if (entry.file_size() > best_size) best = entry.path(), best_size = entry.file_size();
        }
        return best.empty() ? std::string() : read_bytes(best);
    }();
    return text;
}

// The largest crate layer: the one inside the largest package.
const std::string& largest_crate() {
    static const std::string crate = [] {
        auto path = corpus() / "cases" / "wg_usdz_cesium_man" / "CesiumMan.usdz";
        // A missing package gives an empty string, which makes CrateRead skip instead of throwing.
        if (!std::filesystem::exists(path)) return std::string();
        ArZipPackage package(std::make_shared<const std::string>(read_bytes(path)), path.string());
        // The first .usdc member in the package's listing order wins. It is returned as a string
        // of its own, since the package is local to this lambda.
        for (const auto& member : package.GetFileNames())
            if (member.ends_with(".usdc")) return *package.Read(member);
        return std::string();
    }();
    return crate;
}

void TextRead(benchmark::State& state) {
    const std::string& text = largest_text();
    if (text.empty()) return state.SkipWithError("corpus not found");
    for (auto _ : state) {
        // Fresh data on each pass keeps one read from adding to the last. It is also destroyed
        // inside the loop, so the time includes freeing it.
        SdfLayerData data;
        SdfReadTextLayer(text, "bench.usda", data);
        benchmark::DoNotOptimize(data.size());
    }
    // The rate counts input bytes: 10 passes over a 2 MiB text report 20 MiB.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(TextRead)->Unit(benchmark::kMillisecond);

void TextWrite(benchmark::State& state) {
    const std::string& text = largest_text();
    if (text.empty()) return state.SkipWithError("corpus not found");
    SdfLayerData data;
    // Parsing happens once, ahead of the loop, so only the writer is timed.
    SdfReadTextLayer(text, "bench.usda", data);
    std::size_t written = 0;
    for (auto _ : state) {
        std::string out = SdfWriteTextLayer(data);
        // Output bytes are summed because the written text need not be as long as the text that
        // was read.
        written += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(written));
}
BENCHMARK(TextWrite)->Unit(benchmark::kMillisecond);

void CrateRead(benchmark::State& state) {
    const std::string& crate = largest_crate();
    if (crate.empty()) return state.SkipWithError("corpus not found");
    for (auto _ : state) {
        // As in TextRead, building and freeing the data are both part of the measured time.
        SdfLayerData data;
        SdfReadCrateLayer(crate, "bench.usdc", data);
        benchmark::DoNotOptimize(data.size());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(crate.size()));
}
BENCHMARK(CrateRead)->Unit(benchmark::kMillisecond);

}  // namespace
