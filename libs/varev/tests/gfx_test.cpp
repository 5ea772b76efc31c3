/*
 * Exercises the gfx layer against a real headless GL context, mostly by drawing simple geometry
 * into small targets and comparing single pixels read back. GfxRenderTest supplies the colour
 * pipeline, vertex buffers and a full draw sequence, and GfxTextureTest adds sampling on top of
 * it. The early tests pin down conventions such as origin, winding, depth range and formats, the
 * middle ones cover buffers, images and readback, and the last group covers misuse. Refusal tests
 * usually clear the log, make the bad call, and then look for the expected log item or an
 * unchanged picture.
 */
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <vector>

#include "libs/varev/tests/gfx_fixture.hpp"

namespace varev_test {
namespace {

// Half-float encoding for vertex data and for reading RGBA16F targets.
uint16_t to_half(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    uint32_t sign = (x >> 16) & 0x8000u;
    // Rebiases the exponent from 127 to 15. For 0.5f the stored 126 becomes 14, the mantissa is 0,
    // and the result is 14 << 10 = 0x3800.
    int exp = int((x >> 23) & 0xFF) - 127 + 15;
    // The mantissa keeps its top 10 of 23 bits by truncation, so values that need more bits are
    // rounded towards zero.
    uint32_t mant = (x >> 13) & 0x3FFu;
    // Values too small for a normal half become a signed zero, and those too large become a signed
    // infinity.
    if (exp <= 0) return uint16_t(sign);
    if (exp >= 31) return uint16_t(sign | 0x7C00u);
    return uint16_t(sign | (uint32_t(exp) << 10) | mant);
}

float from_half(uint16_t h) {
    uint32_t sign = uint32_t(h & 0x8000u) << 16;
    int exp = (h >> 10) & 0x1F;
    uint32_t mant = h & 0x3FFu;
    // Undoes the rebias: 0x4100 has exponent 16 and mantissa 0x100, which gives 128 << 23 |
    // 0x200000 = 0x40200000, or 2.5f. A zero exponent decodes to signed zero, matching what
    // to_half() writes for tiny values.
    uint32_t x = exp == 0 ? sign : (sign | (uint32_t(exp - 15 + 127) << 23) | (mant << 13));
    float f;
    std::memcpy(&f, &x, 4);
    return f;
}

sg_pass_action clear_action(float r, float g, float b, float a, float depth = 1.0f) {
    sg_pass_action act{};
    act.colors[0].load_action = SG_LOADACTION_CLEAR;
    act.colors[0].clear_value = {r, g, b, a};
    act.depth.load_action = SG_LOADACTION_CLEAR;
    act.depth.clear_value = depth;
    return act;
}

// The offset is added to positions that are already in clip space with w = 1, so it moves geometry
// directly in NDC units; its w component is not used.
const char* const kColorVs = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(std140, binding = 0) uniform params { vec4 color; vec4 offset; };
out vec4 v_color;
void main() { gl_Position = vec4(position + offset.xyz, 1.0); v_color = color; }
)";

const char* const kColorFs = R"(#version 450 core
in vec4 v_color;
out vec4 frag;
void main() { frag = v_color; }
)";

// Mirrors the std140 params block of kColorVs: two vec4 of 16 bytes, 32 in all. make_shader() gets
// this size and sg_apply_uniforms() refuses data of another size, so struct and block must change
// together.
struct ColorParams {
    float color[4];
    float offset[4];
};

class GfxRenderTest : public GfxTest {
protected:
    // A pipeline for kColorVs/kColorFs with FLOAT3 positions.
    sg_pipeline color_pipeline(sg_shader shader, sg_cull_mode cull = SG_CULLMODE_NONE,
                               sg_face_winding winding = SG_FACEWINDING_CCW,
                               sg_compare_func depth = SG_COMPAREFUNC_ALWAYS, bool depth_write = false,
                               sg_pixel_format color = SG_PIXELFORMAT_RGBA8) {
        sg_pipeline_desc pd{};
        pd.shader = shader;
        pd.layout.attrs[0].format = SG_VERTEXFORMAT_FLOAT3;
        pd.cull_mode = cull;
        pd.face_winding = winding;
        pd.depth.compare = depth;
        pd.depth.write_enabled = depth_write;
        // The pipeline's colour format has to agree with the target it draws into, so tests with a
        // float target pass their own format. The depth format stays zero and takes the
        // environment default from default_desc().
        pd.colors[0].pixel_format = color;
        return sg_make_pipeline(&pd);
    }

    sg_buffer vertices(const std::vector<float>& v) {
        sg_buffer_desc bd{};
        // Callers often pass a temporary list that is gone after the statement, so this relies on
        // the data being taken before sg_make_buffer() returns.
        bd.data = {v.data(), v.size() * sizeof(float)};
        return sg_make_buffer(&bd);
    }

    // Must run inside an open pass. The order matters: bindings and uniforms belong to the applied
    // pipeline, so that comes first and the draw last.
    void draw(sg_pipeline pip, sg_buffer vb, int count, const ColorParams& params) {
        sg_apply_pipeline(pip);
        sg_bindings b{};
        b.vertex_buffers[0] = vb;
        sg_apply_bindings(&b);
        sg_range r{&params, sizeof params};
        sg_apply_uniforms(0, &r);
        sg_draw(0, count, 1);
    }
};

TEST_F(GfxRenderTest, ClearLoadAndDefaultActions) {
    Target t = make_target(8, 8);
    sg_pass_action clear = clear_action(1, 0, 0, 1);
    sg_pass p = t.pass(clear);
    sg_begin_pass(&p);
    sg_end_pass();
    // Tolerance 0, since full and zero channels store exactly in RGBA8. The frame is still open
    // here; the read has to see a pass that ended but was not yet committed.
    EXPECT_RGBA_NEAR(at(read_rgba8(t), 8, 5, 5), 255, 0, 0, 255, 0);

    sg_pass_action load{};
    load.colors[0].load_action = SG_LOADACTION_LOAD;
    load.depth.load_action = SG_LOADACTION_LOAD;
    p = t.pass(load);
    sg_begin_pass(&p);
    sg_end_pass();
    EXPECT_RGBA_NEAR(at(read_rgba8(t), 8, 0, 7), 255, 0, 0, 255, 0);

    p = t.pass(sg_pass_action{}); // all-zero action: clear to mid grey
    sg_begin_pass(&p);
    sg_end_pass();
    EXPECT_RGBA_NEAR(at(read_rgba8(t), 8, 3, 3), 128, 128, 128, 255, 1);
    sg_commit();
    EXPECT_TRUE(errors().empty());
}

