/*
 * Records text as textured quads in memory and submits them in one draw call. Everything lives in
 * a single global state with no locking: setup expands the fonts into an atlas texture and makes
 * the gfx objects, the cursor, colour and canvas calls change that state, and the print calls
 * funnel characters through put into glyph, which appends six vertices each. Canvas, font and
 * colour are baked into the vertices as they are recorded, so a change affects only later text.
 * Drawing copies the vertices to a stream buffer and empties the list, but leaves cursor and
 * colour as they were. Setup must follow gfx setup, and it resets whatever was set before it.
 */
#include "libs/varev/debugtext.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "libs/varev/detail/font.hpp"
#include "libs/varev/detail/color.hpp"
#include "libs/varev/detail/report.hpp"

namespace {

using varev::detail::pack_rgba_bytes;
using varev::detail::pack_rgba_unorm;

constexpr const char* kTag = "debugtext";
constexpr int kAtlasWidth = 256 * 8;               // one 8-pixel column per character code
constexpr int kAtlasHeight = SDTX_MAX_FONTS * 8;   // one 8-pixel row per font slot

// 20 bytes, uploaded as is: the field order has to match the pipeline's attribute formats and the
// shader's input locations.
struct Vertex {
    float x, y; // NDC
    float u, v;
    uint32_t rgba;
};

struct Text {
    bool valid = false;
    sdtx_desc desc{};
    varev_logger logger{};
    sg_image atlas{};
    sg_view atlas_view{};
    sg_sampler sampler{};
    sg_shader shader{};
    sg_pipeline pipeline{};
    sg_buffer vbuf{};
    std::vector<Vertex> vertices;
    std::vector<char> printf_buf;
    float canvas_w = 640, canvas_h = 400;
    float origin_x = 0, origin_y = 0;
    float pos_x = 0, pos_y = 0; // cells, relative to the origin
    int font = 0;
    uint32_t rgba = 0xFF00FFFFu; // r, g, b, a bytes in memory order: yellow until a colour is set
    bool full_logged = false;
};

Text t;

// Built once and kept for the life of the process, so font descriptions may point into it.
const std::array<uint8_t, 256 * 8>& builtin() {
    static const std::array<uint8_t, 256 * 8> bits = varev::detail::builtin_font_bitmap();
    return bits;
}

const char* const kVs = R"(#version 450 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord0;
layout(location = 2) in vec4 color0;
out vec2 v_uv;
out vec4 v_color;
void main() { gl_Position = vec4(position, 0.0, 1.0); v_uv = texcoord0; v_color = color0; }
)";

const char* const kFs = R"(#version 450 core
layout(binding = 0) uniform sampler2D atlas;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag;
void main() { frag = vec4(v_color.rgb, v_color.a * texture(atlas, v_uv).r); }
)";


// Turns the cursor cell into a quad in clip space. On a 640x400 canvas, cell (0, 0) spans x from
// -1 to -0.975 and y from 1 down to 0.96. The code picks the atlas column and the font picks the
// row: 'A' (65) starts at texel 520 of 2048.
void glyph(uint8_t c) {
    size_t cap = size_t(t.desc.context.char_buf_size) * 6;
    // The same limit sizes the vertex buffer in sdtx_setup, so one full batch fits it. With the
    // default 4096 characters that is 24576 vertices.
    if (t.vertices.size() + 6 > cap) {
        if (!t.full_logged) {
            t.full_logged = true;
            VAREV_REPORT(t.logger, kTag, VAREV_LOG_WARNING, 1, "character buffer full; text dropped until sdtx_draw");
        }
        // The cursor still advances, so text recorded after the next draw lands in the column it
        // would have had.
        t.pos_x += 1;
        return;
    }
    float cx = (t.origin_x + t.pos_x) * 8.0f, cy = (t.origin_y + t.pos_y) * 8.0f;
    float x0 = cx / t.canvas_w * 2.0f - 1.0f, x1 = (cx + 8.0f) / t.canvas_w * 2.0f - 1.0f;
    float y0 = 1.0f - cy / t.canvas_h * 2.0f, y1 = 1.0f - (cy + 8.0f) / t.canvas_h * 2.0f;
    float u0 = float(c) * 8.0f / kAtlasWidth, u1 = float(c + 1) * 8.0f / kAtlasWidth;
    float v0 = float(t.font) * 8.0f / kAtlasHeight, v1 = float(t.font + 1) * 8.0f / kAtlasHeight;
    const Vertex q[4] = {{x0, y0, u0, v0, t.rgba}, {x1, y0, u1, v0, t.rgba}, {x1, y1, u1, v1, t.rgba},
                         {x0, y1, u0, v1, t.rgba}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i : order) t.vertices.push_back(q[i]);
    t.pos_x += 1;
}

