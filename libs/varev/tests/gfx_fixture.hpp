// Shared fixture of the headless GL tests: one EGL surfaceless context for the
// process, gfx set up per test with a logger that records every report.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/varev/context.h"
#include "libs/varev/gfx.h"

namespace varev_test {

struct LogEntry {
    std::string tag;
    uint32_t level;
    uint32_t item;
    std::string message;
};

struct Target {
    sg_image color{};
    sg_image depth{};
    sg_view color_attachment{};
    sg_view depth_attachment{};
    sg_view texture{};
    int width = 0;
    int height = 0;
    sg_pixel_format format = SG_PIXELFORMAT_RGBA8;

    sg_pass pass(const sg_pass_action& action) const;
};

using Rgba = std::array<uint8_t, 4>;

class GfxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // gfx description used by SetUp; tests that need other pools re-run setup.
    static sg_desc default_desc();
    void setup_gfx(sg_desc desc);

    Target make_target(int width, int height, sg_pixel_format format = SG_PIXELFORMAT_RGBA8,
                       sg_pixel_format depth = SG_PIXELFORMAT_DEPTH_STENCIL);
    void destroy_target(Target& t);
    // RGBA8 target contents, top row first.
    std::vector<uint8_t> read_rgba8(const Target& t);
    static Rgba at(const std::vector<uint8_t>& pixels, int width, int x, int y);

    sg_shader make_shader(const char* vs, const char* fs, uint32_t ub0_size = 0);

    // One committed pass on `t`, cleared to `clear`, with one draw of `count`
    // vertices through `pip` and `b` (uniform block 0 from `ub0` when given);
    // returns the target's RGBA8 pixels.
    std::vector<uint8_t> draw_once(const Target& t, sg_pipeline pip, const sg_bindings& b, int count,
                                   sg_color clear = {0, 0, 0, 1}, const sg_range* ub0 = nullptr);

    // A logger that appends to log_, for the other roles' setup descriptions.
    varev_logger recording_logger();

    // Reports at error level or worse since SetUp.
    std::vector<LogEntry> errors() const;
    bool logged_item(uint32_t item) const;
    void clear_log() { log_.clear(); }

    std::vector<LogEntry> log_;
};

// Fullscreen-triangle vertex stage shared by several tests: no vertex input,
// uv (0,0) at the top-left corner.
extern const char* const kFullscreenVs;

} // namespace varev_test

// Pixels compare within a small tolerance (float targets, filtering, sRGB).
#define EXPECT_RGBA_NEAR(actual, r, g, b, a, tol)                                                    \
    do {                                                                                            \
        auto _px = (actual);                                                                        \
        EXPECT_NEAR(int(_px[0]), (r), (tol));                                                       \
        EXPECT_NEAR(int(_px[1]), (g), (tol));                                                       \
        EXPECT_NEAR(int(_px[2]), (b), (tol));                                                       \
        EXPECT_NEAR(int(_px[3]), (a), (tol));                                                       \
    } while (0)