TEST_F(GfxRenderTest, TriangleThroughUniformBlockLandsInTheTopHalf) {
    Target t = make_target(16, 16);
    sg_shader shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline pip = color_pipeline(shd);
    // A quad covering the upper half of NDC (0 < y < 1): with the upper-left
    // origin, NDC +y is the top of the image, i.e. the first rows.
    sg_buffer vb = vertices({-1, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 0, 1, 1, 0, -1, 1, 0});
    ColorParams params{{0, 1, 0, 1}, {0, 0, 0, 0}};
    sg_pass_action act = clear_action(0, 0, 1, 1);
    sg_pass p = t.pass(act);
    sg_begin_pass(&p);
    draw(pip, vb, 6, params);
    sg_end_pass();
    sg_commit();
    auto px = read_rgba8(t);
    // Row 2 of 16 has its centre at NDC y = 1 - 2 * 2.5 / 16 = 0.69, inside the quad; row 13 lies
    // at -0.69 and keeps the blue clear colour.
    EXPECT_RGBA_NEAR(at(px, 16, 8, 2), 0, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(at(px, 16, 8, 13), 0, 0, 255, 255, 0);
    // The uniform offset moves the same triangle into the lower half.
    ColorParams moved{{1, 1, 0, 1}, {0, -1, 0, 0}};
    // The same pass description clears the target again, so the green quad is gone and the upper
    // row must be blue once more. The offset of -1 takes the quad from y 0..1 to -1..0.
    sg_begin_pass(&p);
    draw(pip, vb, 6, moved);
    sg_end_pass();
    sg_commit();
    px = read_rgba8(t);
    EXPECT_RGBA_NEAR(at(px, 16, 8, 13), 255, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(at(px, 16, 8, 2), 0, 0, 255, 255, 0);
    EXPECT_TRUE(errors().empty());
}

// Winding is judged with y up, although images are addressed from the top. An implementation that
// flips y on the way to the target would reverse the apparent winding and swap the drawn and
// culled cases.
TEST_F(GfxRenderTest, CullingJudgesWindingOnNdcPositions) {
    struct Case {
        sg_cull_mode cull;
        sg_face_winding winding;
        bool drawn;
    };
    // The triangle is counter-clockwise in NDC (y up).
    const Case cases[] = {
        {SG_CULLMODE_NONE, SG_FACEWINDING_CCW, true},
        {SG_CULLMODE_BACK, SG_FACEWINDING_CCW, true},
        {SG_CULLMODE_BACK, SG_FACEWINDING_CW, false},
        {SG_CULLMODE_FRONT, SG_FACEWINDING_CCW, false},
        {SG_CULLMODE_FRONT, SG_FACEWINDING_CW, true},
    };
    Target t = make_target(8, 8);
    sg_shader shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    // A single triangle with corners at -1 and 3 covers the entire viewport, so the pixel checked
    // is hit whenever the triangle isn't culled. Later tests use the same three corners.
    sg_buffer vb = vertices({-1, -1, 0, 3, -1, 0, -1, 3, 0});
    for (const Case& c : cases) {
        sg_pipeline pip = color_pipeline(shd, c.cull, c.winding);
        sg_pass_action act = clear_action(0, 0, 0, 1);
        sg_pass p = t.pass(act);
        sg_begin_pass(&p);
        draw(pip, vb, 3, ColorParams{{1, 1, 1, 1}, {0, 0, 0, 0}});
        sg_end_pass();
        sg_commit();
        auto px = at(read_rgba8(t), 8, 4, 4);
        EXPECT_EQ(px[0], c.drawn ? 255 : 0) << "cull " << c.cull << " winding " << c.winding;
        sg_destroy_pipeline(pip);
    }
}

TEST_F(GfxRenderTest, DepthRangeIsZeroToOne) {
    Target t = make_target(8, 8, SG_PIXELFORMAT_RGBA8, SG_PIXELFORMAT_DEPTH);
    sg_shader shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline write_less = color_pipeline(shd, SG_CULLMODE_NONE, SG_FACEWINDING_CCW, SG_COMPAREFUNC_LESS, true);
    sg_buffer vb = vertices({-1, -1, 0, 3, -1, 0, -1, 3, 0});
    sg_pass_action act = clear_action(0, 0, 0, 1, 1.0f);
    sg_pass p = t.pass(act);
    sg_begin_pass(&p);
    // With a 0..1 depth range the z offset is stored unchanged, so 0.25 stays 0.25; a -1..1 range
    // would turn it into 0.625.
    draw(write_less, vb, 3, {{1, 0, 0, 1}, {0, 0, 0.25f, 0}}); // depth 0.25
    draw(write_less, vb, 3, {{0, 1, 0, 1}, {0, 0, 0.5f, 0}});  // behind: hidden
    // At -0.1 this would be nearer than the red triangle and turn the pixel blue if it were
    // clamped instead of clipped.
    draw(write_less, vb, 3, {{0, 0, 1, 1}, {0, 0, -0.1f, 0}}); // NDC z < 0 is clipped in 0..1
    sg_end_pass();
    sg_commit();
    EXPECT_RGBA_NEAR(at(read_rgba8(t), 8, 4, 4), 255, 0, 0, 255, 0);
    std::vector<float> depth(64);
    sg_readback_desc rd{};
    rd.image = t.depth;
    rd.width = 8;
    rd.height = 8;
    ASSERT_TRUE(sg_read_pixels(&rd, depth.data(), depth.size() * sizeof(float)));
    EXPECT_NEAR(depth[4 * 8 + 4], 0.25f, 1e-6f);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GfxRenderTest, ViewportAndScissorUseTopLeftOrigin) {
    // The lit pixel is inside the rectangle and the dark one is its mirror image in the other
    // half. With a top-left origin row 2 is lit and row 13 dark; with a bottom-left origin they
    // change places.
    struct Case {
        bool scissor;
        bool top_left;
        int lit_x, lit_y, dark_x, dark_y;
    };
    // Rectangle (0, 0, 8, 8) on a 16x16 target: top-left quadrant when the
    // origin is top-left, bottom-left quadrant otherwise.
    const Case cases[] = {
        {false, true, 2, 2, 2, 13},
        {false, false, 2, 13, 2, 2},
        {true, true, 2, 2, 2, 13},
        {true, false, 2, 13, 2, 2},
    };
    Target t = make_target(16, 16);
    sg_shader shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline pip = color_pipeline(shd);
    sg_buffer vb = vertices({-1, -1, 0, 3, -1, 0, -1, 3, 0});
    for (const Case& c : cases) {
        sg_pass_action act = clear_action(0, 0, 0, 1);
        sg_pass p = t.pass(act);
        sg_begin_pass(&p);
        if (c.scissor) sg_apply_scissor_rect(0, 0, 8, 8, c.top_left);
        else sg_apply_viewport(0, 0, 8, 8, c.top_left);
        draw(pip, vb, 3, {{1, 1, 1, 1}, {0, 0, 0, 0}});
        sg_end_pass();
        sg_commit();
        auto px = read_rgba8(t);
        EXPECT_EQ(at(px, 16, c.lit_x, c.lit_y)[0], 255) << (c.scissor ? "scissor" : "viewport") << " " << c.top_left;
        EXPECT_EQ(at(px, 16, c.dark_x, c.dark_y)[0], 0) << (c.scissor ? "scissor" : "viewport") << " " << c.top_left;
        // Column 12 lies right of the 8-pixel-wide rectangle in all four cases, so it must stay
        // black.
        EXPECT_EQ(at(px, 16, 12, 2)[0], 0);
    }
    // A new pass starts with the full viewport and no scissor.
    sg_pass_action act = clear_action(0, 0, 0, 1);
    sg_pass p = t.pass(act);
    sg_begin_pass(&p);
    draw(pip, vb, 3, {{1, 1, 1, 1}, {0, 0, 0, 0}});
    sg_end_pass();
    // The corner pixel lies outside the rectangles used above, so a viewport or scissor carried
    // over from the loop would leave it black.
    EXPECT_EQ(at(read_rgba8(t), 16, 15, 15)[0], 255);
}

const char* const kTexturedFs = R"(#version 450 core
in vec2 uv;
layout(binding = 0) uniform sampler2D tex;
out vec4 frag;
void main() { frag = texture(tex, uv); }
)";

// Adds sampling of one texture through a fullscreen triangle, so a pixel of the target shows what
// the sampler returned at the matching uv, with row 0 at v near 0.
class GfxTextureTest : public GfxRenderTest {
protected:
    sg_pipeline textured_pipeline() {
        sg_shader_desc sd{};
        sd.vertex_func.source = kFullscreenVs;
        sd.fragment_func.source = kTexturedFs;
        sd.views[0].texture.stage = SG_SHADERSTAGE_FRAGMENT;
        sd.samplers[0].stage = SG_SHADERSTAGE_FRAGMENT;
        sd.texture_sampler_pairs[0] = {SG_SHADERSTAGE_FRAGMENT, 0, 0, nullptr};
        sg_shader shd = sg_make_shader(&sd);
        // Formats left at zero take the environment defaults, RGBA8 and DEPTH_STENCIL, which are
        // also make_target()'s defaults.
        sg_pipeline_desc pd{};
        pd.shader = shd;
        return sg_make_pipeline(&pd);
    }

    std::vector<uint8_t> draw_textured(const Target& t, sg_view view, sg_sampler smp) {
        sg_bindings b{};
        b.views[0] = view;
        b.samplers[0] = smp;
        return draw_once(t, textured_pipeline(), b, 3, {0, 0, 0, 0});
    }

    sg_sampler lod_sampler(float lod) {
        sg_sampler_desc sd{};
        sd.min_filter = SG_FILTER_NEAREST;
        sd.mag_filter = SG_FILTER_NEAREST;
        sd.mipmap_filter = SG_FILTER_NEAREST;
        sd.wrap_u = SG_WRAP_CLAMP_TO_EDGE;
        sd.wrap_v = SG_WRAP_CLAMP_TO_EDGE;
        // The narrow LOD range forces one mip level. Left alone, an 8x8 target magnifies a 4x4
        // image and would pick level 0 each time. A value of 1 clamps to 1..1.001, which nearest
        // mip filtering resolves to level 1.
        sd.min_lod = lod;
        sd.max_lod = lod + 0.001f;
        return sg_make_sampler(&sd);
    }
};

TEST_F(GfxTextureTest, Rgba8MipChainRowZeroIsTheTopAndEachLevelIsSampled) {
    // Level 0 (4x4): top two rows red, bottom two rows green.
    std::vector<uint8_t> l0(4 * 4 * 4), l1(2 * 2 * 4), l2(4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = &l0[size_t(y * 4 + x) * 4];
            p[0] = y < 2 ? 255 : 0;
            p[1] = y < 2 ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    for (size_t i = 0; i < l1.size(); i += 4) l1[i + 2] = 255, l1[i + 3] = 255; // blue
    l2 = {255, 255, 255, 255};                                                    // white
    sg_image_desc id{};
    id.width = 4;
    id.height = 4;
    // 4x4, 2x2 and 1x1 make three levels, each with its own colours so that the level sampled can
    // be told from the result.
    id.num_mipmaps = 3;
    id.pixel_format = SG_PIXELFORMAT_RGBA8;
    id.data.mip_levels[0] = {l0.data(), l0.size()};
    id.data.mip_levels[1] = {l1.data(), l1.size()};
    id.data.mip_levels[2] = {l2.data(), l2.size()};
    sg_image img = sg_make_image(&id);
    ASSERT_NE(img.id, 0u);
    sg_view_desc vd{};
    vd.texture.image = img;
    sg_view view = sg_make_view(&vd);
    Target t = make_target(8, 8);

    auto px = draw_textured(t, view, lod_sampler(0));
    // Row 1 of the 8-row target has v = 1.5 / 8, which falls in texel row 0 and is red; row 6
    // gives 6.5 / 8, texel row 3, and is green. An upside-down upload would swap them.
    EXPECT_RGBA_NEAR(at(px, 8, 4, 1), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(at(px, 8, 4, 6), 0, 255, 0, 255, 0);
    px = draw_textured(t, view, lod_sampler(1));
    EXPECT_RGBA_NEAR(at(px, 8, 4, 4), 0, 0, 255, 255, 0);
    px = draw_textured(t, view, lod_sampler(2));
    EXPECT_RGBA_NEAR(at(px, 8, 4, 4), 255, 255, 255, 255, 0);

    // A view starting at level 1 sees level 1 as its base.
    sg_view_desc vd1{};
    vd1.texture.image = img;
    vd1.texture.base_mip_level = 1;
    sg_view from1 = sg_make_view(&vd1);
    // LOD is counted from the view's base level, so LOD 0 here has to return the blue that needed
    // LOD 1 through the full view.
    px = draw_textured(t, from1, lod_sampler(0));
    EXPECT_RGBA_NEAR(at(px, 8, 4, 4), 0, 0, 255, 255, 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GfxTextureTest, Bc4CompressedImageDecodesPerBlock) {
    if (!sg_query_pixelformat(SG_PIXELFORMAT_BC4_R).sample) GTEST_SKIP() << "BC4 not supported";
    // 8x8 = four 4x4 blocks, each a constant red value: endpoint 0 with all
    // indices 0. Block order is row-major, top row of blocks first.
    const uint8_t values[4] = {255, 0, 128, 64};
    std::vector<uint8_t> blocks;
    for (uint8_t v : values) {
        // With both endpoints equal and the six index bytes zero, all 16 texels decode to v. The
        // four blocks take 4 * 8 = 32 bytes.
        const uint8_t block[8] = {v, v, 0, 0, 0, 0, 0, 0};
        blocks.insert(blocks.end(), block, block + 8);
    }
    sg_image_desc id{};
    id.width = 8;
    id.height = 8;
    id.pixel_format = SG_PIXELFORMAT_BC4_R;
    id.data.mip_levels[0] = {blocks.data(), blocks.size()};
    sg_image img = sg_make_image(&id);
    ASSERT_NE(img.id, 0u);
    sg_view_desc vd{};
    vd.texture.image = img;
    Target t = make_target(8, 8);
    auto px = draw_textured(t, sg_make_view(&vd), lod_sampler(0));
    // The four pixels fall in blocks 0 to 3 in order; (1, 6), for instance, is in the left block
    // of the lower row and reads 128.
    EXPECT_NEAR(at(px, 8, 1, 1)[0], 255, 1);
    EXPECT_NEAR(at(px, 8, 6, 1)[0], 0, 1);
    EXPECT_NEAR(at(px, 8, 1, 6)[0], 128, 1);
    EXPECT_NEAR(at(px, 8, 6, 6)[0], 64, 1);
    // Too little data for the block count is refused, not read past.
    id.data.mip_levels[0].size = 24;
    // Only 24 of the 32 bytes are offered, so one whole block is short. The log is cleared to make
    // sure the item comes from this call.
    clear_log();
    EXPECT_EQ(sg_make_image(&id).id, 0u);
    EXPECT_TRUE(logged_item(SG_LOGITEM_INVALID_DESC));
}

TEST_F(GfxRenderTest, VerticesSkinnedFromStorageBufferAtViewOffset) {
    // Vertex stage reads a per-vertex translation from a storage buffer; the
    // view starts at an aligned offset so the first entries must be skipped.
    const char* vs = R"(#version 450 core
layout(location = 0) in vec2 position;
layout(std430, binding = 3) readonly buffer joints { vec4 translation[]; };
void main() { gl_Position = vec4(position + translation[gl_VertexID].xy, 0.0, 1.0); }
)";
    const char* fs = R"(#version 450 core
out vec4 frag;
void main() { frag = vec4(1.0); }
)";
    sg_shader_desc sd{};
    sd.vertex_func.source = vs;
    sd.fragment_func.source = fs;
    sd.views[3].storage_buffer = {SG_SHADERSTAGE_VERTEX, true};
    sg_shader shd = sg_make_shader(&sd);
    sg_pipeline_desc pd{};
    pd.shader = shd;
    pd.layout.attrs[0].format = SG_VERTEXFORMAT_FLOAT2;
    sg_pipeline pip = sg_make_pipeline(&pd);

    int align = sg_query_limits().storage_buffer_offset_alignment;
    // At least 16 bytes are skipped, one vec4, so that the offset matters even on a driver with a
    // small alignment. With an alignment of 256 the storage holds 64 + 12 = 76 floats and the view
    // starts at float 64.
    int skip = std::max(align, 16);
    std::vector<float> storage(size_t(skip) / 4 + 12, 100.0f); // junk before the view would push it off-screen
    float* view_data = &storage[size_t(skip) / 4];
    const float moves[3][4] = {{1, 1, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}}; // into the top-right quadrant
    std::memcpy(view_data, moves, sizeof moves);
    sg_buffer_desc bd{};
    bd.usage.storage_buffer = true;
    bd.data = {storage.data(), storage.size() * sizeof(float)};
    sg_buffer sbuf = sg_make_buffer(&bd);
    sg_view_desc vd{};
    vd.storage_buffer.buffer = sbuf;
    vd.storage_buffer.offset = skip;
    sg_view sview = sg_make_view(&vd);
    ASSERT_NE(sview.id, 0u);

    std::vector<float> tri = {-1, -1, 0, -1, -1, 0}; // bottom-left quadrant before skinning
    sg_buffer vb = vertices(tri);
    Target t = make_target(16, 16);
    sg_bindings b{};
    b.vertex_buffers[0] = vb;
    b.views[3] = sview;
    auto px = draw_once(t, pip, b, 3);
    // Adding (1, 1) moves the corners to (0, 0), (1, 0) and (0, 1). Pixel (9, 6) has its centre at
    // (0.19, 0.19), inside that triangle, while (2, 13) at (-0.69, -0.69) lies inside the original
    // one and would be lit if the translation weren't applied.
    EXPECT_EQ(at(px, 16, 9, 6)[0], 255);  // top-right quadrant, under the hypotenuse
    EXPECT_EQ(at(px, 16, 2, 13)[0], 0);   // the unskinned place stays empty
    EXPECT_TRUE(errors().empty());

    // Misaligned view offsets are refused.
    if (align > 1) {
        // An offset of 1 is misaligned only when the alignment is greater than 1, hence the
        // condition.
        vd.storage_buffer.offset = 1;
        EXPECT_EQ(sg_make_view(&vd).id, 0u);
    }
}

TEST_F(GfxRenderTest, FloatAttachmentsWithDepthHoldTheWrittenValues) {
    struct Case {
        sg_pixel_format format;
        int channels;
        int bytes_per_channel;
    };
    const Case cases[] = {
        {SG_PIXELFORMAT_RGBA16F, 4, 2},
        {SG_PIXELFORMAT_R32F, 1, 4},
        {SG_PIXELFORMAT_RGBA32F, 4, 4},
    };
    const char* fs = R"(#version 450 core
out vec4 frag;
void main() { frag = vec4(2.5, -1.25, 0.125, 7.0); }
)";
    // Values outside 0..1 and a negative one show that nothing is clamped or normalised. All four
    // fit a half float exactly, so the 16-bit target can be compared as strictly as the 32-bit
    // ones.
    const float expected[4] = {2.5f, -1.25f, 0.125f, 7.0f};
    sg_shader shd = make_shader(kFullscreenVs, fs);
    for (const Case& c : cases) {
        ASSERT_TRUE(sg_query_pixelformat(c.format).render) << c.format;
        Target t = make_target(4, 4, c.format, SG_PIXELFORMAT_DEPTH_STENCIL);
        sg_pipeline_desc pd{};
        pd.shader = shd;
        pd.colors[0].pixel_format = c.format;
        pd.depth.compare = SG_COMPAREFUNC_LESS_EQUAL;
        pd.depth.write_enabled = true;
        sg_pipeline pip = sg_make_pipeline(&pd);
        sg_pass_action act = clear_action(0, 0, 0, 0);
        sg_pass p = t.pass(act);
        sg_begin_pass(&p);
        sg_apply_pipeline(pip);
        sg_bindings b{};
        sg_apply_bindings(&b);
        sg_draw(0, 3, 1);
        sg_end_pass();
        sg_commit();
        std::vector<uint8_t> raw(size_t(16 * c.channels * c.bytes_per_channel));
        sg_readback_desc rd{};
        rd.image = t.color;
        rd.width = 4;
        rd.height = 4;
        ASSERT_TRUE(sg_read_pixels(&rd, raw.data(), raw.size()));
        for (int ch = 0; ch < c.channels; ++ch) {
            // Pixel (1, 1) of the 4-wide target is number 5. Channel 2 of RGBA16F is therefore at
            // (5 * 4 + 2) * 2 = 44. R32F has one channel, so only the first expected value is
            // checked for it.
            size_t off = size_t((5 * c.channels + ch) * c.bytes_per_channel); // pixel (1, 1)
            float v;
            if (c.bytes_per_channel == 2) {
                uint16_t h;
                std::memcpy(&h, &raw[off], 2);
                v = from_half(h);
            } else {
                std::memcpy(&v, &raw[off], 4);
            }
            EXPECT_FLOAT_EQ(v, expected[ch]) << "format " << c.format << " channel " << ch;
        }
        destroy_target(t);
        sg_destroy_pipeline(pip);
    }
    EXPECT_TRUE(errors().empty());
}

// The chain every post pass relies on: render into a float target, then sample
// it with a fullscreen triangle (v = 0 at the top) into a colour-only target.
// Two views share one sampler slot, as a composite of scene and bloom does.
TEST_F(GfxRenderTest, RenderedTargetSampledByAFullscreenPassKeepsItsTopRow) {
    Target scene = make_target(8, 8, SG_PIXELFORMAT_RGBA16F, SG_PIXELFORMAT_DEPTH_STENCIL);
    Target out = make_target(8, 8, SG_PIXELFORMAT_RGBA8, SG_PIXELFORMAT_NONE);
    sg_shader color_shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline color_pip = color_pipeline(color_shd, SG_CULLMODE_NONE, SG_FACEWINDING_CCW, SG_COMPAREFUNC_ALWAYS,
                                           false, SG_PIXELFORMAT_RGBA16F);
    // Upper half of clip space (y > 0), over-bright red.
    sg_buffer top_half = vertices({-1, 0, 0, 1, 0, 0, 1, 1, 0, -1, 0, 0, 1, 1, 0, -1, 1, 0});
    sg_pass_action scene_clear = clear_action(0, 0, 1, 1);
    sg_pass sp = scene.pass(scene_clear);
    sg_begin_pass(&sp);
    // Red 2.0 is above what an 8-bit target can hold, so a clamp on the way would show later as 64
    // instead of 128.
    draw(color_pip, top_half, 6, ColorParams{{2, 0, 0, 1}, {0, 0, 0, 0}});
    sg_end_pass();

    const uint8_t green[4] = {0, 64, 0, 255};
    sg_image_desc gd{};
    gd.width = 1;
    gd.height = 1;
    gd.data.mip_levels[0] = {green, sizeof green};
    sg_image bloom = sg_make_image(&gd);
    sg_view_desc bvd{};
    bvd.texture.image = bloom;
    sg_view bloom_view = sg_make_view(&bvd);

    const char* fs = R"(#version 450 core
layout(binding = 0) uniform sampler2D scene_color;
layout(binding = 1) uniform sampler2D bloom_color;
in vec2 uv;
out vec4 frag;
void main() { frag = vec4(texture(scene_color, uv).rgb * 0.25 + texture(bloom_color, uv).rgb, 1.0); }
)";
    sg_shader_desc sd{};
    sd.vertex_func.source = kFullscreenVs;
    sd.fragment_func.source = fs;
    sd.views[0].texture.stage = SG_SHADERSTAGE_FRAGMENT;
    sd.views[1].texture.stage = SG_SHADERSTAGE_FRAGMENT;
    sd.samplers[0].stage = SG_SHADERSTAGE_FRAGMENT;
    sd.texture_sampler_pairs[0] = {SG_SHADERSTAGE_FRAGMENT, 0, 0, nullptr};
    // Both pairs use sampler 0 but different views, so one filtering setup serves the scene and
    // the bloom texture at bindings 0 and 1.
    sd.texture_sampler_pairs[1] = {SG_SHADERSTAGE_FRAGMENT, 1, 0, nullptr};
    sg_shader comp_shd = sg_make_shader(&sd);
    sg_pipeline_desc pd{};
    pd.shader = comp_shd;
    // The output target has no depth, and leaving the format at zero would pick the DEPTH_STENCIL
    // default, which doesn't match the pass.
    pd.depth.pixel_format = SG_PIXELFORMAT_NONE;
    sg_pipeline comp_pip = sg_make_pipeline(&pd);
    sg_sampler_desc smd{};
    smd.min_filter = SG_FILTER_LINEAR;
    smd.mag_filter = SG_FILTER_LINEAR;
    smd.wrap_u = SG_WRAP_CLAMP_TO_EDGE;
    smd.wrap_v = SG_WRAP_CLAMP_TO_EDGE;
    sg_sampler smp = sg_make_sampler(&smd);

    sg_bindings b{};
    b.views[0] = scene.texture;
    b.views[1] = bloom_view;
    b.samplers[0] = smp;
    // Source and output are both 8x8, so each uv hits a texel centre and linear filtering doesn't
    // mix the rows at the edge between red and blue.
    std::vector<uint8_t> px = draw_once(out, comp_pip, b, 3);
    // 2.0 * 0.25 gives 0.5, stored as 128, and the bloom texel adds 64 of green. Below the middle,
    // the blue clear of 1.0 * 0.25 gives 64 beside the same green.
    EXPECT_RGBA_NEAR(at(px, 8, 0, 0), 128, 64, 0, 255, 2);  // 2.0 red survived the float target
    EXPECT_RGBA_NEAR(at(px, 8, 7, 3), 128, 64, 0, 255, 2);
    EXPECT_RGBA_NEAR(at(px, 8, 0, 4), 0, 64, 64, 255, 2);   // bottom half kept the blue clear
    EXPECT_RGBA_NEAR(at(px, 8, 7, 7), 0, 64, 64, 255, 2);
    EXPECT_TRUE(errors().empty());
    destroy_target(scene);
    destroy_target(out);
}

