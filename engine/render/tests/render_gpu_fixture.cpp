/*
 * Gives renderer tests a real frame to draw and measure, plus the arithmetic that predicts which
 * 8-bit levels a colour ends up as. The GL context belongs to the process and is made current
 * before each test; start_renderer then brings up the renderer and its offscreen target, which
 * stop_renderer or the tear-down takes away again. A frame comes either from draw_frame, through
 * the renderer's public entry, or from draw_view, which drives the scene and display passes
 * directly. read_frame copies the pixels out, and expect_levels compares them with levels computed
 * here on the CPU.
 */
#include "engine/render/tests/render_gpu_fixture.hpp"

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/assets/material_textures.hpp"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace tovel::runtime::test {

namespace {

varev_headless_context* shared_context = nullptr;

// The curve tends to 2.51 / 2.43, about 1.03, for bright input, so the clamp is needed to keep the
// result within 1.
float aces(float c) { return std::clamp(c * (2.51f * c + 0.03f) / (c * (2.43f * c + 0.59f) + 0.14f), 0.0f, 1.0f); }

} // namespace

std::array<int, 3> displayed_levels(std::array<float, 3> linear) {
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        // Negative input must stop here: with c = -1 the curve would give 2.48 / 1.98, which
        // clamps to full white instead of black.
        const float c = std::max(linear[i], 0.0f) * 0.9f;
        // Linear 1.0 does not reach 255: c = 0.9 maps to about 0.781, the gamma lifts that to
        // about 0.893, and the level is 228.
        out[i] = static_cast<int>(std::lround(std::pow(aces(c), 1.0f / 2.2f) * 255.0f));
    }
    return out;
}

std::array<float, 3> authored_linear(std::array<float, 3> authored) {
    return {authored_color_to_linear(authored[0]), authored_color_to_linear(authored[1]),
            authored_color_to_linear(authored[2])};
}

std::array<int, 3> displayed_authored(std::array<float, 3> authored) { return displayed_levels(authored_linear(authored)); }

void RenderGpuTest::SetUpTestSuite() {
    // The null check makes later suites reuse the context that the first one created.
    if (shared_context == nullptr) shared_context = varev_headless_context_create(nullptr);
    ASSERT_NE(shared_context, nullptr) << "an EGL surfaceless OpenGL 4.5 core context is required";
}

void RenderGpuTest::SetUp() { ASSERT_TRUE(varev_headless_context_make_current(shared_context)); }

void RenderGpuTest::TearDown() {
    // A test may stop the renderer itself; running_ keeps the tear-down from shutting it down a
    // second time.
    if (running_) stop_renderer();
}

void RenderGpuTest::start_renderer(VarevRendererConfig config) {
    // The config is a copy, so this overrides the test's choice without changing the caller's
    // object.
    config.auto_connect = false;
    sg_environment environment{};
    // These formats and the sample count must agree with the target made below, since pipelines
    // that rely on the defaults can only draw into a pass with matching attachments.
    environment.defaults.color_format = SG_PIXELFORMAT_RGBA8;
    environment.defaults.depth_format = SG_PIXELFORMAT_DEPTH_STENCIL;
    environment.defaults.sample_count = 1;
    // The renderer lowers its resolution when frames come slowly, which a
    // loaded machine causes: pictures compared pixel for pixel are drawn at
    // one level. The level is read as the renderer starts.
    if (pin_quality_) ::setenv("TOVEL_RENDER_QUALITY_LEVEL", "0", 1);
    varev_renderer_init(config, environment, width_, height_);
    if (pin_quality_) ::unsetenv("TOVEL_RENDER_QUALITY_LEVEL");
    ASSERT_TRUE(varev_offscreen_target_resize(&target_, width_, height_, SG_PIXELFORMAT_RGBA8,
                                              SG_PIXELFORMAT_DEPTH_STENCIL));
    running_ = true;
}

void RenderGpuTest::stop_renderer() {
    // The target goes first, while the graphics API is still up: once varev_renderer_shutdown has
    // run, sg_isvalid() is false.
    varev_offscreen_target_destroy(&target_);
    varev_renderer_shutdown();
    running_ = false;
}

sg_pass RenderGpuTest::host_pass() const {
    sg_pass pass{};
    pass.swapchain = varev_offscreen_target_swapchain(&target_);
    return pass;
}

void RenderGpuTest::draw_frame(float dt) { varev_renderer_draw_to_pass(host_pass(), width_, height_, dt); }

