// Frame costs of GPU picking on the headless device, tool mode, 960 x 540,
// 1,000 shape items seen by the bench camera.
//
// FrameWithClickPick / FrameWithoutPick: a frame that renders a click pick
// (pass, readback queue, in-flight filing) against the same frame without
// one; the ratio should stay at most 1.5. Both run in one process, so one run
// prints both figures.

#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/gpu_picking.hpp"
#include "engine/render/bench/render_bench_support.hpp"

#include <benchmark/benchmark.h>

namespace tovel::runtime {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;

bench::BenchDevice& start_device() {
    bench::BenchDevice& device = bench::bench_device();
    device.start(kWidth, kHeight, bench::offline_renderer_config(true));
    bench::load_bench_snapshot(bench::box_grid_scene(1000));
    device.warm_up();
    return device;
}

// A click at the frame's centre, where the grid's middle box lies.
void queue_click_pick() {
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    state.interaction.gpu_picks_in_flight.clear();
    GpuPickRequest request;
    request.request_id = take_pick_request_id_locked(state);
    request.kind = GpuPickKind::click;
    request.pointer = {kWidth / 2.0f, kHeight / 2.0f};
    request.camera = active_camera_locked(state);
    if (const auto ray = screen_ray_for_camera(request.pointer, request.camera, kWidth, kHeight)) {
        request.ray_origin = ray->origin;
        request.ray_direction = ray->direction;
    }
    request.framebuffer_size = {kWidth, kHeight};
    request.rect_origin = {kWidth / 2, kHeight / 2};
    state.interaction.pending_selection_pick_id = request.request_id;
    state.interaction.pending_pick_request = std::move(request);
}

void FrameWithoutPick(benchmark::State& state) {
    bench::BenchDevice& device = start_device();
    for (auto _ : state) device.draw_frame();
    device.stop();
}
BENCHMARK(FrameWithoutPick)->Unit(benchmark::kMillisecond);

void FrameWithClickPick(benchmark::State& state) {
    bench::BenchDevice& device = start_device();
    for (auto _ : state) {
        queue_click_pick();
        device.draw_frame();
    }
    device.stop();
}
BENCHMARK(FrameWithClickPick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::runtime
