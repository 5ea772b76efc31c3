// Live-edit latency: a one-entity live edit sent by a StreamUpdates peer on
// 127.0.0.1 against the frame that first draws it, while the runtime draws
// frames continuously (960 x 540, a player on the headless device, 200 shape
// items). The peer sends 200 edits 25 ms apart; each edit's latency runs from
// the peer handing it to gRPC to the end of the first frame that drew it. A
// frame draws the view revision its own view refresh set at its start (the
// stream thread only applies a patch and asks for that refresh), so the
// revision read right after a frame is the one that frame drew.
//
// Printed from one run: the p95 latency over the 200 edits, the median frame
// time of the same run and their ratio, which should stay at most 2.

#include "client/runtime_binding/runtime_transport_binding.hpp"
#include "client/transport/test_support/fake_project_server.hpp"
#include "client/wire/proto_convert.hpp"
#include "engine/interaction/runtime_connection_services.hpp"
#include "engine/render/bench/render_bench_support.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace tovel::runtime {
namespace {

namespace v1 = protocol::v1;
namespace peer = transport::testing;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr std::size_t kItems = 200;
constexpr std::uint64_t kEdits = 200;
constexpr std::uint64_t kSnapshotRevision = 1;
constexpr auto kEditSpacing = 25ms;
constexpr auto kSettle = 1500ms; // frames reach their steady state before the first edit

v1::RuntimeCommand snapshot_command() {
    v1::RuntimeCommand command;
    *command.mutable_load_snapshot() = transport::to_proto(bench::box_grid_scene(kItems));
    return command;
}

// Edit `n` (from 1) moves the first box to x = n / 100 at revision 1 + n.
v1::RuntimeCommand edit_command(std::uint64_t n) {
    LiveEditPatch patch;
    patch.base_revision = kSnapshotRevision + n - 1;
    patch.revision = kSnapshotRevision + n;
    const float x = static_cast<float>(n) / 100.0f;
    patch.replace_components.push_back(
        {bench::box_grid_entity(0), tovel::test::record_of(tovel::test::transform_at(x, 0, 0))});
    v1::RuntimeCommand command;
    *command.mutable_live_edit() = transport::to_proto(patch);
    return command;
}

peer::StreamScript edit_script() {
    peer::StreamScript script;
    script.steps.push_back(peer::send(snapshot_command()));
    script.steps.push_back(peer::pause_for(kSettle));
    for (std::uint64_t n = 1; n <= kEdits; ++n) {
        script.steps.push_back(peer::send(edit_command(n)));
        script.steps.push_back(peer::pause_for(kEditSpacing));
    }
    script.steps.push_back(peer::hold_until_cancelled());
    return script;
}

std::uint64_t view_revision() {
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    return state.view_revision;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The value at `fraction` of the sorted values (nearest rank).
double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void LiveEditLatency(benchmark::State& state) {
    peer::FakeProjectServer server;
    server.script_runtime_stream(edit_script());
    install_transport_runtime_connection_services();
    VarevRendererConfig config = bench::offline_renderer_config(false);
    config.auto_connect = true;
    config.authoring_address = server.address();
    config.scene_uri = "bench/live_edit.usda";
    bench::BenchDevice& device = bench::bench_device();
    device.start(kWidth, kHeight, config);

    std::map<std::uint64_t, Clock::time_point> drawn_at; // revision -> end of the first frame that drew it
    std::vector<double> frame_ms;
    const std::uint64_t last_revision = kSnapshotRevision + kEdits;
    for (auto _ : state) {
        const auto give_up = Clock::now() + 300s;
        std::uint64_t seen = 0;
        while (seen < last_revision && Clock::now() < give_up) {
            const auto begin = Clock::now();
            device.draw_frame();
            const auto end = Clock::now();
            const std::uint64_t revision = view_revision();
            if (revision >= kSnapshotRevision) frame_ms.push_back(milliseconds(end - begin));
            for (std::uint64_t r = seen + 1; r <= revision; ++r) drawn_at.emplace(r, end);
            seen = std::max(seen, revision);
        }
    }
    const std::vector<Clock::time_point> sends = server.runtime_send_times();
    device.stop(); // ends and joins the stream threads
    server.shutdown();
    install_runtime_connection_services({});

    std::vector<double> latencies;
    for (std::uint64_t n = 1; n <= kEdits && n < sends.size(); ++n) {
        if (const auto drawn = drawn_at.find(kSnapshotRevision + n); drawn != drawn_at.end()) {
            latencies.push_back(milliseconds(drawn->second - sends[n]));
        }
    }
    if (latencies.size() != kEdits || frame_ms.empty()) {
        state.SkipWithError("not every edit reached a frame");
        return;
    }
    const double p95 = percentile(latencies, 0.95);
    const double median_frame = percentile(frame_ms, 0.5);
    state.counters["p95_latency_ms"] = p95;
    state.counters["median_frame_ms"] = median_frame;
    state.counters["latency_in_frames"] = p95 / median_frame;
    std::printf("live edit: p95 latency %.2f ms over %zu edits, median frame %.2f ms over %zu frames, %.2f frames "
                "(goal at most 2)\n",
                p95, latencies.size(), median_frame, frame_ms.size(), p95 / median_frame);
}
BENCHMARK(LiveEditLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovel::runtime
