/*
 * Records small scenes through the sgl immediate-mode calls, renders them into a 32x32 offscreen
 * target and compares single pixels read back from it. The shared path is render(), which opens a
 * pass, runs a recording callback, draws the recorded geometry and returns the pixels. The
 * fixture's logger feeds errors(), so a test can demand either silence or a report. Context tests
 * switch the current context and have to put the default one back before the handle they used is
 * destroyed or goes out of use.
 */
#include "libs/varev/gl.h"

#include <cmath>

#include "libs/varev/tests/gfx_fixture.hpp"

namespace varev_test {
namespace {

// Brackets the base fixture: sgl is set up after GfxTest has prepared the graphics layer and shut
// down before it goes away, because sgl holds graphics resources of its own.
class GlTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        sgl_desc d{};
        d.max_vertices = 4096;
        d.max_commands = 256;
        d.logger = recording_logger();
        sgl_setup(&d);
        ASSERT_TRUE(sgl_isvalid());
        target_ = make_target(32, 32);
    }
    void TearDown() override {
        sgl_shutdown();
        GfxTest::TearDown();
    }

    // Pixel space: (0,0) top-left, y down, like the overlays use.
    static void pixel_space(float w, float h) {
        // Resetting comes first, since it would otherwise wipe the projection set below. Passing h
        // as bottom and 0 as top flips the y axis, so y=0 lands on the top row; with a 32x32 space
        // on the 32x32 target one unit is one pixel.
        sgl_defaults();
        sgl_matrix_mode_projection();
        sgl_ortho(0, w, h, 0, -1, 1);
        sgl_matrix_mode_modelview();
        sgl_load_identity();
    }

    // Takes a plain function pointer, so callbacks must be lambdas without captures; tests that
    // need handles inside one keep them in static locals. A zero ctx id means the current context
    // is drawn, while a real id draws that context whichever one is current.
    std::vector<uint8_t> render(void (*record)(), sgl_context ctx = sgl_context{}) {
        sg_pass_action act{};
        act.colors[0].load_action = SG_LOADACTION_CLEAR;
        act.colors[0].clear_value = {0, 0, 0, 1};
        sg_pass p = target_.pass(act);
        sg_begin_pass(&p);
        // Recording has to precede the draw below, which submits what has been recorded so far. A
        // callback may also call sgl_draw itself, because the pass is already open here.
        record();
        if (ctx.id) sgl_context_draw(ctx);
        else sgl_draw();
        sg_end_pass();
        sg_commit();
        return read_rgba8(target_);
    }

    Target target_;
};