// Encodes the snapshot and hands over plain bytes, so a test scene takes the decoding route of
// varev_renderer_load_snapshot_bytes. The byte buffer lives only until this returns.
bool RenderGpuTest::load(const CookedSceneSnapshot& snapshot) {
    const std::vector<std::byte> bytes = encode_snapshot(snapshot);
    return varev_renderer_load_snapshot_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Skips varev_renderer_draw_to_pass, so the ambient colour, frame size and material textures are
// set up by hand first. It draws at kWidth x kHeight, so width_ and height_ should keep their
// defaults in a test that uses it. The final commit ends the frame.
void RenderGpuTest::draw_view(const FrameView& view) {
    for (int i = 0; i < 3; ++i) renderer_frame_state().lighting.ambient_color[i] = view.world_settings.ambient_color[i];
    renderer_frame_state().frame_width = kWidth;
    renderer_frame_state().frame_height = kHeight;
    ASSERT_TRUE(ensure_material_texture_resources());
    const ScenePassResult scene = draw_scene_pass(view, host_pass(), kWidth, kHeight, kWidth, kHeight);
    draw_display_pass(view, host_pass(), scene);
    sg_commit();
}

std::vector<std::uint8_t> RenderGpuTest::read_frame(const std::string& suffix) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_ * height_ * 4));
    const sg_swapchain swapchain = varev_offscreen_target_swapchain(&target_);
    sg_readback_desc desc{};
    desc.swapchain = &swapchain;
    desc.width = width_;
    desc.height = height_;
    EXPECT_TRUE(sg_read_pixels(&desc, pixels.data(), pixels.size()));
    if (const char* folder = std::getenv("TOVEL_RENDER_CAPTURE_DIR")) {
        std::filesystem::create_directories(folder);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + suffix + ".png";
        // Parameterised tests carry '/' in their names, which would otherwise be taken as folders.
        // Two reads in one test need different suffixes, or the second picture replaces the first.
        std::replace(name.begin(), name.end(), '/', '_');
        const std::string path = (std::filesystem::path(folder) / name).string();
        stbi_write_png(path.c_str(), width_, height_, 4, pixels.data(), width_ * 4);
    }
    return pixels;
}

Rgba8 RenderGpuTest::pixel(const std::vector<std::uint8_t>& frame, int x, int y) const {
    // Four bytes per pixel, row by row: at width 32, x = 3 and y = 2 start at byte (2 * 32 + 3) *
    // 4 = 268. The caller keeps x and y inside the frame.
    const std::size_t at = static_cast<std::size_t>((y * width_ + x) * 4);
    return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
}

CameraView perspective_camera(Vec3 eye, Vec3 target, float far_plane) {
    CameraView camera;
    camera.position = eye;
    camera.target = target;
    camera.up = {0, 1, 0};
    camera.fov_degrees = 55.0f;
    camera.near_plane = 0.1f;
    camera.far_plane = far_plane;
    return camera;
}

float half_to_float(std::uint16_t h) {
    const int exponent = (h >> 10) & 0x1f;
    const int mantissa = h & 0x3ff;
    float value;
    if (exponent == 0) {
        // Zero and subnormals have no implicit leading bit; their unit is 2^-24.
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa != 0 ? NAN : INFINITY;
    } else {
        // The leading bit is put back and the exponent bias of 15 and the 10 mantissa bits are
        // taken off together: 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1.
        value = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    }
    return (h & 0x8000) != 0 ? -value : value;
}

std::vector<float> read_rgba16f_image(sg_image image, int width, int height) {
    std::vector<std::uint16_t> halves(static_cast<std::size_t>(width * height * 4));
    sg_readback_desc desc{};
    desc.image = image;
    desc.width = width;
    desc.height = height;
    // The size is in bytes, two for each half.
    EXPECT_TRUE(sg_read_pixels(&desc, halves.data(), halves.size() * 2));
    std::vector<float> out(halves.size());
    for (std::size_t i = 0; i < halves.size(); ++i) out[i] = half_to_float(halves[i]);
    return out;
}

// Compares red, green and blue only; alpha is printed nowhere and not checked. EXPECT rather than
// ASSERT lets one call report all three channels.
void expect_levels(const Rgba8& actual, std::array<int, 3> expected, int tolerance, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], tolerance)
            << what << " channel " << i << " got (" << actual[0] << ", " << actual[1] << ", " << actual[2]
            << ") expected (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
    }
}

} // namespace tovel::runtime::test