TEST_F(GfxRenderTest, VertexFormatsDecodeAsDeclared) {
    // Each case feeds one attribute into the colour output; the expected
    // colour proves normalisation, sign and component order.
    struct Case {
        sg_vertex_format format;
        std::vector<uint8_t> bytes;
        bool integer;
        Rgba expected;
    };
    auto half_bytes = [](float a, float b) {
        // Two halves are packed in memory order into the four bytes of HALF2: 0.5 and 1.0 become
        // 0x3800 and 0x3C00.
        uint16_t h[2] = {to_half(a), to_half(b)};
        std::vector<uint8_t> out(4);
        std::memcpy(out.data(), h, 4);
        return out;
    };
    // Components a format doesn't carry are filled with 0, and alpha with 1, so HALF2 ends as
    // (128, 255, 0, 255). The USHORT4 bytes are little-endian pairs: the second pair, 0 and 1,
    // reads as 256.
    const Case cases[] = {
        {SG_VERTEXFORMAT_UBYTE4N, {255, 0, 128, 255}, false, {255, 0, 128, 255}},
        {SG_VERTEXFORMAT_BYTE4N, {127, 0x81, 0, 127}, false, {255, 0, 0, 255}}, // -127 -> -1 -> clamped 0
        {SG_VERTEXFORMAT_HALF2, half_bytes(0.5f, 1.0f), false, {128, 255, 0, 255}},
        {SG_VERTEXFORMAT_USHORT4N, {0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}, false, {255, 0, 0, 255}},
        // Skin joint indices: (2, 256, 7, 0) arrive as exact unsigned integers.
        {SG_VERTEXFORMAT_USHORT4, {2, 0, 0, 1, 7, 0, 0, 0}, true, {255, 255, 255, 255}},
    };
    const char* vs_float = R"(#version 450 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 value;
out vec4 v_color;
void main() { gl_Position = vec4(position, 0.0, 1.0); v_color = vec4(value.xy, value.z, value.w == 0.0 ? 1.0 : value.w); }
)";
    // Each component is compared with its exact integer, so the pixel is white only when all four
    // arrive unchanged; a wrong one leaves its own channel at 0.
    const char* vs_uint = R"(#version 450 core
