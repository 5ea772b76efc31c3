// CPU of an idle editor: the real TovelUsdEditor hosted on the real project
// server over a copy of Garden (as it is, and with a crowd of prims added
// under World, 50,000 prims in all), on the X server this program runs under,
// left alone (nothing selected, the pointer outside the viewport) once its
// scene has settled. Counts the CPU seconds of the editor and every process
// it started (the viewport server, out of process) over the idle span, as a
// share of one core. Goal: at most 0.05 of one core in either backend.
//
//   scripts/journeys/under-xvfb 1280x800 build/apps/usd_editor/journeys/tovel_editor_idle_bench
//
// TOVEL_IDLE_SECONDS sets the span (30 by default). The editor with its
// viewport pane never drawing, for the editor's own idle cost, is measured
// by apps/usd_editor/viewport/bench/idle_viewport_cpu.

#include <cstdlib>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/large_scene.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr double kGoalCoreShare = 0.05;

std::chrono::seconds idleSpan() {
    const char* text = std::getenv("TOVEL_IDLE_SECONDS");
    const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 30);
}

void measureIdle(benchmark::State& state, const char* backend, int prims) {
    // The session takes its backend from the environment, as under CTest.
    ::setenv("TOVEL_JOURNEY_BACKEND", backend, 1);
    double share = 0;
    for (auto _ : state) {
        JourneySession session(std::string("idle-cpu-bench-") + std::to_string(prims));
        int held = 0;
        if (prims > 0) {
            held = startAmongCrowd(session, prims);
        } else {
            session.start();
        }
        state.counters["prims"] = held;
        session.leaveAlone();
        const double cpuStart = session.cpuSeconds();
        const auto start = Clock::now();
        std::this_thread::sleep_for(idleSpan());
        share = (session.cpuSeconds() - cpuStart) / Seconds(Clock::now() - start).count();
        state.SetIterationTime(Seconds(Clock::now() - start).count());
    }
    state.counters["core_share"] = share;
    state.counters["goal_core_share"] = kGoalCoreShare;
    state.SetLabel(share <= kGoalCoreShare ? "goal met" : "goal NOT met");
}

void InProcess(benchmark::State& state) { measureIdle(state, "in-process", 0); }
void OutOfProcess(benchmark::State& state) { measureIdle(state, "out-of-process", 0); }
void InProcessFiftyThousandPrims(benchmark::State& state) { measureIdle(state, "in-process", 50000); }
void OutOfProcessFiftyThousandPrims(benchmark::State& state) { measureIdle(state, "out-of-process", 50000); }

BENCHMARK(InProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(OutOfProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(InProcessFiftyThousandPrims)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(OutOfProcessFiftyThousandPrims)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tovel::editor::journeys
