#pragma once

// Headless frames for renderer tests: an EGL surfaceless context shared by
// the process, a renderer started per test, an offscreen drawable the frames
// are drawn into, and readback of its pixels. Every read frame is also
// written as a PNG into the capture folder of the build tree, to be checked
// by eye.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/render/frame/frame_view.hpp"
#include "engine/render/varev_renderer.hpp"
#include "libs/varev/context.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tovel::runtime::test {

using Rgba8 = std::array<int, 4>;

// The display composite of a linear scene colour: exposure 0.9, ACES tone
// map, gamma 1/2.2, as 8-bit levels.
[[nodiscard]] std::array<int, 3> displayed_levels(std::array<float, 3> linear);
// An authored colour (sRGB-encoded, as shapes, materials and the background
// carry it) in the linear light the scene is lit and drawn in.
[[nodiscard]] std::array<float, 3> authored_linear(std::array<float, 3> authored);
// What an authored colour drawn unlit (the background, say) displays as.
[[nodiscard]] std::array<int, 3> displayed_authored(std::array<float, 3> authored);

class RenderGpuTest : public ::testing::Test {
public:
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 32;

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    void start_renderer(VarevRendererConfig config = {});
    void stop_renderer();
    void draw_frame(float dt = 1.0f / 60.0f);
    bool load(const CookedSceneSnapshot& snapshot);
    // Draws a frame view straight through the scene and display passes.
    void draw_view(const FrameView& view);
    // Reads the drawable and writes it as <test name><suffix>.png.
    std::vector<std::uint8_t> read_frame(const std::string& suffix = "");
    [[nodiscard]] Rgba8 pixel(const std::vector<std::uint8_t>& frame, int x, int y) const;
    [[nodiscard]] sg_pass host_pass() const;

    // The drawable of start_renderer, draw_frame and read_frame; a test that
    // needs more pixels than the default sets them before starting.
    int width_ = kWidth;
    int height_ = kHeight;
    // Whether start_renderer holds the quality level still (see there); a
    // test of the level's own changes lets it move.
    bool pin_quality_ = true;
    varev_offscreen_target target_{};
    bool running_ = false;
};

// A perspective camera at `eye` looking at `target`, y up, 55 degrees,
// near 0.1, far `far_plane`.
[[nodiscard]] CameraView perspective_camera(Vec3 eye, Vec3 target, float far_plane = 100.0f);

// An IEEE half-precision value as a float.
[[nodiscard]] float half_to_float(std::uint16_t h);
// Reads an RGBA16F image: four floats per pixel, rows top first.
[[nodiscard]] std::vector<float> read_rgba16f_image(sg_image image, int width, int height);

// Asserts each channel of `actual` is within `tolerance` levels of `expected`.
void expect_levels(const Rgba8& actual, std::array<int, 3> expected, int tolerance, const std::string& what);

} // namespace tovel::runtime::test