void put(char ch) {
    // Going through unsigned keeps codes from 128 up positive, both for the test below 32 and for
    // the atlas column.
    auto c = static_cast<uint8_t>(ch);
    switch (c) {
    case '\n': t.pos_x = 0; t.pos_y += 1; return;
    case '\r': t.pos_x = 0; return;
    case '\t': {
        // Moves to the next multiple of the tab width, even from a stop: with width 4, column 5
        // goes to 8 and column 4 also goes to 8. Setup guarantees a width above zero.
        float tab = float(t.desc.context.tab_width);
        t.pos_x = (float(int(t.pos_x / tab)) + 1.0f) * tab;
        return;
    }
    default:
        if (c < 32) return;
        glyph(c);
    }
}

} // namespace

extern "C" {

sdtx_font_desc sdtx_font_kc854(void) {
    const auto& bits = builtin();
    sdtx_font_desc d{};
    // Skips the 32 blank control codes at 8 bytes each and covers 95 glyphs, 760 bytes.
    d.data = {bits.data() + 32 * 8, size_t(127 - 32) * 8};
    d.first_char = 32;
    d.last_char = 126;
    return d;
}

// Does nothing if already set up. Zero or negative sizes get defaults, and the fonts are only read
// during this call to fill the atlas.
void sdtx_setup(const sdtx_desc* desc) {
    if (t.valid) return;
    if (!sg_isvalid()) {
        varev_logger l = desc ? desc->logger : varev_logger{};
        VAREV_REPORT(l, kTag, VAREV_LOG_ERROR, 0, "sdtx_setup: gfx must be set up first");
        return;
    }
    t = Text{};
    t.desc = desc ? *desc : sdtx_desc{};
    t.logger = t.desc.logger;
    sdtx_context_desc& c = t.desc.context;
    sg_environment env = sg_query_environment();
    if (c.char_buf_size <= 0) c.char_buf_size = 4096;
    // Written as a negated comparison so that NaN also falls back to the default.
    if (!(c.canvas_width > 0)) c.canvas_width = 640;
    if (!(c.canvas_height > 0)) c.canvas_height = 400;
    if (c.tab_width <= 0) c.tab_width = 4;
    if (c.color_format == SG_PIXELFORMAT_DEFAULT) c.color_format = env.defaults.color_format;
    if (c.depth_format == SG_PIXELFORMAT_DEFAULT) c.depth_format = env.defaults.depth_format;
    if (c.sample_count == 0) c.sample_count = env.defaults.sample_count;
    if (t.desc.printf_buf_size <= 0) t.desc.printf_buf_size = 4096;
    t.canvas_w = c.canvas_width;
    t.canvas_h = c.canvas_height;
    // One extra byte holds the terminator, so printf_buf_size counts usable characters.
    t.printf_buf.assign(size_t(t.desc.printf_buf_size) + 1, 0);

    bool any_font = false;
    for (const auto& fd : t.desc.fonts) any_font = any_font || fd.data.ptr;
    // The built-in font fills slot 0 only when the caller gave none at all; otherwise slots left
    // empty stay blank in the atlas.
    if (!any_font) t.desc.fonts[0] = sdtx_font_kc854();
    // Expand every given font into one R8 atlas row of 256 cells.
    std::vector<uint8_t> atlas(size_t(kAtlasWidth) * kAtlasHeight, 0);
    for (int f = 0; f < SDTX_MAX_FONTS; ++f) {
        const sdtx_font_desc& fd = t.desc.fonts[f];
        if (!fd.data.ptr || fd.last_char < fd.first_char) continue;
        // Limited by both the character range and the bytes supplied, so a short font blob is not
        // read past its end. A range of 32 to 126 with 80 bytes yields 10 glyphs.
        size_t glyphs = std::min<size_t>(size_t(fd.last_char - fd.first_char) + 1, fd.data.size / 8);
        const auto* src = static_cast<const uint8_t*>(fd.data.ptr);
        for (size_t gi = 0; gi < glyphs; ++gi) {
            size_t code = fd.first_char + gi;
            for (int row = 0; row < 8; ++row) {
                // The top bit is the leftmost pixel: 0x81 sets columns 0 and 7 of the cell.
                uint8_t bits = src[gi * 8 + size_t(row)];
                for (int col = 0; col < 8; ++col)
                    if (bits & (0x80u >> col))
                        atlas[size_t(f * 8 + row) * kAtlasWidth + code * 8 + size_t(col)] = 255;
            }
        }
    }
    sg_image_desc id{};
    id.width = kAtlasWidth;
    id.height = kAtlasHeight;
    id.pixel_format = SG_PIXELFORMAT_R8;
    id.data.mip_levels[0] = {atlas.data(), atlas.size()};
    id.label = "varev-debugtext-font";
    t.atlas = sg_make_image(&id);
    sg_view_desc vd{};
    vd.texture.image = t.atlas;
    t.atlas_view = sg_make_view(&vd);
    sg_sampler_desc smp{};
    smp.wrap_u = SG_WRAP_CLAMP_TO_EDGE;
    smp.wrap_v = SG_WRAP_CLAMP_TO_EDGE;
    smp.label = "varev-debugtext-sampler";
    t.sampler = sg_make_sampler(&smp);
    sg_shader_desc sd{};
    sd.vertex_func.source = kVs;
    sd.fragment_func.source = kFs;
    sd.views[0].texture.stage = SG_SHADERSTAGE_FRAGMENT;
    sd.samplers[0].stage = SG_SHADERSTAGE_FRAGMENT;
    // Joins view slot 0 with sampler slot 0, matching binding 0 in the fragment shader.
    sd.texture_sampler_pairs[0] = {SG_SHADERSTAGE_FRAGMENT, 0, 0, nullptr};
    sd.label = "varev-debugtext-shader";
    t.shader = sg_make_shader(&sd);
    sg_pipeline_desc pd{};
    pd.shader = t.shader;
    pd.layout.attrs[0].format = SG_VERTEXFORMAT_FLOAT2;
    pd.layout.attrs[1].format = SG_VERTEXFORMAT_FLOAT2;
    pd.layout.attrs[2].format = SG_VERTEXFORMAT_UBYTE4N;
    pd.colors[0].pixel_format = c.color_format;
    // Alpha uses factor ONE so that text does not make an opaque target translucent: 0.5 over 1.0
    // gives 0.5 + 0.5 * 1.0 = 1.0.
    pd.colors[0].blend = {true, SG_BLENDFACTOR_SRC_ALPHA, SG_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SG_BLENDOP_ADD,
                          SG_BLENDFACTOR_ONE, SG_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SG_BLENDOP_ADD};
    // These formats and the sample count describe the pass that sdtx_draw will run in, so they
    // need to agree with it.
    pd.depth.pixel_format = c.depth_format;
    pd.sample_count = c.sample_count;
    pd.label = "varev-debugtext-pipeline";
    t.pipeline = sg_make_pipeline(&pd);
    sg_buffer_desc bd{};
    bd.size = size_t(c.char_buf_size) * 6 * sizeof(Vertex);
    bd.usage.stream_update = true;
    bd.label = "varev-debugtext-vertices";
    t.vbuf = sg_make_buffer(&bd);
    t.valid = t.atlas_view.id && t.sampler.id && sg_query_pipeline_state(t.pipeline) == SG_RESOURCESTATE_VALID &&
              t.vbuf.id;
    if (!t.valid) {
        VAREV_REPORT(t.logger, kTag, VAREV_LOG_ERROR, 0, "sdtx_setup: gfx refused the text resources");
        t.valid = true; // let shutdown release what was made
        sdtx_shutdown();
    }
}

void sdtx_shutdown(void) {
    if (!t.valid) return;
    // If gfx has already been shut down, the handles are only forgotten.
    if (sg_isvalid()) {
        sg_destroy_buffer(t.vbuf);
        sg_destroy_pipeline(t.pipeline);
        sg_destroy_shader(t.shader);
        sg_destroy_sampler(t.sampler);
        sg_destroy_view(t.atlas_view);
        sg_destroy_image(t.atlas);
    }
    t = Text{};
}

// An index outside the slots leaves the current font selected.
void sdtx_font(int font_index) {
    if (font_index >= 0 && font_index < SDTX_MAX_FONTS) t.font = font_index;
}

void sdtx_canvas(float w, float h) {
    if (w > 0 && h > 0) {
        t.canvas_w = w;
        t.canvas_h = h;
    }
}

void sdtx_origin(float x, float y) {
    t.origin_x = x;
    t.origin_y = y;
}

void sdtx_home(void) { t.pos_x = t.pos_y = 0; }
void sdtx_pos(float x, float y) { t.pos_x = x, t.pos_y = y; }
void sdtx_pos_x(float x) { t.pos_x = x; }
void sdtx_pos_y(float y) { t.pos_y = y; }
void sdtx_move(float dx, float dy) { t.pos_x += dx, t.pos_y += dy; }
void sdtx_move_x(float dx) { t.pos_x += dx; }
void sdtx_move_y(float dy) { t.pos_y += dy; }
void sdtx_crlf(void) { t.pos_x = 0, t.pos_y += 1; }

void sdtx_color3b(uint8_t r, uint8_t g, uint8_t b) { sdtx_color4b(r, g, b, 255); }
void sdtx_color3f(float r, float g, float b) { t.rgba = pack_rgba_unorm(r, g, b, 1.0f); }
void sdtx_color4b(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    t.rgba = pack_rgba_bytes(r, g, b, a);
}
void sdtx_color4f(float r, float g, float b, float a) { t.rgba = pack_rgba_unorm(r, g, b, a); }
// Red is the top byte, so 0xFF8000FF means red 255, green 128, blue 0, alpha 255.
void sdtx_color1i(uint32_t rgba) {
    sdtx_color4b(uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba));
}

