#pragma once

// What the renderer's benchmarks share: the headless device with its
// offscreen target, the camera they look through and the shape scenes they
// draw, so that their figures compare like with like.

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/render/state/render_records.hpp"
#include "engine/render/varev_renderer.hpp"
#include "libs/varev/context.h"

#include <cstddef>
#include <cstdint>

namespace tovel::runtime::bench {

// The renderer on the EGL surfaceless device, drawing into an offscreen
// target. One per process; the context outlives stop() so that a benchmark
// may start again at another size.
struct BenchDevice {
    varev_headless_context* context = nullptr;
    varev_offscreen_target target{};
    int width = 0;
    int height = 0;

    void start(int frame_width, int frame_height, const VarevRendererConfig& config);
    void stop();
    [[nodiscard]] sg_pass pass() const;
    // Reads one pixel back: waits for the GPU, so a loop measures whole frames.
    void finish() const;
    // One frame at the target's size, then finish().
    void draw_frame(float dt = 1.0f / 60.0f) const;
    // The device compiles each pipeline on first use: a few frames reach the
    // steady state before anything is measured.
    void warm_up(int frames = 3) const;
};

[[nodiscard]] BenchDevice& bench_device();

// No connection; `tool_mode` as asked.
[[nodiscard]] VarevRendererConfig offline_renderer_config(bool tool_mode = false);

// The eye at (0, 3, 12) looking at the origin, as the scenes' camera entity.
[[nodiscard]] CameraView bench_camera();

[[nodiscard]] ComponentRecord shape_record(RenderShape::Kind kind, std::array<float, 3> dimensions,
                                           std::array<float, 4> color = {0.6f, 0.7f, 0.8f, 1.0f});

// A floor, 24 primitives (six of each kind), a directional and a point
// light and the bench camera; `empty` keeps only the camera.
[[nodiscard]] CookedSceneSnapshot sample_scene(bool empty, bool all_passes = false);

// `count` default shapes (unit boxes) on a grid 0.5 apart, 40 to a row, centred near the
// origin (one box sits on it), named "/World/Box<index>" with entity ids
// from 1; plus the bench camera as entity count + 1.
[[nodiscard]] CookedSceneSnapshot box_grid_scene(std::size_t count);
[[nodiscard]] StableEntityId box_grid_entity(std::size_t index);

// Loads a snapshot through the host entry, as a host hands it over.
void load_bench_snapshot(const CookedSceneSnapshot& snapshot);

} // namespace tovel::runtime::bench
