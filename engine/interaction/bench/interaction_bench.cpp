// Frame costs of GPU picking on the headless device, tool mode, 960 x 540,
// 1,000 shape items.
//
// FrameWithClickPick / FrameWithoutPick: a frame that renders a click pick
// (pass, readback queue, in-flight filing) against the same frame without
// one; the ratio should stay at most 1.5. Both run in one process, so one run
// prints both figures.

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/gpu_picking.hpp"
#include "engine/render/varev_renderer.hpp"
#include "engine/world/tests/world_test_support.hpp"
#include "libs/varev/context.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace tovel::runtime {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;

struct Device {
    varev_headless_context* context = nullptr;
    varev_offscreen_target target{};
    bool started = false;

    void start() {
        if (started) return;
        setenv("EGL_PLATFORM", "surfaceless", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        context = varev_headless_context_create(nullptr);
        varev_headless_context_make_current(context);
        VarevRendererConfig config;
        config.auto_connect = false;
        config.tool_mode = true;
        sg_environment environment{};
        environment.defaults.color_format = SG_PIXELFORMAT_RGBA8;
        environment.defaults.depth_format = SG_PIXELFORMAT_DEPTH_STENCIL;
        varev_renderer_init(config, environment, kWidth, kHeight);
        varev_offscreen_target_resize(&target, kWidth, kHeight, SG_PIXELFORMAT_RGBA8, SG_PIXELFORMAT_DEPTH_STENCIL);
        load_scene();
        started = true;
    }
    sg_pass pass() const {
        sg_pass p{};
        p.swapchain = varev_offscreen_target_swapchain(&target);
        return p;
    }
    void finish() const {
        std::uint8_t pixel[4];
        const sg_swapchain swapchain = varev_offscreen_target_swapchain(&target);
        sg_readback_desc desc{};
        desc.swapchain = &swapchain;
        desc.width = 1;
        desc.height = 1;
        sg_read_pixels(&desc, pixel, sizeof pixel);
    }
    // 1,000 boxes on a 40 x 25 grid.
    static void load_scene() {
        CookedSceneSnapshot scene;
        scene.revision = 1;
        for (std::uint64_t i = 0; i < 1000; ++i) {
            const float x = static_cast<float>(i % 40) * 0.5f - 10.0f;
            const float z = static_cast<float>(i / 40) * 0.5f - 6.0f;
            scene.entities.push_back(tovel::test::cooked(
                i + 1, {tovel::test::record_of(tovel::test::transform_at(x, 0, z)), tovel::test::record_of(RenderShape{})},
                std::nullopt, "/World/Box" + std::to_string(i)));
        }
        const std::vector<std::byte> bytes = encode_snapshot(scene);
        (void)varev_renderer_load_snapshot_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
};

Device& device() {
    static Device d;
    return d;
}

void queue_click_pick() {
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    state.interaction.gpu_picks_in_flight.clear();
    GpuPickRequest request;
    request.request_id = take_pick_request_id_locked(state);
    request.kind = GpuPickKind::click;
    request.pointer = {480.0f, 270.0f};
    request.camera = active_camera_locked(state);
    if (const auto ray = screen_ray_for_camera(request.pointer, request.camera, kWidth, kHeight)) {
        request.ray_origin = ray->origin;
        request.ray_direction = ray->direction;
    }
    request.framebuffer_size = {kWidth, kHeight};
    request.rect_origin = {480, 270};
    state.interaction.pending_selection_pick_id = request.request_id;
    state.interaction.pending_pick_request = std::move(request);
}

void FrameWithoutPick(benchmark::State& bench) {
    device().start();
    for (auto _ : bench) {
        varev_renderer_draw_to_pass(device().pass(), kWidth, kHeight, 1.0f / 60.0f);
        device().finish();
    }
}
BENCHMARK(FrameWithoutPick)->Unit(benchmark::kMillisecond);

void FrameWithClickPick(benchmark::State& bench) {
    device().start();
    for (auto _ : bench) {
        queue_click_pick();
        varev_renderer_draw_to_pass(device().pass(), kWidth, kHeight, 1.0f / 60.0f);
        device().finish();
    }
}
BENCHMARK(FrameWithClickPick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel::runtime