layout(location = 0) in vec2 position;
layout(location = 1) in uvec4 value;
out vec4 v_color;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    v_color = vec4(value.x == 2u, value.y == 256u, value.z == 7u, value.w == 0u);
}
)";
    sg_shader shd = make_shader(vs_float, kColorFs);
    sg_shader shd_uint = make_shader(vs_uint, kColorFs);
    Target t = make_target(4, 4);
    for (const Case& c : cases) {
        // Interleaves 8 bytes of position with the 4 or 8 attribute bytes, giving a stride of 12
        // or 16 that the pipeline derives from its two attribute formats. All three vertices carry
        // the same value, so interpolation leaves it constant across the triangle.
        std::vector<uint8_t> vbytes;
        const float pos[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
        for (const auto& p : pos) {
            const auto* pb = reinterpret_cast<const uint8_t*>(p);
            vbytes.insert(vbytes.end(), pb, pb + 8);
            vbytes.insert(vbytes.end(), c.bytes.begin(), c.bytes.end());
        }
        sg_buffer_desc bd{};
        bd.data = {vbytes.data(), vbytes.size()};
        sg_buffer vb = sg_make_buffer(&bd);
        sg_pipeline_desc pd{};
        pd.shader = c.integer ? shd_uint : shd;
        pd.layout.attrs[0].format = SG_VERTEXFORMAT_FLOAT2;
        pd.layout.attrs[1].format = c.format;
        sg_pipeline pip = sg_make_pipeline(&pd);
        sg_bindings b{};
        b.vertex_buffers[0] = vb;
        auto px = at(draw_once(t, pip, b, 3, {0, 0, 0, 0}), 4, 1, 1);
        SCOPED_TRACE(c.format);
        EXPECT_RGBA_NEAR(px, c.expected[0], c.expected[1], c.expected[2], c.expected[3], 1);
        sg_destroy_pipeline(pip);
        sg_destroy_buffer(vb);
    }
}

