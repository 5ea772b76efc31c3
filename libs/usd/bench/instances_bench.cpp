// A prototype's instances asked for on a stage of 50,000 prims holding four
// instances of one asset, against the same on a stage of 500: what a tool
// pays each time an edit touches a prototype and it looks for the instances
// that show it. The stage keeps its instances, so the ratio stays near 1
// however many plain prims there are; a walk of the stage would show the
// size ratio (100).
//
//   build/libs/usd/bench/tovel_usd_bench --benchmark_filter='StageInstancesOfAPrototype'

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "libs/usd/usd/stage.hpp"

namespace tovel::usd::bench {
namespace {

constexpr int kPrimsPerGroup = 100;
constexpr int kInstances = 4;

// /World/G<g>/P<p> plain prims, and /World/G<g>/Inst in the first few
// groups: instances of one asset, sharing one prototype.
struct InstancedScene {
    SdfLayerRefPtr asset = SdfLayer::CreateAnonymous("instanced_asset.usda");
    UsdStageRefPtr stage;
    UsdPrim prototype;

    explicit InstancedScene(int prims) {
        asset->ImportFromString("#usda 1.0\n(defaultPrim = \"Asset\")\n"
                                "def Xform \"Asset\" { def Xform \"Part\" { double size = 1 } }\n");
        std::string text = "#usda 1.0\ndef Xform \"World\"\n{\n";
        for (int g = 0; g < prims / kPrimsPerGroup; ++g) {
            text += "    def Xform \"G" + std::to_string(g) + "\"\n    {\n";
            for (int p = 0; p < kPrimsPerGroup; ++p) text += "        def Xform \"P" + std::to_string(p) + "\" {}\n";
            if (g < kInstances)
                text += "        def \"Inst\" (instanceable = true references = @" + asset->GetIdentifier() + "@) {}\n";
            text += "    }\n";
        }
        text += "}\n";
        SdfLayerRefPtr root = SdfLayer::CreateAnonymous("instanced.usda");
        root->ImportFromString(text);
        stage = UsdStage::Open(root);
        const auto prototypes = stage->GetPrototypes();
        if (prototypes.size() != 1) throw std::runtime_error("the scene should have one prototype");
        prototype = prototypes.front();
    }

    double ask() const {
        const auto start = std::chrono::steady_clock::now();
        const std::size_t found = prototype.GetInstances().size();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (found != kInstances) throw std::runtime_error("the instances were not all found");
        return seconds;
    }
};

// Microseconds per GetInstances on 500 prims and on 50,000, and the ratio.
void StageInstancesOfAPrototype(benchmark::State& state) {
    const InstancedScene small(500), large(50000);
    double small_total = 0, large_total = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        small_total += small.ask();
        large_total += large.ask();
        ++rounds;
    }
    state.counters["small_us"] = 1e6 * small_total / double(rounds);
    state.counters["large_us"] = 1e6 * large_total / double(rounds);
    state.counters["ratio"] = large_total / small_total;
}
BENCHMARK(StageInstancesOfAPrototype)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovel::usd::bench
