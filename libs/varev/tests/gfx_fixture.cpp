/*
 * Implements the shared fixture: it creates a headless GL context once, then opens and closes gfx
 * around each test with a logger that writes into the test's own log_. Tests build a Target, draw
 * into it through a pass and read the pixels back as bytes, which draw_once() bundles into one
 * call. errors() and logged_item() then search the collected reports.
 */
#include "libs/varev/tests/gfx_fixture.hpp"

namespace varev_test {

namespace {

// Shared by the suites in the process: the first SetUpTestSuite() creates it and later ones only
// make it current again.
varev_headless_context* g_context = nullptr;

// The user pointer is the fixture's log_, passed in as user_data. Null tags and messages become
// empty strings, because building a std::string from null is undefined.
void record(const char* tag, uint32_t level, uint32_t item, const char* message, uint32_t, const char*, void* user) {
    static_cast<std::vector<LogEntry>*>(user)->push_back(
        LogEntry{tag ? tag : "", level, item, message ? message : ""});
}

} // namespace

// Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole
// viewport. The flipped v gives 0 at y = 1 and 1 at y = -1.
const char* const kFullscreenVs = R"(#version 450 core
out vec2 uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

sg_pass Target::pass(const sg_pass_action& action) const {
    sg_pass p{};
    p.action = action;
    p.attachments.colors[0] = color_attachment;
    p.attachments.depth_stencil = depth_attachment;
    return p;
}

void GfxTest::SetUpTestSuite() {
    if (!g_context) g_context = varev_headless_context_create(nullptr);
    ASSERT_NE(g_context, nullptr) << "EGL surfaceless OpenGL 4.5 core context is required";
    varev_headless_context_make_current(g_context);
}

sg_desc GfxTest::default_desc() {
    sg_desc d{};
    d.environment.defaults.color_format = SG_PIXELFORMAT_RGBA8;
    d.environment.defaults.depth_format = SG_PIXELFORMAT_DEPTH_STENCIL;
    return d;
}

void GfxTest::setup_gfx(sg_desc desc) {
    // SetUp() has already set gfx up when a test calls this with another description, so the old
    // setup is closed first.
    if (sg_isvalid()) sg_shutdown();
    desc.logger.func = record;
    desc.logger.user_data = &log_;
    sg_setup(&desc);
    ASSERT_TRUE(sg_isvalid());
}

void GfxTest::SetUp() { setup_gfx(default_desc()); }

void GfxTest::TearDown() { sg_shutdown(); }

Target GfxTest::make_target(int width, int height, sg_pixel_format format, sg_pixel_format depth) {
    Target t;
    t.width = width;
    t.height = height;
    t.format = format;
    sg_image_desc cd{};
    cd.usage.color_attachment = true;
    cd.width = width;
    cd.height = height;
    cd.pixel_format = format;
    t.color = sg_make_image(&cd);
    sg_view_desc vd{};
    vd.color_attachment.image = t.color;
    t.color_attachment = sg_make_view(&vd);
    sg_view_desc td{};
    td.texture.image = t.color;
    t.texture = sg_make_view(&td);
    // Without a depth format both depth ids stay 0, and pass() hands on an empty depth attachment.
    if (depth != SG_PIXELFORMAT_NONE) {
        sg_image_desc dd{};
        dd.usage.depth_stencil_attachment = true;
        dd.width = width;
        dd.height = height;
        dd.pixel_format = depth;
        t.depth = sg_make_image(&dd);
        sg_view_desc dv{};
        dv.depth_stencil_attachment.image = t.depth;
        t.depth_attachment = sg_make_view(&dv);
    }
    EXPECT_NE(t.color_attachment.id, 0u);
    return t;
}

void GfxTest::destroy_target(Target& t) {
    sg_destroy_view(t.texture);
    sg_destroy_view(t.color_attachment);
    sg_destroy_view(t.depth_attachment);
    sg_destroy_image(t.color);
    sg_destroy_image(t.depth);
    t = Target{};
}

std::vector<uint8_t> GfxTest::read_rgba8(const Target& t) {
    // Four bytes per pixel suits only formats of that size; the tests read float targets with
    // their own buffers.
    std::vector<uint8_t> px(size_t(t.width) * size_t(t.height) * 4);
    sg_readback_desc rd{};
    rd.image = t.color;
    rd.width = t.width;
    rd.height = t.height;
    EXPECT_TRUE(sg_read_pixels(&rd, px.data(), px.size()));
    return px;
}

Rgba GfxTest::at(const std::vector<uint8_t>& px, int width, int x, int y) {
    // With a width of 8, pixel (5, 5) starts at byte (5 * 8 + 5) * 4 = 180.
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

sg_shader GfxTest::make_shader(const char* vs, const char* fs, uint32_t ub0_size) {
    sg_shader_desc d{};
    d.vertex_func.source = vs;
    d.fragment_func.source = fs;
    if (ub0_size) {
        d.uniform_blocks[0].stage = SG_SHADERSTAGE_BOTH;
        d.uniform_blocks[0].size = ub0_size;
    }
    return sg_make_shader(&d);
}

std::vector<uint8_t> GfxTest::draw_once(const Target& t, sg_pipeline pip, const sg_bindings& b, int count,
                                        sg_color clear, const sg_range* ub0) {
    sg_pass_action act{};
    act.colors[0].load_action = SG_LOADACTION_CLEAR;
    act.colors[0].clear_value = clear;
    act.depth.load_action = SG_LOADACTION_CLEAR;
    act.depth.clear_value = 1.0f;
    sg_pass p = t.pass(act);
    sg_begin_pass(&p);
    sg_apply_pipeline(pip);
    sg_apply_bindings(&b);
    if (ub0) sg_apply_uniforms(0, ub0);
    sg_draw(0, count, 1);
    sg_end_pass();
    sg_commit();
    return read_rgba8(t);
}

varev_logger GfxTest::recording_logger() { return varev_logger{record, &log_}; }

std::vector<LogEntry> GfxTest::errors() const {
    std::vector<LogEntry> out;
    // Lower numbers are more severe, so <= takes errors and anything worse but leaves warnings
    // out.
    for (const auto& e : log_)
        if (e.level <= VAREV_LOG_ERROR) out.push_back(e);
    return out;
}

bool GfxTest::logged_item(uint32_t item) const {
    for (const auto& e : log_)
        if (e.item == item && e.level <= VAREV_LOG_ERROR) return true;
    return false;
}

} // namespace varev_test
