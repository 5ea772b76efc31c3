// The codec sits on the hot path of every pointer move and every frame: a host
// writes a move line per mouse event and reads a frame line per drawn frame.

#include <benchmark/benchmark.h>

#include <string>

#include "apps/viewport/lines/viewport_command_line.hpp"
#include "apps/viewport/lines/viewport_json_line.hpp"

namespace {

namespace v1 = tovel::protocol::v1;

void BM_ParseMoveLine(benchmark::State& state) {
    const std::string line = "move|812.5|433.25|0|1";
    v1::ViewportEvent event;
    std::string error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovel::client::viewport_event_from_line(line, event, error));
    }
}
BENCHMARK(BM_ParseMoveLine);

void BM_ParseOpenLine(benchmark::State& state) {
    const std::string line =
        "open|tovel://scene/main.usda|127.0.0.1:50051|editor-7-viewport|1920|1080|2|1|0|||main|token|project|1|0";
    v1::ViewportEvent event;
    std::string error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovel::client::viewport_event_from_line(line, event, error));
    }
}
BENCHMARK(BM_ParseOpenLine);

void BM_WriteFrameLine(benchmark::State& state) {
    v1::ViewportMessage message;
    v1::ViewportFrame& frame = *message.mutable_frame();
    frame.set_frame_index(123456);
    frame.set_surface_id(3);
    frame.set_width_px(1920);
    frame.set_height_px(1080);
    frame.set_scale_factor(2.0);
    frame.set_pixel_format("bgra8");
    frame.set_simulation_command_serial(7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovel::client::viewport_message_to_json_line(message));
    }
}
BENCHMARK(BM_WriteFrameLine);

}  // namespace
