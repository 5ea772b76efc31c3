// Goals: reading a 1280 x 720 frame into its shared-memory object costs at
// most 4 times a memcpy of the same bytes into that mapping; a simulation
// event reaches the first frame line carrying its serial within 2 frame
// intervals at 60 fps (p95 over 100 events). Run with EGL_PLATFORM=surfaceless.

#include "apps/viewport/server/frame_pacer.hpp"
#include "apps/viewport/server/surface_buffer.hpp"
#include "apps/viewport/test_support/viewport_child.hpp"
#include "libs/varev/context.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tovel::viewport::SurfaceBuffer;
using tovel::viewport::test::ViewportChild;
using Clock = std::chrono::steady_clock;

// Holds what a frame read needs: a headless context, the graphics library set up on it, and the
// buffers. They are built in that order, and the destructor takes them down in reverse, because
// releasing graphics objects still needs the context.
struct FrameFixture {
    varev_headless_context* context = nullptr;
    std::vector<SurfaceBuffer> buffers;

    // May stop at any step and return false; the destructor copes with whatever was built by then.
    bool start() {
        context = varev_headless_context_create(nullptr);
        if (context == nullptr) return false;
        sg_desc desc{};
        desc.environment.defaults.color_format = SG_PIXELFORMAT_BGRA8;
        desc.environment.defaults.depth_format = SG_PIXELFORMAT_DEPTH_STENCIL;
        sg_setup(&desc);
        if (!tovel::viewport::rebuild_buffers(buffers, 1280, 720)) return false;
        // One pass that only clears gives the first buffer defined contents to read back.
        sg_pass pass{};
        pass.action.colors[0].load_action = SG_LOADACTION_CLEAR;
        pass.action.colors[0].clear_value = {0.2f, 0.4f, 0.6f, 1.0f};
        pass.attachments.colors[0] = buffers[0].color_view;
        pass.attachments.depth_stencil = buffers[0].depth_view;
        sg_begin_pass(&pass);
        sg_end_pass();
        sg_commit();
        return true;
    }
    ~FrameFixture() {
        for (SurfaceBuffer& buffer : buffers) tovel::viewport::destroy_buffer(buffer);
        // Setup has not run when the context could not be created, and shutdown must then be
        // skipped.
        if (sg_isvalid()) sg_shutdown();
        if (context != nullptr) varev_headless_context_destroy(context);
    }
};

// Both figures from one run: the read-back and the copy, timed alternately
// over the same mapping.
void BM_FrameReadIntoSharedMemoryVsMemcpy(benchmark::State& state) {
    FrameFixture fixture;
    if (!fixture.start()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    SurfaceBuffer& buffer = fixture.buffers[0];
    // Allocated and filled before the loop, so that neither cost enters the timing.
    const std::vector<std::uint8_t> source(buffer.mapping_size, 0x5a);
    double read_ns = 0;
    double copy_ns = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        tovel::viewport::read_back_surface(buffer);
        // Ends the read and starts the copy, so nothing falls between the two measurements.
        auto t1 = Clock::now();
        std::memcpy(buffer.mapping, source.data(), source.size());
        // The copied bytes are not read here, so this keeps the compiler from dropping the memcpy.
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        read_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copy_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // Totals in nanoseconds become microseconds per iteration. The ratio needs only the totals:
    // 8000 over 2000 gives 4.0, just at the goal, which is reported beside it and not enforced.
    const double n = static_cast<double>(state.iterations());
    state.counters["read_us"] = read_ns / n / 1000.0;
    state.counters["memcpy_us"] = copy_ns / n / 1000.0;
    state.counters["read_over_memcpy"] = copy_ns > 0 ? read_ns / copy_ns : 0.0;
    state.counters["goal_ratio"] = 4.0;
}
BENCHMARK(BM_FrameReadIntoSharedMemoryVsMemcpy)->Unit(benchmark::kMicrosecond);

// Conversion stops at the first character that is not a digit, so a value written as 42 and
// followed by a comma gives 42. A line without the key gives 0, which matches no event because
// serials start at 1.
std::uint64_t frame_serial(const std::string& line) {
    const std::string key = "\"simulationCommandSerial\":";
    const auto at = line.find(key);
    return at == std::string::npos ? 0 : std::stoull(line.substr(at + key.size()));
}

// The way an editor sees it: a simulation line written to the client, timed
// to the first frame line that carries its serial.
void BM_SimulationEventToFirstFrame(benchmark::State& state) {
    ViewportChild server({TOVEL_RUNTIME_VIEWPORT_PROGRAM, "--address", tovel::viewport::test::kAnyLoopbackAddress},
                         {"TOVEL_VIEWPORT_FRAME_RATE=60"});
    // The server is started on any loopback address, so the client can be launched only once the
    // actual one is known.
    const std::string address = tovel::viewport::test::wait_for_listening_address(server);
    if (address.empty()) {
        state.SkipWithError("the viewport server did not start");
        return;
    }
    ViewportChild client({TOVEL_VIEWPORT_CLIENT_PROGRAM, "--address", address});
    client.write_input("open|bench.usda|" + tovel::viewport::test::unused_loopback_address() +
                       "|bench|640|360|1|0|0\n");
    // Waiting for a first frame keeps start-up and opening out of the latencies.
    if (client.wait_for_line("{\"type\":\"frame\"").empty()) {
        state.SkipWithError("no first frame");
        return;
    }
    std::vector<double> latencies_ms;
    std::uint64_t serial = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            ++serial;
            // Taken before the event is written, so a fast answer can't land ahead of the point
            // where the scan starts.
            const std::size_t from = client.out().size();
            const auto sent = Clock::now();
            client.write_input("simulation|1|0|" + std::to_string(serial) + "\n");
            std::size_t scan = from;
            // The scan position lives outside the callback, so each complete line is examined once
            // however often the callback runs as output grows.
            const bool seen = client.read_until([&](const std::string& out, const std::string&) {
                while (true) {
                    const auto end = out.find('\n', scan);
                    // An unfinished last line is left in place and read again from its start when
                    // more output arrives.
                    if (end == std::string::npos) return false;
                    const std::string line = out.substr(scan, end - scan);
                    scan = end + 1;
                    if (line.find("\"type\":\"frame\"") != std::string::npos && frame_serial(line) == serial) return true;
                }
            });
            if (!seen) {
                state.SkipWithError("a frame with the serial never came");
                return;
            }
            // The next event is sent only after this one was seen, so events don't queue up behind
            // each other.
            latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
    }
    client.write_input("close\n");
    client.wait_exit();
    std::sort(latencies_ms.begin(), latencies_ms.end());
    // With 100 samples the index is 0.95 * 99 = 94.05, cut to 94, which is the 95th smallest
    // latency.
    const double p95 = latencies_ms[static_cast<std::size_t>(0.95 * (latencies_ms.size() - 1))];
    // At 60 fps an interval is about 16.7 ms, so the goal of 2 intervals is about 33.3 ms.
    const double interval_ms = static_cast<double>(tovel::viewport::frame_interval_ns(60.0)) / 1e6;
    state.counters["p95_ms"] = p95;
    state.counters["frame_interval_ms"] = interval_ms;
    state.counters["p95_in_intervals"] = p95 / interval_ms;
    state.counters["goal_intervals"] = 2.0;
}
// The body takes its own 100 samples, so a single iteration keeps the percentile over exactly 100
// events.
BENCHMARK(BM_SimulationEventToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
