// An added prim's row, as a person meets it, on scenes of real size: the
// real TovelUsdEditor hosted on the real project server over a copy of
// Garden, as it is and with a crowd of 50,000 prims added under World, on
// the X server this program runs under. Times, from the click on the Add
// prim menu's Cube to the new row listed in the accessibility tree (which
// the editor answers from its GUI thread), a few adds in a row, each after
// the one before has shown; the slowest and the mean are printed, Garden's
// beside the large scene's.
//
//   scripts/journeys/under-xvfb 1280x800 build/apps/usd_editor/journeys/tovel_editor_add_prim_bench
//
// The in-process viewport (the software renderer under xvfb) unless
// TOVEL_JOURNEY_BACKEND says otherwise.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include <QAccessible>

#include <benchmark/benchmark.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/large_scene.hpp"
#include "apps/usd_editor/journeys/window_answers.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr int kAdds = 5;
// The probes the idle window is measured by.
constexpr int kIdleProbes = 100;

bool isCubeRow(const ProbeNode& node) {
    const auto role = static_cast<QAccessible::Role>(node.role);
    return (role == QAccessible::ListItem || role == QAccessible::TreeItem) &&
           node.name.startsWith(QStringLiteral("Cube"));
}

// The hierarchy's rows named Cube, Cube1, ... (not the menu's item): one
// more per add.
int cubeRows(const ProbeTree& tree) {
    return static_cast<int>(std::count_if(tree.nodes().begin(), tree.nodes().end(), isCubeRow));
}

void measureAdds(benchmark::State& state, int prims) {
    ::setenv("TOVEL_JOURNEY_BACKEND", "in-process", 0);
    // The log lines the refresh is followed by.
    ::setenv("TOVEL_PROJECT_SWITCH_TIMING", "1", 1);
    double idleProbe = 0;
    double refreshProbe = 0;
    double slowest = 0;
    double total = 0;
    int held = 0;
    for (auto _ : state) {
        JourneySession session("add-prim-bench-" + std::to_string(prims));
        session.start([&](const std::filesystem::path& project) {
            if (prims > 0) held = addCrowd(project / kMainScene, prims);
        });
        JourneyEditor& editor = session.editor();
        session.deselectInHierarchy("/World", false);
        idleProbe = longestProbe(editor, [made = 0](const ProbeTree&) mutable { return ++made == kIdleProbes; });
        const std::size_t refreshesBefore = stageRefreshesIn(editor.log());
        for (int add = 0; add < kAdds; ++add) {
            const int before = cubeRows(editor.probe());
            session.x().click(
                editor.rectOf([](const ProbeNode& node) { return node.object == "addPrimButton"; }, "Add prim")
                    .center());
            // The menu's item, not the row of a cube added before.
            const QRect cube =
                editor.rectOf([](const ProbeNode& node) { return isMenuItem(node, "Cube"); }, "the Add prim item Cube");
            const auto clicked = Clock::now();
            session.x().click(cube.center());
            // A row named after the cube more than before: the tree answers
            // from the GUI thread, so the row is drawn by then.
            editor.waitForTree([before](const ProbeTree& tree) { return cubeRows(tree) > before; },
                               "the added cube's row never showed", std::chrono::seconds(60));
            const double seconds = Seconds(Clock::now() - clicked).count();
            slowest = std::max(slowest, seconds);
            total += seconds;
            // The new cube is selected: leave nothing selected again, so the
            // next add goes under World too.
            const ProbeTree shown = editor.waitForNode(
                [](const ProbeNode& node) { return isCubeRow(node) && node.selected; }, "the new cube's row selected");
            const ProbeNode* added = shown.find([](const ProbeNode& node) { return isCubeRow(node) && node.selected; });
            session.deselectInHierarchy("/World/" + added->name.toStdString());
        }
        state.SetIterationTime(total / kAdds);
        // The adds ask for a refresh a while after the last; it has landed
        // once its stage's document is published after it.
        refreshProbe = longestProbe(
            editor, [&](const ProbeTree&) { return stageRefreshLandedAfter(editor.log(), refreshesBefore); });
    }
    state.counters["idle_longest_probe_s"] = idleProbe;
    state.counters["refresh_longest_probe_s"] = refreshProbe;
    state.counters["prims"] = held;
    state.counters["mean_add_to_row_s"] = total / kAdds;
    state.counters["slowest_add_to_row_s"] = slowest;
    if (prims == 0) state.SetLabel("Garden, for comparison");
}

void Garden(benchmark::State& state) { measureAdds(state, 0); }
void FiftyThousandPrims(benchmark::State& state) { measureAdds(state, 50000); }

BENCHMARK(Garden)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FiftyThousandPrims)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::editor::journeys
