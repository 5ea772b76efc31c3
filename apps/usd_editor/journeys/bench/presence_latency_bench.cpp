// How soon another person's selection shows: two real TovelUsdEditors side
// by side, hosted on one real project server over a copy of Garden, on the X
// server this program runs under (2560x800 holds both). Editor A selects the
// Crate with a real click on its hierarchy row; from that click, the time
// until editor B's Crate row shows A's mark and until B's viewport draws A's
// outline around the Crate, each read from pictures of B's window. A clears
// its selection (and B shows nothing of it again) between rounds. Prints
// the median and the 95th percentile of each over the rounds. Goal: both
// within 1 s.
//
//   scripts/journeys/under-xvfb 2560x800 build/apps/usd_editor/journeys/tovel_editor_presence_bench
//
// TOVEL_PRESENCE_ROUNDS sets the number of selections (12 by default).
// Each backend is measured in turn.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/presence_marks.hpp"
#include "apps/usd_editor/journeys/screen_area.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr double kGoalSeconds = 1.0;

int rounds() {
    const char* text = std::getenv("TOVEL_PRESENCE_ROUNDS");
    const long count = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return count > 0 ? static_cast<int>(count) : 12;
}

// The value below which `share` of the sorted `values` lie (nearest rank).
double percentile(std::vector<double> values, double share) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

struct Shown {
    std::optional<double> row;
    std::optional<double> viewport;
};

void measurePresence(benchmark::State& state, const char* backend) {
    ::setenv("TOVEL_JOURNEY_BACKEND", backend, 1);
    std::vector<double> rowTimes;
    std::vector<double> viewportTimes;
    int missed = 0;
    for (auto _ : state) {
        JourneySession session(std::string("presence-bench"));
        XDisplay& x = session.x();
        const TwoPeople people = startTwoPeopleWithNothingSelected(session);
        JourneyEditor& a = people.a;
        JourneyEditor& b = people.b;
        const QImage& bViewport = people.bViewport;
        const QRect& crate = people.bCrate;
        const QRect aCrate = a.hierarchyRow("/World/Crate");
        const QRect bCrate = b.hierarchyRow("/World/Crate");
        const QRect bView = b.viewportRect();
        const QImage screenBefore = x.grab(x.screen());
        const QImage bRowBefore = screenBefore.copy(bCrate);
        const auto start = Clock::now();
        // Away from where the clearing Ctrl-click lands (the row's middle), so
        // the two clicks are never taken for a double click.
        const QPoint select = aCrate.center() + QPoint(aCrate.width() / 4, 0);
        for (int round = 0; round < rounds(); ++round) {
            x.click(select);
            x.sync();
            const auto clicked = Clock::now();
            Shown shown;
            // Pictures of B's row and viewport, as fast as the X server gives
            // them, until both show the mark or the cap passes.
            while ((!shown.row || !shown.viewport) && Clock::now() - clicked < kChangeCap) {
                if (!shown.row && differingPixels(x.grab(bCrate), bRowBefore, 16) > 4) {
                    shown.row = Seconds(Clock::now() - clicked).count();
                }
                if (!shown.viewport && outlineAround(bViewport, x.grab(bView), crate).framesIt()) {
                    shown.viewport = Seconds(Clock::now() - clicked).count();
                }
            }
            if (shown.row && shown.viewport) {
                rowTimes.push_back(*shown.row);
                viewportTimes.push_back(*shown.viewport);
                std::printf("round %2d: row %.3f s, viewport %.3f s\n", round + 1, *shown.row, *shown.viewport);
                std::fflush(stdout);
            } else {
                ++missed;
                std::printf("round %2d: not shown within %.0f s (row %s, viewport %s)\n", round + 1,
                            kChangeCap.count(), shown.row ? "shown" : "not shown",
                            shown.viewport ? "shown" : "not shown");
                session.pictures().save("missed-" + std::to_string(round + 1), x.grab(x.screen()));
            }
            // A clears its selection; B shows nothing of it before the next round.
            a.deselectInHierarchy("/World/Crate");
            (void)waitForScreenArea(x, screenBefore, bCrate, 16, [](long differing) { return differing == 0; });
            (void)b.waitForViewportLike(bViewport, 40, 16);
        }
        state.SetIterationTime(Seconds(Clock::now() - start).count());
    }
    const double rowP50 = percentile(rowTimes, 0.5), rowP95 = percentile(rowTimes, 0.95);
    const double viewP50 = percentile(viewportTimes, 0.5), viewP95 = percentile(viewportTimes, 0.95);
    std::printf("%s: %zu selections (%d not shown); B's row p50 %.3f s p95 %.3f s; B's viewport p50 %.3f s p95 "
                "%.3f s (goal %.1f s)\n",
                backend, rowTimes.size(), missed, rowP50, rowP95, viewP50, viewP95, kGoalSeconds);
    state.counters["row_p50_s"] = rowP50;
    state.counters["row_p95_s"] = rowP95;
    state.counters["viewport_p50_s"] = viewP50;
    state.counters["viewport_p95_s"] = viewP95;
    state.counters["not_shown"] = missed;
    const bool met = missed == 0 && rowP95 <= kGoalSeconds && viewP95 <= kGoalSeconds;
    state.SetLabel(met ? "goal met" : "goal NOT met");
}

void InProcess(benchmark::State& state) { measurePresence(state, "in-process"); }
void OutOfProcess(benchmark::State& state) { measurePresence(state, "out-of-process"); }

BENCHMARK(InProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(OutOfProcess)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tovel::editor::journeys