TEST_F(GlTest, QuadsAndLinesInPixelSpaceLandWhereAddressed) {
    auto px = render([] {
        pixel_space(32, 32);
        sgl_begin_quads();
        sgl_c4f(1, 0, 0, 1);
        sgl_v2f(0, 0);
        sgl_v2f(16, 0);
        sgl_v2f(16, 8);
        sgl_v2f(0, 8); // top-left band, rows 0-7
        sgl_end();
        sgl_begin_lines();
        sgl_c4f(0, 1, 0, 1);
        sgl_v2f(0, 20.5f);
        // Row 20 spans y from 20 to 21, so 20.5 runs through its pixel centres and avoids a
        // rounding tie between two rows.
        sgl_v2f(32, 20.5f); // horizontal line on row 20
        sgl_end();
    });
    EXPECT_RGBA_NEAR(at(px, 32, 4, 4), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(at(px, 32, 24, 4), 0, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(at(px, 32, 4, 12), 0, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(at(px, 32, 10, 20), 0, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(at(px, 32, 10, 22), 0, 0, 0, 255, 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GlTest, PerspectiveAndLookAtKeepDepthInsideZeroToOne) {
    // A quad at the near plane and one just before the far plane must both be
    // visible: with a -1..1 depth mapping the near one would be clipped away.
    auto px = render([] {
        sgl_defaults();
        sgl_matrix_mode_projection();
        sgl_perspective(1.5f, 1.0f, 1.0f, 10.0f);
        sgl_matrix_mode_modelview();
        sgl_lookat(0, 0, 0, 0, 0, -1, 0, 1, 0);
        sgl_begin_quads();
        // The far quad is recorded first so that the near one paints over it where they overlap.
        // At distance 9.9 the half-height of the view is about 9.2, so y of -5 to 5 covers roughly
        // rows 7 to 24, which includes the probed row 22.
        sgl_c3f(0, 0, 1);
        sgl_v3f(-5, -5, -9.9f);
        sgl_v3f(5, -5, -9.9f);
        sgl_v3f(5, 5, -9.9f);
        sgl_v3f(-5, 5, -9.9f);
        sgl_c3f(1, 1, 0);
        sgl_v3f(-0.3f, 0.1f, -1.001f);
        sgl_v3f(0.3f, 0.1f, -1.001f);
        sgl_v3f(0.3f, 0.5f, -1.001f);
        sgl_v3f(-0.3f, 0.5f, -1.001f); // above the centre: upper rows
        sgl_end();
    });
    EXPECT_RGBA_NEAR(at(px, 32, 16, 10), 255, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(at(px, 32, 16, 22), 0, 0, 255, 255, 0);
}

TEST_F(GlTest, TexturedQuadWithScissorAndBlendingPipeline) {
    // 2x2 texture: top row red/green, bottom row blue/white.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    sg_image_desc id{};
    id.width = 2;
    id.height = 2;
    id.data.mip_levels[0] = {texels, sizeof texels};
    sg_view_desc vd{};
    vd.texture.image = sg_make_image(&id);
    // Static so that the captureless lambda below can reach them.
    static sg_view view;
    static sg_sampler smp;
    static sgl_pipeline blend;
    view = sg_make_view(&vd);
    sg_sampler_desc sd{};
    smp = sg_make_sampler(&sd);
    sg_pipeline_desc pd{};
    // Colour becomes src * a + dst * (1 - a). For white at alpha 0.5 over green, red is 0.5 + 0 =
    // about 128 and green is 0.5 + 0.5 = 255. Alpha uses factor one for the source, giving 0.5 +
    // 0.5 = 1, so the target stays opaque.
    pd.colors[0].blend = {true, SG_BLENDFACTOR_SRC_ALPHA, SG_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SG_BLENDOP_ADD,
                          SG_BLENDFACTOR_ONE, SG_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SG_BLENDOP_ADD};
    blend = sgl_make_pipeline(&pd);
    ASSERT_NE(blend.id, 0u);
    auto px = render([] {
        pixel_space(32, 32);
        sgl_enable_texture();
        sgl_texture(view, smp);
        sgl_begin_quads();
        sgl_v2f_t2f(0, 0, 0, 0);
        sgl_v2f_t2f(32, 0, 1, 0);
        sgl_v2f_t2f(32, 32, 1, 1);
        sgl_v2f_t2f(0, 32, 0, 1);
        sgl_end();
        // Without this the next quad would be multiplied by texels instead of showing its plain
        // vertex colour.
        sgl_disable_texture();
        // Half-transparent white over the right half, clipped to rows 0-15.
        sgl_scissor_rect(16, 0, 16, 16, true);
        sgl_load_pipeline(blend);
        sgl_begin_quads();
        sgl_c4f(1, 1, 1, 0.5f);
        sgl_v2f(16, 0);
        sgl_v2f(32, 0);
        sgl_v2f(32, 32);
        sgl_v2f(16, 32);
        sgl_end();
    });
    EXPECT_RGBA_NEAR(at(px, 32, 4, 4), 255, 0, 0, 255, 0);      // texel (0,0)
    EXPECT_RGBA_NEAR(at(px, 32, 4, 28), 0, 0, 255, 255, 0);     // texel (0,1)
    EXPECT_RGBA_NEAR(at(px, 32, 28, 4), 128, 255, 128, 255, 2); // green under 50% white
    EXPECT_RGBA_NEAR(at(px, 32, 28, 28), 255, 255, 255, 255, 0); // scissored: texel untouched
    EXPECT_TRUE(errors().empty());
}

TEST_F(GlTest, SecondContextDrawsIndependentlyAndItsPipelinesStayItsOwn) {
    sgl_context_desc cd{};
    cd.max_vertices = 64;
    static sgl_context other;
    other = sgl_make_context(&cd);
    ASSERT_NE(other.id, 0u);
    sgl_context previous = sgl_get_context();
    sgl_set_context(other);
    // Made while the other context is current, which is what ties the pipeline to it.
    sg_pipeline_desc pd{};
    sgl_pipeline own = sgl_make_pipeline(&pd);
    sgl_set_context(previous);
    // Loading another context's pipeline is refused and falls back to the default one.
    clear_log();
    sgl_load_pipeline(own);
    EXPECT_FALSE(errors().empty());

    auto px = render([] {
        sgl_set_context(other);
        pixel_space(32, 32);
        sgl_begin_triangles();
        sgl_c3f(0, 1, 1);
        sgl_v2f(0, 0);
        // Legs of 64 put the long edge on x + y = 64, so this one triangle covers the whole 32x32
        // target.
        sgl_v2f(64, 0);
        sgl_v2f(0, 64);
        sgl_end();
        // The default context is current again before render() draws, so the pixels prove that
        // drawing by handle works for a context that is not current.
        sgl_set_context(sgl_default_context());
    }, other);
    EXPECT_RGBA_NEAR(at(px, 32, 2, 2), 0, 255, 255, 255, 0);
    sgl_destroy_context(other);
    EXPECT_EQ(sgl_context_error(other), SGL_ERROR_NO_CONTEXT);
    // A stale context handle is refused everywhere, and the default context survives.
    clear_log();
    sgl_set_context(other);
    sgl_v2f(0, 0);
    sgl_draw();
    EXPECT_FALSE(errors().empty());
    sgl_set_context(sgl_default_context());
    sgl_destroy_context(sgl_default_context());
    EXPECT_NE(sgl_get_context().id, 0u);
}

TEST_F(GlTest, SeveralDrawsOfOneContextInAFrameKeepTheirOwnVertices) {
    // Each sgl_draw appends behind the previous one in the shared vertex
    // buffer; a wrong offset would redraw the first batch in the second's place.
    auto px = render([] {
        pixel_space(32, 32);
        sgl_begin_quads();
        sgl_c3f(1, 0, 0);
        sgl_v2f(0, 0);
        sgl_v2f(16, 0);
        sgl_v2f(16, 32);
        sgl_v2f(0, 32);
        sgl_end();
        // Flushes the quad within the open pass; the triangles recorded afterwards are drawn by
        // render() itself. The quad takes 6 vertices once split into two triangles, so the second
        // batch has to start behind those.
        sgl_draw();
        pixel_space(32, 32);
        sgl_begin_triangles();
        sgl_c3f(0, 1, 0);
        sgl_v2f(16, 0);
        sgl_v2f(32, 0);
        sgl_v2f(32, 32);
        sgl_v2f(16, 0);
        sgl_v2f(32, 32);
        sgl_v2f(16, 32);
        sgl_end();
    });
    EXPECT_RGBA_NEAR(at(px, 32, 4, 16), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(at(px, 32, 28, 16), 0, 255, 0, 255, 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GlTest, FullVertexStorageDropsAndReportsWithoutCrashing) {
    sgl_context_desc cd{};
    cd.max_vertices = 6; // room for exactly one quad
    cd.max_commands = 2;
    sgl_context small = sgl_make_context(&cd);
    sgl_set_context(small);
    sgl_defaults();
    sgl_begin_quads();
    // Three quads need 18 vertices against a capacity of 6, so the first fits and the later ones
    // are dropped.
    for (int q = 0; q < 3; ++q) {
        sgl_v2f(0, 0);
        sgl_v2f(1, 0);
        sgl_v2f(1, 1);
        sgl_v2f(0, 1);
    }
    sgl_end();
    EXPECT_EQ(sgl_error_state(), SGL_ERROR_VERTICES_FULL);
    sgl_matrix_mode_modelview();
    for (int i = 0; i < 40; ++i) sgl_push_matrix();
    // Five more pops than pushes reach the bottom of the stack whatever its depth, and the
    // underflow then replaces the earlier vertex error as the reported state.
    for (int i = 0; i < 45; ++i) sgl_pop_matrix();
    EXPECT_EQ(sgl_error_state(), SGL_ERROR_STACK_UNDERFLOW);
    sg_pass_action act{};
    sg_pass p = target_.pass(act);
    sg_begin_pass(&p);
    sgl_draw(); // draws the one quad that fit and resets the error
    sg_end_pass();
    EXPECT_EQ(sgl_error_state(), SGL_NO_ERROR);
    // The error state is read from the current context, so the checks above come before this
    // switch; switching before the destroy keeps a dead handle from staying current.
    sgl_set_context(sgl_default_context());
    sgl_destroy_context(small);
}

} // namespace
} // namespace varev_test