TEST_F(GfxRenderTest, IndexedDrawsHonourIndexOffsetAndBaseElement) {
    sg_shader shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline_desc pd{};
    pd.shader = shd;
    pd.layout.attrs[0].format = SG_VERTEXFORMAT_FLOAT3;
    pd.index_type = SG_INDEXTYPE_UINT32;
    sg_pipeline pip = sg_make_pipeline(&pd);
    // Vertices 0-2 cover the left half, 3-5 the right half.
    sg_buffer vb = vertices({-1, -1, 0, 0, -1, 0, -1, 1, 0, 0, 1, 0, 1, 1, 0, 1, -1, 0});
    const uint32_t indices[] = {99, 99, 0, 1, 2, 3, 4, 5};
    sg_buffer_desc ibd{};
    ibd.usage.index_buffer = true;
    ibd.data = {indices, sizeof indices};
    sg_buffer ib = sg_make_buffer(&ibd);
    Target t = make_target(8, 8);
    sg_pass_action act = clear_action(0, 0, 0, 1);
    sg_pass p = t.pass(act);
    sg_begin_pass(&p);
    sg_apply_pipeline(pip);
    sg_bindings b{};
    b.vertex_buffers[0] = vb;
    b.index_buffer = ib;
    b.index_buffer_offset = 8; // skips the two junk indices
    sg_apply_bindings(&b);
    ColorParams params{{1, 0, 0, 1}, {0, 0, 0, 0}};
    sg_range r{&params, sizeof params};
    sg_apply_uniforms(0, &r);
    // Element 3 counts from the bound offset: 8 bytes skip two indices, and three more lead to
    // entry 5 of the array, so indices 3, 4 and 5 are drawn.
    sg_draw(3, 3, 1); // the right-half triangle only
    sg_end_pass();
    sg_commit();
    auto px = read_rgba8(t);
    EXPECT_EQ(at(px, 8, 7, 1)[0], 255);
    // This pixel lies inside the left triangle, so it would light up if the base element were
    // ignored.
    EXPECT_EQ(at(px, 8, 1, 6)[0], 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(GfxRenderTest, SwapchainPassAndAsyncBgraReadback) {
    varev_offscreen_target target{};
    ASSERT_TRUE(varev_offscreen_target_resize(&target, 6, 4, SG_PIXELFORMAT_BGRA8, SG_PIXELFORMAT_DEPTH_STENCIL));
    sg_pass p{};
    p.action = clear_action(1.0f, 0.5f, 0.0f, 1.0f);
    p.swapchain = varev_offscreen_target_swapchain(&target);
    sg_begin_pass(&p);
    sg_end_pass();
    sg_commit();
    sg_readback_desc rd{};
    rd.swapchain = &p.swapchain;
    rd.x = 2;
    rd.y = 1;
    rd.width = 100; // clamped to the target
    rd.height = 2;
    sg_readback rb = sg_begin_readback(&rd);
    ASSERT_NE(rb.id, 0u);
    // From x = 2 a width of 100 leaves 6 - 2 = 4 columns, and with two rows of 4-byte pixels that
    // is 32 bytes.
    EXPECT_EQ(sg_query_readback_size(rb), size_t(4 * 2 * 4));
    // The copy completes on its own; polling sees it without a wait.
    sg_readback_status status = SG_READBACK_PENDING;
    // Gives up after 2000 polls with a sleep of 1 ms between them, so a copy that never completes
    // fails the check below instead of hanging the test.
    for (int i = 0; i < 2000 && status == SG_READBACK_PENDING; ++i) {
        status = sg_query_readback(rb);
        if (status == SG_READBACK_PENDING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(status, SG_READBACK_READY);
    std::vector<uint8_t> px(sg_query_readback_size(rb));
    ASSERT_TRUE(sg_finish_readback(rb, px.data(), px.size()));
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into separate macro arguments. The clear colour has different red and blue, so a swap of the
    // two would show.
    EXPECT_RGBA_NEAR((Rgba{px[0], px[1], px[2], px[3]}), 0, 128, 255, 255, 1); // B, G, R, A
    EXPECT_EQ(sg_query_readback(rb), SG_READBACK_INVALID);                        // finished handles are gone
    varev_offscreen_target_destroy(&target);
}

TEST_F(GfxRenderTest, ImageRowsReadStraightIntoPaddedRowsAndRefuseShortDestinations) {
    Target t = make_target(3, 2, SG_PIXELFORMAT_BGRA8);
    sg_pass p = t.pass(clear_action(1.0f, 0.5f, 0.0f, 1.0f));
    sg_begin_pass(&p);
    sg_end_pass();
    sg_commit();
    // Rows of 16 bytes for 12 bytes of pixels: the padding is left alone.
    std::vector<uint8_t> rows(32, 0xee);
    // Each row takes 16 bytes although its three pixels fill 12. The 0xee filler in bytes 12 to 15
    // shows whether anything was written past the pixels.
    ASSERT_TRUE(sg_read_image_rows(t.color, rows.data(), rows.size(), 16));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint8_t* px = &rows[size_t(y * 16 + x * 4)];
            EXPECT_RGBA_NEAR((Rgba{px[0], px[1], px[2], px[3]}), 0, 128, 255, 255, 1); // B, G, R, A
        }
        for (int pad = 12; pad < 16; ++pad) EXPECT_EQ(rows[size_t(y * 16 + pad)], 0xee);
    }
    clear_log();
    // The last row needs only its pixels, not its padding; one byte less is refused.
    EXPECT_TRUE(sg_read_image_rows(t.color, rows.data(), 28, 16));
    // The least size is one full row plus the pixels of the last, 16 + 12 = 28.
    EXPECT_FALSE(sg_read_image_rows(t.color, rows.data(), 27, 16));
    EXPECT_FALSE(sg_read_image_rows(t.color, rows.data(), rows.size(), 8)); // row shorter than the pixels
    EXPECT_FALSE(sg_read_image_rows(t.color, rows.data(), rows.size(), 14)); // not whole pixels
    EXPECT_FALSE(sg_read_image_rows(t.depth, rows.data(), rows.size(), 16)); // depth is not a colour image
    EXPECT_TRUE(logged_item(SG_LOGITEM_READBACK_REFUSED));
    destroy_target(t);
}

TEST_F(GfxRenderTest, AppendBufferPacksWithinAFrameAndRewindsOnCommit) {
    sg_buffer_desc bd{};
    bd.size = 64;
    bd.usage.stream_update = true;
    sg_buffer buf = sg_make_buffer(&bd);
    const uint8_t data[10] = {};
    sg_range r{data, 10};
    EXPECT_EQ(sg_append_buffer(buf, &r), 0);
    EXPECT_EQ(sg_append_buffer(buf, &r), 12); // 4-byte aligned behind the first
    sg_range big{data, 10};
    // These three land at 24, 36 and 48. The last ends at 58, which rounds up to 60, so the next
    // append would need 70 of the 64 bytes.
    for (int i = 0; i < 3; ++i) sg_append_buffer(buf, &big);
    clear_log();
    EXPECT_EQ(sg_append_buffer(buf, &big), -1); // 60 + 10 > 64
    EXPECT_TRUE(logged_item(SG_LOGITEM_BUFFER_OVERFLOW));
    clear_log();
    sg_update_buffer(buf, &r); // appended this frame: refused
    EXPECT_TRUE(logged_item(SG_LOGITEM_BUFFER_UPDATE_REFUSED));
    // Committing ends the frame, and only then does the append position go back to 0.
    sg_commit();
    EXPECT_EQ(sg_append_buffer(buf, &r), 0);
}

TEST_F(GfxRenderTest, DepthBiasPullsCoplanarGeometryInFront) {
    struct Case {
        float bias;
        bool second_wins;
    };
    // Two coplanar quads with compare LESS: without bias the second fails the
    // depth test; a negative bias moves it towards the viewer.
    const Case cases[] = {{0.0f, false}, {-4.0f, true}};
    Target t = make_target(8, 8, SG_PIXELFORMAT_RGBA8, SG_PIXELFORMAT_DEPTH);
    sg_shader shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline first = color_pipeline(shd, SG_CULLMODE_NONE, SG_FACEWINDING_CCW, SG_COMPAREFUNC_LESS, true);
    // All corners have z = 0.5, so the slope is zero and the slope-scaled part of the bias adds
    // nothing; the constant bias alone decides.
    sg_buffer vb = vertices({-1, -1, 0.5f, 3, -1, 0.5f, -1, 3, 0.5f});
    for (const Case& c : cases) {
        sg_pipeline_desc pd{};
        pd.shader = shd;
        pd.layout.attrs[0].format = SG_VERTEXFORMAT_FLOAT3;
        pd.depth.compare = SG_COMPAREFUNC_LESS;
        pd.depth.bias = c.bias;
        pd.depth.bias_slope_scale = c.bias;
        sg_pipeline second = sg_make_pipeline(&pd);
        sg_pass_action act = clear_action(0, 0, 0, 1);
        sg_pass p = t.pass(act);
        sg_begin_pass(&p);
        draw(first, vb, 3, {{1, 0, 0, 1}, {0, 0, 0, 0}});
        draw(second, vb, 3, {{0, 1, 0, 1}, {0, 0, 0, 0}});
        sg_end_pass();
        sg_commit();
        auto px = at(read_rgba8(t), 8, 4, 4);
        EXPECT_EQ(px[1], c.second_wins ? 255 : 0) << "bias " << c.bias;
        sg_destroy_pipeline(second);
    }
}

TEST_F(GfxRenderTest, DynamicImageTakesOneUpdatePerFrame) {
    sg_image_desc id{};
    id.width = 2;
    id.height = 2;
    id.usage.dynamic_update = true;
    sg_image img = sg_make_image(&id);
    ASSERT_NE(img.id, 0u);
    const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    sg_image_data data{};
    data.mip_levels[0] = {red, sizeof red};
    sg_update_image(img, &data);
    clear_log();
    sg_update_image(img, &data);
    EXPECT_TRUE(logged_item(SG_LOGITEM_IMAGE_UPDATE_REFUSED));
    // A new frame lifts the one-update limit, so the refusal below can only be due to the size: 8
    // bytes where 2 * 2 * 4 = 16 are needed.
    sg_commit();
    data.mip_levels[0].size = 8; // half the pixels: refused rather than read past
    clear_log();
    sg_update_image(img, &data);
    EXPECT_TRUE(logged_item(SG_LOGITEM_IMAGE_UPDATE_REFUSED));
}

TEST_F(GfxRenderTest, DebugGroupsNestAndUnderflowIsRefused) {
    sg_push_debug_group("outer");
    sg_push_debug_group("inner");
    sg_pop_debug_group();
    sg_pop_debug_group();
    EXPECT_TRUE(errors().empty());
    sg_pop_debug_group();
    EXPECT_TRUE(logged_item(SG_LOGITEM_DEBUG_GROUP_UNDERFLOW));
}

// -- misuse -----------------------------------------------------------------

TEST_F(GfxRenderTest, DestroyedAndStaleHandlesAreRefused) {
    sg_shader shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline pip = color_pipeline(shd);
    sg_buffer vb = vertices({-1, -1, 0, 3, -1, 0, -1, 3, 0});
    sg_destroy_buffer(vb);
    EXPECT_EQ(sg_query_buffer_state(vb), SG_RESOURCESTATE_INVALID);
    // The freed slot is reused by the next buffer; the old id must not resolve to it.
    sg_buffer reused = vertices({-1, -1, 0, 3, -1, 0, -1, 3, 0});
    // Ids must differ even when the slot is the same, because that is what lets a stale handle be
    // told from the slot's new owner.
    EXPECT_NE(reused.id, vb.id);
    EXPECT_EQ(sg_query_buffer_state(vb), SG_RESOURCESTATE_INVALID);
    EXPECT_EQ(sg_query_buffer_state(reused), SG_RESOURCESTATE_VALID);

    Target t = make_target(8, 8);
    sg_pass_action act = clear_action(0, 0, 0, 1);
    sg_pass p = t.pass(act);
    clear_log();
    sg_begin_pass(&p);
    draw(pip, vb, 3, {{1, 1, 1, 1}, {0, 0, 0, 0}}); // stale vertex buffer
    sg_end_pass();
    EXPECT_TRUE(logged_item(SG_LOGITEM_BINDINGS_REFUSED));
    EXPECT_EQ(at(read_rgba8(t), 8, 4, 4)[0], 0);

    sg_destroy_pipeline(pip);
    clear_log();
    sg_begin_pass(&p);
    draw(pip, reused, 3, {{1, 1, 1, 1}, {0, 0, 0, 0}}); // destroyed pipeline
    sg_end_pass();
    EXPECT_TRUE(logged_item(SG_LOGITEM_INVALID_HANDLE));
    EXPECT_EQ(at(read_rgba8(t), 8, 4, 4)[0], 0);

    clear_log();
    sg_destroy_pipeline(pip); // twice
    sg_destroy_buffer(vb);
    // Each of the two destroys must be reported once, the pipeline's and the buffer's, and nothing
    // else may be.
    EXPECT_EQ(errors().size(), 2u);

    // A destroyed attachment view refuses the pass; nothing is drawn or crashes.
    sg_destroy_view(t.color_attachment);
    clear_log();
    // The pass description still holds the id of the destroyed view. The refused begin opens no
    // pass, which is why the following end is reported as well.
    sg_begin_pass(&p);
    sg_end_pass(); // no pass open: reported too
    EXPECT_TRUE(logged_item(SG_LOGITEM_PASS_REFUSED));
    EXPECT_TRUE(logged_item(SG_LOGITEM_NOT_IN_PASS));
}

// The pipeline is alive and already applied when its shader goes away, so a check made only in
// sg_apply_pipeline() would miss it; the later calls have to notice.
TEST_F(GfxRenderTest, ShaderDestroyedUnderAnAppliedPipelineIsRefused) {
    sg_shader shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline pip = color_pipeline(shd);
    sg_buffer vb = vertices({-1, -1, 0, 3, -1, 0, -1, 3, 0});
    Target t = make_target(4, 4);
    sg_pass_action act = clear_action(0, 0, 0, 1);
    sg_pass p = t.pass(act);
    sg_begin_pass(&p);
    sg_apply_pipeline(pip);
    sg_destroy_shader(shd);
    clear_log();
    sg_bindings b{};
    b.vertex_buffers[0] = vb;
    sg_apply_bindings(&b);
    ColorParams params{{1, 1, 1, 1}, {0, 0, 0, 0}};
    sg_range r{&params, sizeof params};
    sg_apply_uniforms(0, &r);
    sg_draw(0, 3, 1);
    sg_end_pass();
    EXPECT_TRUE(logged_item(SG_LOGITEM_INVALID_HANDLE));
    EXPECT_EQ(at(read_rgba8(t), 4, 1, 1)[0], 0);
}

// The test asks only that the process and the context survive; neither the resulting pixels nor
// the log are checked.
TEST_F(GfxRenderTest, DrawsReachingPastTheirBuffersDoNotCrash) {
    sg_shader shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline_desc pd{};
    pd.shader = shd;
    pd.layout.attrs[0].format = SG_VERTEXFORMAT_FLOAT3;
    pd.index_type = SG_INDEXTYPE_UINT32;
    sg_pipeline indexed = sg_make_pipeline(&pd);
    sg_pipeline plain = color_pipeline(shd);
    sg_buffer vb = vertices({-1, -1, 0, 3, -1, 0, -1, 3, 0});
    const uint32_t wild[] = {0, 1, 4000000000u};
    sg_buffer_desc ibd{};
    ibd.usage.index_buffer = true;
    ibd.data = {wild, sizeof wild};
    sg_buffer ib = sg_make_buffer(&ibd);
    Target t = make_target(4, 4);
    sg_pass_action act = clear_action(0, 0, 0, 1);
    sg_pass p = t.pass(act);
    sg_begin_pass(&p);
    ColorParams params{{1, 1, 1, 1}, {0, 0, 0, 0}};
    sg_range r{&params, sizeof params};
    sg_apply_pipeline(plain);
    sg_bindings b{};
    b.vertex_buffers[0] = vb;
    sg_apply_bindings(&b);
    sg_apply_uniforms(0, &r);
    sg_draw(0, 300000, 1); // far more vertices than the buffer holds
    sg_apply_pipeline(indexed);
    b.index_buffer = ib;
    sg_apply_bindings(&b);
    sg_apply_uniforms(0, &r);
    sg_draw(0, 3, 1); // an index far outside the vertex buffer
    sg_draw(0, 3000, 1); // more indices than the index buffer holds
    sg_end_pass();
    sg_commit();
    read_rgba8(t); // the context survived
}

// A layer that remembers the last bindings and skips equal ones must still notice that a buffer in
// them was destroyed in between.
TEST_F(GfxRenderTest, RepeatedBindingsAreRecheckedAfterADestroy) {
    sg_shader shd = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline pip = color_pipeline(shd);
    sg_buffer vb = vertices({-1, -1, 0, 3, -1, 0, -1, 3, 0});
    Target t = make_target(4, 4);
    sg_pass_action act = clear_action(0, 0, 0, 1);
    sg_pass p = t.pass(act);
    sg_begin_pass(&p);
    draw(pip, vb, 3, {{1, 1, 1, 1}, {0, 0, 0, 0}}); // bound and drawn
    sg_destroy_buffer(vb);
    clear_log();
    draw(pip, vb, 3, {{0, 1, 0, 1}, {0, 0, 0, 0}}); // the very same bindings, now stale
    sg_end_pass();
    EXPECT_TRUE(logged_item(SG_LOGITEM_BINDINGS_REFUSED));
    // White from the first draw must remain exactly; green would mean that the second draw ran on
    // the destroyed buffer.
    EXPECT_RGBA_NEAR(at(read_rgba8(t), 4, 1, 1), 255, 255, 255, 255, 0);
}

TEST_F(GfxRenderTest, ExhaustedPoolReturnsZeroAndFreedSlotsAreReused) {
    sg_desc d = default_desc();
    d.image_pool_size = 2;
    // Sets gfx up again with room for two images. Reports still go to the same log_, so the later
    // checks work as before.
    setup_gfx(d);
    const uint8_t px[4] = {1, 2, 3, 4};
    sg_image_desc id{};
    id.width = 1;
    id.height = 1;
    id.data.mip_levels[0] = {px, 4};
    sg_image a = sg_make_image(&id), b = sg_make_image(&id);
    EXPECT_NE(a.id, 0u);
    EXPECT_NE(b.id, 0u);
    clear_log();
    EXPECT_EQ(sg_make_image(&id).id, 0u);
    EXPECT_TRUE(logged_item(SG_LOGITEM_POOL_EXHAUSTED));
    sg_destroy_image(a);
    EXPECT_NE(sg_make_image(&id).id, 0u);
}

TEST_F(GfxRenderTest, UnsupportedFormatsAndBadDescriptionsAreRefused) {
    struct Case {
        const char* what;
        sg_image_desc desc;
        uint32_t item;
    };
    auto attachment = [](sg_pixel_format f, bool depth) {
        sg_image_desc d{};
        d.width = 4;
        d.height = 4;
        d.pixel_format = f;
        (depth ? d.usage.depth_stencil_attachment : d.usage.color_attachment) = true;
        return d;
    };
    sg_image_desc no_data{};
    no_data.width = 4;
    no_data.height = 4;
    sg_image_desc too_many_mips = attachment(SG_PIXELFORMAT_RGBA8, false);
    too_many_mips.num_mipmaps = 4; // 4x4 has 3 levels
    sg_image_desc msaa = attachment(SG_PIXELFORMAT_RGBA8, false);
    msaa.sample_count = 4;
    const Case cases[] = {
        {"out-of-range format", attachment(sg_pixel_format(999), false), SG_LOGITEM_UNSUPPORTED_PIXELFORMAT},
        {"NONE format", attachment(SG_PIXELFORMAT_NONE, false), SG_LOGITEM_UNSUPPORTED_PIXELFORMAT},
        {"compressed colour attachment", attachment(SG_PIXELFORMAT_BC4_R, false), SG_LOGITEM_UNSUPPORTED_PIXELFORMAT},
        {"colour format as depth", attachment(SG_PIXELFORMAT_RGBA8, true), SG_LOGITEM_INVALID_DESC},
        {"depth format as colour", attachment(SG_PIXELFORMAT_DEPTH, false), SG_LOGITEM_INVALID_DESC},
        {"immutable without data", no_data, SG_LOGITEM_INVALID_DESC},
        {"too many mips", too_many_mips, SG_LOGITEM_INVALID_DESC},
        {"multisampled", msaa, SG_LOGITEM_INVALID_DESC},
    };
    for (const Case& c : cases) {
        clear_log();
        EXPECT_EQ(sg_make_image(&c.desc).id, 0u) << c.what;
        EXPECT_TRUE(logged_item(c.item)) << c.what;
    }
    // Queries with a number outside the enum must answer no instead of reading out of range.
    EXPECT_FALSE(sg_query_pixelformat(sg_pixel_format(1000)).sample);
    EXPECT_TRUE(sg_query_pixelformat(SG_PIXELFORMAT_RGBA8).render);
    EXPECT_FALSE(sg_query_pixelformat(SG_PIXELFORMAT_BC7_RGBA).render);

    // Buffers: immutable update, oversize update, and a second update in one frame.
    const float data[4] = {};
    sg_buffer_desc bd{};
    bd.data = {data, sizeof data};
    sg_buffer imm = sg_make_buffer(&bd);
    sg_range r{data, sizeof data};
    clear_log();
    sg_update_buffer(imm, &r);
    EXPECT_TRUE(logged_item(SG_LOGITEM_BUFFER_UPDATE_REFUSED));
    // The same data is used again, this time with dynamic_update. Data given at creation doesn't
    // count as the frame's update, so the first update passes and the second is refused.
    bd.usage.dynamic_update = true;
    sg_buffer dyn = sg_make_buffer(&bd);
    clear_log();
    sg_update_buffer(dyn, &r);
    EXPECT_TRUE(errors().empty());
    sg_update_buffer(dyn, &r);
    EXPECT_TRUE(logged_item(SG_LOGITEM_BUFFER_UPDATE_REFUSED));
    // The range claims 32 bytes although the array has 16, so the call must refuse by size before
    // it reads any data. The commit starts a new frame, otherwise the repeated update could be the
    // reason given.
    sg_range big{data, sizeof data * 2};
    sg_commit();
    clear_log();
    sg_update_buffer(dyn, &big);
    EXPECT_TRUE(logged_item(SG_LOGITEM_BUFFER_OVERFLOW));
}

TEST_F(GfxRenderTest, FailedShaderFailsItsPipelinesAndTheirDraws) {
    sg_shader bad = make_shader(kColorVs, "#version 450 core\nthis is not glsl;\n", sizeof(ColorParams));
    // A compile failure still returns a nonzero id with a FAILED state, unlike a refused
    // description, which returns 0. The pipeline built on it fails in the same way.
    EXPECT_NE(bad.id, 0u);
    EXPECT_EQ(sg_query_shader_state(bad), SG_RESOURCESTATE_FAILED);
    EXPECT_TRUE(logged_item(SG_LOGITEM_SHADER_COMPILE_FAILED));
    sg_pipeline pip = color_pipeline(bad);
    EXPECT_EQ(sg_query_pipeline_state(pip), SG_RESOURCESTATE_FAILED);
    Target t = make_target(4, 4);
    sg_pass_action act = clear_action(0, 0, 0, 1);
    sg_pass p = t.pass(act);
    sg_begin_pass(&p);
    draw(pip, vertices({-1, -1, 0, 3, -1, 0, -1, 3, 0}), 3, {{1, 1, 1, 1}, {0, 0, 0, 0}});
    sg_end_pass();
    EXPECT_EQ(at(read_rgba8(t), 4, 1, 1)[0], 0);

    // Uniform data whose size differs from the declared block is refused.
    sg_shader good = make_shader(kColorVs, kColorFs, sizeof(ColorParams));
    sg_pipeline gp = color_pipeline(good);
    sg_begin_pass(&p);
    sg_apply_pipeline(gp);
    float small[2] = {};
    sg_range r{small, sizeof small};
    clear_log();
    // Two separate refusals: 8 bytes where the block declares 32, and slot 5, which the shader
    // doesn't declare. The count of 2 below expects one report from each.
    sg_apply_uniforms(0, &r);
    sg_apply_uniforms(5, &r);
    sg_end_pass();
    EXPECT_EQ(errors().size(), 2u);
}

// The shutdown undoes SetUp(), so the calls run with no gfx set up. Creation returns 0, queries
// answer invalid or unsupported, and the draw and the commit merely have to return.
TEST_F(GfxRenderTest, CallsBeforeSetupAreRefusedWithoutCrashing) {
    sg_shutdown();
    sg_buffer_desc bd{};
    float d[3] = {};
    bd.data = {d, sizeof d};
    EXPECT_EQ(sg_make_buffer(&bd).id, 0u);
    sg_draw(0, 3, 1);
    sg_commit();
    EXPECT_EQ(sg_query_buffer_state({1}), SG_RESOURCESTATE_INVALID);
    EXPECT_FALSE(sg_query_pixelformat(SG_PIXELFORMAT_RGBA8).sample);
    // Sets gfx up again so that TearDown() has something to shut down.
    setup_gfx(default_desc());
}

} // namespace
} // namespace varev_test
