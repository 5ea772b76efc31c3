// Editor start to a usable window on scenes of real size: the real
// TovelUsdEditor hosted on the real project server over a copy of Garden,
// as it is and with a crowd of prims added under World (10,000 and 50,000
// prims in all), on the X server this program runs under. Times, from the
// editor's start, its first picture of the scene (the viewport showing
// more than one colour) and its usable hierarchy (the scene's rows listed
// in the accessibility tree, which the editor answers from its GUI thread:
// a frozen window answers nothing). Goal: first picture within 3 s at
// 10,000 prims and 10 s at 50,000, each printed beside Garden's.
//
//   scripts/journeys/under-xvfb 1280x800 build/apps/usd_editor/journeys/tovel_editor_open_bench
//
// The in-process viewport (the software renderer under xvfb) unless
// TOVEL_JOURNEY_BACKEND says otherwise.

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/large_scene.hpp"

namespace tovel::editor::journeys {
namespace {

void measureOpen(benchmark::State& state, int prims, double goalSeconds) {
    ::setenv("TOVEL_JOURNEY_BACKEND", "in-process", 0);
    double picture = 0;
    double hierarchy = 0;
    int held = 0;
    for (auto _ : state) {
        JourneySession session("open-bench-" + std::to_string(prims));
        JourneyServer& served = session.startServer();
        if (prims > 0) held = addCrowd(served.project() / kMainScene, prims);
        EditorOptions options;
        options.arguments = session.hostedArguments(served);
        options.ready = EditorReady::window;
        const auto start = Clock::now();
        JourneyEditor& editor = session.startEditor(options);
        editor.waitForScene(kStartCap);
        picture = Seconds(Clock::now() - start).count();
        editor.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "World"; },
                           "the scene's rows in the hierarchy", kStartCap);
        hierarchy = Seconds(Clock::now() - start).count();
        state.SetIterationTime(picture);
    }
    state.counters["prims"] = held;
    state.counters["first_picture_s"] = picture;
    state.counters["usable_hierarchy_s"] = hierarchy;
    if (goalSeconds > 0) {
        state.counters["goal_first_picture_s"] = goalSeconds;
        state.SetLabel(picture <= goalSeconds ? "goal met" : "goal NOT met");
    } else {
        state.SetLabel("Garden, for comparison");
    }
}

void Garden(benchmark::State& state) { measureOpen(state, 0, 0); }
void TenThousandPrims(benchmark::State& state) { measureOpen(state, 10000, 3); }
void FiftyThousandPrims(benchmark::State& state) { measureOpen(state, 50000, 10); }

BENCHMARK(Garden)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(TenThousandPrims)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(FiftyThousandPrims)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tovel::editor::journeys
