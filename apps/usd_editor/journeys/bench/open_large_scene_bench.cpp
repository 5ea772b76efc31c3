// Editor start to a usable window on scenes of real size: the real
// TovelUsdEditor hosted on the real project server over a copy of Garden,
// as it is and with a crowd of prims added under World (10,000 and 50,000
// prims in all), on the X server this program runs under. Times, from the
// editor's start, its first picture of the scene (the viewport showing
// more than one colour) and its usable hierarchy (the scene's rows listed
// in the accessibility tree, which the editor answers from its GUI thread:
// a frozen window answers nothing), and the longest the window takes to
// answer from its start until both have shown. Goal: first picture within
// 3 s at 10,000 prims and 10 s at 50,000, each printed beside Garden's.
//
//   scripts/journeys/under-xvfb 1280x800 build/apps/usd_editor/journeys/tovel_editor_open_bench
//
// Each scene with the in-process viewport (the software renderer under
// xvfb) and with the viewport server; --benchmark_filter=in-process (or
// out-of-process) runs one.

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/large_scene.hpp"
#include "apps/usd_editor/journeys/window_answers.hpp"

namespace tovel::editor::journeys {
namespace {

bool isWorldRow(const ProbeNode& node) { return isItem(node) && node.name == "World"; }

void measureOpen(benchmark::State& state, const char* backend, int prims, double goalSeconds) {
    // The session takes its backend from the environment, as under CTest.
    ::setenv("TOVEL_JOURNEY_BACKEND", backend, 1);
    std::optional<double> picture;
    std::optional<double> hierarchy;
    double longestAnswer = 0;
    int held = 0;
    for (auto _ : state) {
        JourneySession session(std::string("open-bench-") + std::to_string(prims));
        JourneyServer& served = session.startServer();
        if (prims > 0) held = addCrowd(served.project() / kMainScene, prims);
        EditorOptions options;
        options.arguments = session.hostedArguments(served);
        options.ready = EditorReady::window;
        const auto start = Clock::now();
        JourneyEditor& editor = session.startEditor(options);
        picture.reset();
        hierarchy.reset();
        // The picture and the rows are looked for between probes, so the
        // window is asked to answer all the while the scene lands.
        longestAnswer = longestProbe(
            editor,
            [&](const ProbeTree& tree) {
                if (!hierarchy && tree.find(isWorldRow)) hierarchy = Seconds(Clock::now() - start).count();
                // Timed after the look, which may wait on a probe of its own.
                if (!picture && editor.sceneShownAfter(tree)) picture = Seconds(Clock::now() - start).count();
                return picture && hierarchy;
            },
            kStartCap);
        if (!picture) throw std::runtime_error("the viewport never showed the scene; log:\n" + editor.log());
        if (!hierarchy) throw std::runtime_error("the hierarchy never listed the scene's rows; log:\n" + editor.log());
        state.SetIterationTime(*picture);
    }
    const double shown = picture.value_or(0);
    state.counters["prims"] = held;
    state.counters["first_picture_s"] = shown;
    state.counters["usable_hierarchy_s"] = hierarchy.value_or(0);
    state.counters["longest_answer_s"] = longestAnswer;
    if (goalSeconds > 0) {
        state.counters["goal_first_picture_s"] = goalSeconds;
        state.SetLabel(shown <= goalSeconds ? "goal met" : "goal NOT met");
    } else {
        state.SetLabel("Garden, for comparison");
    }
}

BENCHMARK_CAPTURE(measureOpen, Garden/in-process, "in-process", 0, 0)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(measureOpen, TenThousandPrims/in-process, "in-process", 10000, 3)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(measureOpen, FiftyThousandPrims/in-process, "in-process", 50000, 10)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(measureOpen, Garden/out-of-process, "out-of-process", 0, 0)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(measureOpen, TenThousandPrims/out-of-process, "out-of-process", 10000, 3)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(measureOpen, FiftyThousandPrims/out-of-process, "out-of-process", 50000, 10)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tovel::editor::journeys