void sdtx_putc(char c) {
    if (t.valid) put(c);
}

void sdtx_puts(const char* str) {
    if (!t.valid || !str) return;
    for (; *str; ++str) put(*str);
}

// Stops at len or at a terminator, whichever comes first, so str needs no terminator within len
// characters.
void sdtx_putr(const char* str, int len) {
    if (!t.valid || !str) return;
    for (int i = 0; i < len && str[i]; ++i) put(str[i]);
}

int sdtx_vprintf(const char* fmt, va_list args) {
    if (!t.valid || !fmt) return 0;
    // Output longer than the buffer is cut, never written past it.
    int n = std::vsnprintf(t.printf_buf.data(), t.printf_buf.size(), fmt, args);
    sdtx_puts(t.printf_buf.data());
    // This is the full formatted length, which can exceed what was recorded: 5000 characters with
    // the default buffer return 5000 but only 4096 are printed.
    return n;
}

int sdtx_printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = sdtx_vprintf(fmt, args);
    va_end(args);
    return n;
}

// Replaces the pass's current pipeline and bindings, so a caller that goes on drawing has to apply
// its own again.
void sdtx_draw(void) {
    if (!t.valid) return;
    if (!t.vertices.empty()) {
        sg_range data{t.vertices.data(), t.vertices.size() * sizeof(Vertex)};
        // Appending lets several draws in a frame each keep their own region; the returned byte
        // offset is bound below, which is why the draw starts at vertex 0.
        int offset = sg_append_buffer(t.vbuf, &data);
        if (offset >= 0) {
            sg_apply_pipeline(t.pipeline);
            sg_bindings b{};
            b.vertex_buffers[0] = t.vbuf;
            b.vertex_buffer_offsets[0] = offset;
            b.views[0] = t.atlas_view;
            b.samplers[0] = t.sampler;
            sg_apply_bindings(&b);
            sg_draw(0, int(t.vertices.size()), 1);
        }
    }
    // Cleared even when the append was refused, so that text is dropped rather than retried, and
    // the buffer-full warning can fire again.
    t.vertices.clear();
    t.full_logged = false;
}

} // extern "C"
