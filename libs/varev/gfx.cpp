#include "libs/varev/gfx.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "libs/varev/detail/formats.hpp"
#include "libs/varev/detail/pool.hpp"
#include "libs/varev/detail/report.hpp"

namespace {

using varev::detail::Pool;
using varev::detail::pixel_format_gl;
using varev::detail::PixelFormatGl;
using varev::detail::vertex_format_gl;

constexpr const char* kTag = "gfx";

struct Buffer {
    GLuint gl = 0;
    size_t size = 0;
    sg_buffer_usage usage{};
    bool updatable = false;
    uint64_t update_frame = ~0ull; // frame of the last sg_update_buffer
    uint64_t append_frame = ~0ull; // frame the append cursor belongs to
    size_t append_pos = 0;
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

struct Image {
    GLuint gl = 0;
    sg_image_desc desc{}; // data and label cleared
    uint64_t update_frame = ~0ull;
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

struct Sampler {
    GLuint gl = 0;
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

struct Shader {
    GLuint program = 0;
    std::array<uint32_t, SG_MAX_UNIFORMBLOCK_BINDSLOTS> ub_size{};
    std::array<uint8_t, SG_MAX_VIEW_BINDSLOTS> view_kind{}; // 0 none, 1 texture, 2 storage buffer
    // texture unit (view slot) -> sampler slot + 1 (0: no sampler)
    std::array<uint8_t, SG_MAX_VIEW_BINDSLOTS> unit_sampler{};
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

struct VertexBinding {
    GLuint gl = 0;
    GLintptr offset = -1;
};

struct Pipeline {
    GLuint vao = 0;
    uint32_t shader_id = 0;
    GLenum primitive = GL_TRIANGLES;
    GLenum index_type = 0; // 0: not indexed
    int index_size = 0;
    uint32_t used_buffers = 0; // bit per vertex buffer slot
    std::array<GLsizei, SG_MAX_VERTEXBUFFER_BINDSLOTS> strides{};
    std::array<VertexBinding, SG_MAX_VERTEXBUFFER_BINDSLOTS> bound{};
    GLuint bound_index = 0;
    // fixed-function state
    bool depth_test = false;
    GLenum depth_func = GL_ALWAYS;
    bool depth_write = false;
    float bias = 0, bias_slope = 0;
    bool cull = false;
    GLenum cull_face = GL_BACK;
    GLenum front_face = GL_CCW;
    int color_count = 1;
    std::array<sg_color_target_state, SG_MAX_COLOR_ATTACHMENTS> colors{};
    sg_color blend_color{};
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

enum class ViewKind : uint8_t { none, texture, color_attachment, depth_attachment, storage_buffer };

struct View {
    ViewKind kind = ViewKind::none;
    uint32_t resource_id = 0; // image or buffer id
    GLuint gl_texture = 0;    // texture views: a GL texture view of the image's storage
    int mip_level = 0;        // attachment views
    GLintptr offset = 0;      // storage buffer views
    GLsizeiptr size = 0;
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

struct Readback {
    GLuint pbo = 0;
    GLsync fence = nullptr;
    size_t size = 0;
};

struct FramebufferEntry {
    std::array<uint32_t, SG_MAX_COLOR_ATTACHMENTS + 1> views{}; // colours then depth
    GLuint fbo = 0;
};

// GL state gfx last set, so redundant calls are skipped. Anything outside
// varev that touches GL must be followed by sg_reset_state_cache().
struct StateCache {
    GLuint program = ~0u;
    GLuint vao = ~0u;
    GLuint framebuffer = ~0u;
    int depth_test = -1;
    GLenum depth_func = 0;
    int depth_write = -1;
    int polygon_offset = -1;
    float bias = NAN, bias_slope = NAN;
    int cull = -1;
    GLenum cull_face = 0, front_face = 0;
    std::array<sg_color_target_state, SG_MAX_COLOR_ATTACHMENTS> colors{};
    std::array<bool, SG_MAX_COLOR_ATTACHMENTS> colors_known{};
    bool blend_color_known = false;
    sg_color blend_color{};
    std::array<GLuint, SG_MAX_VIEW_BINDSLOTS> textures{};
    std::array<GLuint, SG_MAX_VIEW_BINDSLOTS> samplers{};
    std::array<GLuint, SG_MAX_VIEW_BINDSLOTS> ssbo{};
    std::array<GLintptr, SG_MAX_VIEW_BINDSLOTS> ssbo_offset{};
    std::array<GLintptr, SG_MAX_UNIFORMBLOCK_BINDSLOTS> ubo_offset{};
    std::array<GLsizeiptr, SG_MAX_UNIFORMBLOCK_BINDSLOTS> ubo_size{};
};

struct FormatCaps {
    sg_pixelformat_info info{};
};

struct Gfx {
    bool valid = false;
    sg_desc desc{};
    varev_logger logger{};
    Pool<Buffer> buffers;
    Pool<Image> images;
    Pool<Sampler> samplers;
    Pool<Shader> shaders;
    Pool<Pipeline> pipelines;
    Pool<View> views;
    Pool<Readback> readbacks;
    std::array<FormatCaps, _SG_PIXELFORMAT_NUM> formats{};
    sg_limits limits{};
    uint64_t frame = 0;

    // Uniform ring: one segment per frame in flight, persistently mapped.
    GLuint ubo = 0;
    uint8_t* ubo_ptr = nullptr;
    size_t ubo_segment = 0;
    size_t ubo_pos = 0;
    int ubo_index = 0;
    std::array<GLsync, SG_NUM_INFLIGHT_FRAMES> ubo_fences{};

    std::vector<FramebufferEntry> framebuffers;
    GLuint read_fbo = 0;

    // pass state
    bool in_pass = false;
    int pass_width = 0, pass_height = 0;
    GLuint pass_fbo = 0;
    uint32_t pipeline_id = 0;
    Pipeline* pipeline = nullptr; // valid only between apply_pipeline and end_pass
    bool pipeline_ok = false;
    bool bindings_ok = false;
    GLuint index_buffer = 0;
    GLintptr index_offset = 0;
    int debug_depth = 0;
    bool pass_labelled = false;

    StateCache cache;
};

Gfx g;

#define GFX_ERROR(item, msg) VAREV_REPORT(g.logger, kTag, VAREV_LOG_ERROR, (item), (msg))
#define GFX_WARN(item, msg) VAREV_REPORT(g.logger, kTag, VAREV_LOG_WARNING, (item), (msg))

bool require_setup(const char* what) {
    if (g.valid) return true;
    // No logger exists before setup; the default reporter still prints errors.
    varev_logger none{};
    std::string msg = std::string(what) + ": gfx is not set up";
    VAREV_REPORT(none, kTag, VAREV_LOG_ERROR, SG_LOGITEM_NOT_SETUP, msg.c_str());
    return false;
}

void drain_gl_errors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

bool gl_failed() {
    bool failed = false;
    for (int i = 0; i < 16; ++i) {
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        failed = true;
    }
    return failed;
}

void label_object(GLenum kind, GLuint name, const char* label) {
    if (label && *label) glObjectLabel(kind, name, -1, label);
}

template <typename T>
int or_default(T value, int def) {
    return value ? int(value) : def;
}

sg_pixel_format default_depth_format() { return g.desc.environment.defaults.depth_format; }

// -- format capabilities --------------------------------------------------

bool internalformat_full(GLenum internal, GLenum pname) {
    GLint v = GL_NONE;
    glGetInternalformativ(GL_TEXTURE_2D, internal, pname, 1, &v);
    return v == GL_FULL_SUPPORT || v == GL_CAVEAT_SUPPORT;
}

void probe_formats() {
    for (int f = SG_PIXELFORMAT_R8; f < _SG_PIXELFORMAT_NUM; ++f) {
        const PixelFormatGl* pf = pixel_format_gl(sg_pixel_format(f));
        sg_pixelformat_info& info = g.formats[f].info;
        info = {};
        if (!pf || !pf->internal_format) continue;
        if (pf->extension && !epoxy_has_gl_extension(pf->extension)) continue;
        GLint supported = GL_FALSE;
        glGetInternalformativ(GL_TEXTURE_2D, pf->internal_format, GL_INTERNALFORMAT_SUPPORTED, 1, &supported);
        if (supported != GL_TRUE) continue;
        bool compressed = pf->block_bytes > 0;
        bool integer = pf->format == GL_RED_INTEGER;
        info.sample = true;
        info.compressed = compressed;
        info.depth = pf->depth;
        info.bytes_per_pixel = pf->bytes_per_pixel;
        info.filter = !integer && !pf->depth && internalformat_full(pf->internal_format, GL_FILTER);
        if (!compressed) {
            info.render = internalformat_full(pf->internal_format, GL_FRAMEBUFFER_RENDERABLE);
            info.blend = info.render && !pf->depth && !integer &&
                         internalformat_full(pf->internal_format, GL_FRAMEBUFFER_BLEND);
        }
        info.msaa = false; // this backend makes single-sampled images only
    }
    drain_gl_errors();
}

// -- uniform ring ---------------------------------------------------------

bool make_uniform_ring(size_t segment) {
    GLint align = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    segment = (segment + size_t(align) - 1) / size_t(align) * size_t(align);
    glCreateBuffers(1, &g.ubo);
    GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(g.ubo, GLsizeiptr(segment * SG_NUM_INFLIGHT_FRAMES), nullptr, flags);
    g.ubo_ptr = static_cast<uint8_t*>(
        glMapNamedBufferRange(g.ubo, 0, GLsizeiptr(segment * SG_NUM_INFLIGHT_FRAMES), flags));
    label_object(GL_BUFFER, g.ubo, "varev-uniforms");
    g.ubo_segment = segment;
    g.ubo_pos = 0;
    g.ubo_index = 0;
    return g.ubo_ptr != nullptr;
}

void wait_fence(GLsync& fence) {
    if (!fence) return;
    // A bounded wait per try; the GPU finishing a frame cannot take forever,
    // but a lost context must not hang the caller.
    for (int i = 0; i < 100; ++i) {
        GLenum r = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000);
        if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED || r == GL_WAIT_FAILED) break;
    }
    glDeleteSync(fence);
    fence = nullptr;
}

// -- state cache ----------------------------------------------------------

void bind_program(GLuint program) {
    if (g.cache.program != program) {
        glUseProgram(program);
        g.cache.program = program;
    }
}

void bind_vao(GLuint vao) {
    if (g.cache.vao != vao) {
        glBindVertexArray(vao);
        g.cache.vao = vao;
    }
}

GLenum gl_blend_factor(sg_blend_factor f, GLenum def) {
    switch (f) {
    case SG_BLENDFACTOR_ZERO: return GL_ZERO;
    case SG_BLENDFACTOR_ONE: return GL_ONE;
    case SG_BLENDFACTOR_SRC_COLOR: return GL_SRC_COLOR;
    case SG_BLENDFACTOR_ONE_MINUS_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case SG_BLENDFACTOR_SRC_ALPHA: return GL_SRC_ALPHA;
    case SG_BLENDFACTOR_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case SG_BLENDFACTOR_DST_COLOR: return GL_DST_COLOR;
    case SG_BLENDFACTOR_ONE_MINUS_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case SG_BLENDFACTOR_DST_ALPHA: return GL_DST_ALPHA;
    case SG_BLENDFACTOR_ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case SG_BLENDFACTOR_SRC_ALPHA_SATURATED: return GL_SRC_ALPHA_SATURATE;
    case SG_BLENDFACTOR_BLEND_COLOR: return GL_CONSTANT_COLOR;
    case SG_BLENDFACTOR_ONE_MINUS_BLEND_COLOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return def;
    }
}

GLenum gl_blend_op(sg_blend_op op) {
    switch (op) {
    case SG_BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case SG_BLENDOP_REVERSE_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case SG_BLENDOP_MIN: return GL_MIN;
    case SG_BLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

void apply_color_target(int i, const sg_color_target_state& c) {
    if (g.cache.colors_known[i] && std::memcmp(&g.cache.colors[i], &c, sizeof c) == 0) return;
    g.cache.colors[i] = c;
    g.cache.colors_known[i] = true;
    int m = c.write_mask == SG_COLORMASK_DEFAULT ? 0xF : (c.write_mask == SG_COLORMASK_NONE ? 0 : c.write_mask);
    glColorMaski(GLuint(i), (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    if (c.blend.enabled) {
        glEnablei(GL_BLEND, GLuint(i));
        glBlendFuncSeparatei(GLuint(i), gl_blend_factor(c.blend.src_factor_rgb, GL_ONE),
                             gl_blend_factor(c.blend.dst_factor_rgb, GL_ZERO),
                             gl_blend_factor(c.blend.src_factor_alpha, GL_ONE),
                             gl_blend_factor(c.blend.dst_factor_alpha, GL_ZERO));
        glBlendEquationSeparatei(GLuint(i), gl_blend_op(c.blend.op_rgb), gl_blend_op(c.blend.op_alpha));
    } else {
        glDisablei(GL_BLEND, GLuint(i));
    }
}

void forget_color_targets() { g.cache.colors_known.fill(false); }

void apply_fixed_function(const Pipeline& p) {
    StateCache& c = g.cache;
    if (c.depth_test != int(p.depth_test)) {
        p.depth_test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        c.depth_test = p.depth_test;
    }
    if (c.depth_func != p.depth_func) {
        glDepthFunc(p.depth_func);
        c.depth_func = p.depth_func;
    }
    if (c.depth_write != int(p.depth_write)) {
        glDepthMask(p.depth_write ? GL_TRUE : GL_FALSE);
        c.depth_write = p.depth_write;
    }
    bool offset = p.bias != 0.0f || p.bias_slope != 0.0f;
    if (c.polygon_offset != int(offset)) {
        offset ? glEnable(GL_POLYGON_OFFSET_FILL) : glDisable(GL_POLYGON_OFFSET_FILL);
        c.polygon_offset = offset;
    }
    if (offset && (c.bias != p.bias || c.bias_slope != p.bias_slope)) {
        glPolygonOffset(p.bias_slope, p.bias);
        c.bias = p.bias;
        c.bias_slope = p.bias_slope;
    }
    if (c.cull != int(p.cull)) {
        p.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        c.cull = p.cull;
    }
    if (p.cull && c.cull_face != p.cull_face) {
        glCullFace(p.cull_face);
        c.cull_face = p.cull_face;
    }
    if (c.front_face != p.front_face) {
        glFrontFace(p.front_face);
        c.front_face = p.front_face;
    }
    for (int i = 0; i < p.color_count; ++i) apply_color_target(i, p.colors[size_t(i)]);
    if (!c.blend_color_known || std::memcmp(&c.blend_color, &p.blend_color, sizeof p.blend_color) != 0) {
        glBlendColor(p.blend_color.r, p.blend_color.g, p.blend_color.b, p.blend_color.a);
        c.blend_color = p.blend_color;
        c.blend_color_known = true;
    }
}

void reset_cache() {
    g.cache = StateCache{};
    for (auto& p : g.pipelines.live_ids()) {
        Pipeline* pip = g.pipelines.get(p);
        pip->bound.fill(VertexBinding{});
        pip->bound_index = 0;
    }
}

// -- framebuffers ---------------------------------------------------------

void forget_framebuffers_using(uint32_t view_id) {
    for (size_t i = 0; i < g.framebuffers.size();) {
        auto& e = g.framebuffers[i];
        if (std::find(e.views.begin(), e.views.end(), view_id) != e.views.end()) {
            if (g.cache.framebuffer == e.fbo) g.cache.framebuffer = ~0u;
            glDeleteFramebuffers(1, &e.fbo);
            g.framebuffers[i] = g.framebuffers.back();
            g.framebuffers.pop_back();
        } else {
            ++i;
        }
    }
}

void attach(GLuint fbo, GLenum point, const View& v) {
    Image* img = g.images.get(v.resource_id);
    glNamedFramebufferTexture(fbo, point, img ? img->gl : 0, v.mip_level);
}

GLuint framebuffer_for(const sg_attachments& att) {
    FramebufferEntry key;
    for (int i = 0; i < SG_MAX_COLOR_ATTACHMENTS; ++i) key.views[size_t(i)] = att.colors[i].id;
    key.views[SG_MAX_COLOR_ATTACHMENTS] = att.depth_stencil.id;
    for (auto& e : g.framebuffers)
        if (e.views == key.views) return e.fbo;
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    std::array<GLenum, SG_MAX_COLOR_ATTACHMENTS> draw{};
    int n = 0;
    for (int i = 0; i < SG_MAX_COLOR_ATTACHMENTS; ++i) {
        if (!att.colors[i].id) break;
        attach(fbo, GLenum(GL_COLOR_ATTACHMENT0 + i), *g.views.get(att.colors[i].id));
        draw[size_t(n++)] = GLenum(GL_COLOR_ATTACHMENT0 + i);
    }
    if (n == 0) {
        glNamedFramebufferDrawBuffer(fbo, GL_NONE);
        glNamedFramebufferReadBuffer(fbo, GL_NONE);
    } else {
        glNamedFramebufferDrawBuffers(fbo, n, draw.data());
    }
    if (att.depth_stencil.id) {
        const View& dv = *g.views.get(att.depth_stencil.id);
        Image* img = g.images.get(dv.resource_id);
        const PixelFormatGl* pf = pixel_format_gl(img->desc.pixel_format);
        attach(fbo, pf->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, dv);
    }
    if (glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &fbo);
        return 0;
    }
    key.fbo = fbo;
    g.framebuffers.push_back(key);
    return fbo;
}

int mip_extent(int size, int level) { return std::max(1, size >> level); }

bool validate_image_data(const sg_image_desc& d, const sg_image_data& data, const char** why) {
    for (int level = 0; level < d.num_mipmaps; ++level) {
        const sg_range& r = data.mip_levels[level];
        size_t need = sg_query_surface_size(d.pixel_format, mip_extent(d.width, level), mip_extent(d.height, level));
        if (!r.ptr || r.size < need) {
            *why = "image data: a mip level is missing or smaller than its size";
            return false;
        }
    }
    return true;
}

void upload_image_levels(const Image& img, const sg_image_data& data) {
    const PixelFormatGl* pf = pixel_format_gl(img.desc.pixel_format);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (int level = 0; level < img.desc.num_mipmaps; ++level) {
        int w = mip_extent(img.desc.width, level), h = mip_extent(img.desc.height, level);
        const sg_range& r = data.mip_levels[level];
        if (pf->block_bytes) {
            GLsizei size = GLsizei(sg_query_surface_size(img.desc.pixel_format, w, h));
            glCompressedTextureSubImage2D(img.gl, level, 0, 0, w, h, pf->internal_format, size, r.ptr);
        } else {
            glTextureSubImage2D(img.gl, level, 0, 0, w, h, pf->format, pf->type, r.ptr);
        }
    }
}

// -- shaders --------------------------------------------------------------

GLuint compile_stage(GLenum kind, const char* source, std::string* log) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
        *log = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLenum gl_compare(sg_compare_func f) {
    switch (f) {
    case SG_COMPAREFUNC_NEVER: return GL_NEVER;
    case SG_COMPAREFUNC_LESS: return GL_LESS;
    case SG_COMPAREFUNC_EQUAL: return GL_EQUAL;
    case SG_COMPAREFUNC_LESS_EQUAL: return GL_LEQUAL;
    case SG_COMPAREFUNC_GREATER: return GL_GREATER;
    case SG_COMPAREFUNC_NOT_EQUAL: return GL_NOTEQUAL;
    case SG_COMPAREFUNC_GREATER_EQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum gl_primitive(sg_primitive_type t) {
    switch (t) {
    case SG_PRIMITIVETYPE_POINTS: return GL_POINTS;
    case SG_PRIMITIVETYPE_LINES: return GL_LINES;
    case SG_PRIMITIVETYPE_LINE_STRIP: return GL_LINE_STRIP;
    case SG_PRIMITIVETYPE_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLES;
    }
}

GLint gl_filter(sg_filter f) { return f == SG_FILTER_LINEAR ? GL_LINEAR : GL_NEAREST; }

GLint gl_min_filter(sg_filter min, sg_filter mip) {
    bool lin = min == SG_FILTER_LINEAR, mlin = mip == SG_FILTER_LINEAR;
    if (lin) return mlin ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    return mlin ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

GLint gl_wrap(sg_wrap w) {
    switch (w) {
    case SG_WRAP_CLAMP_TO_EDGE: return GL_CLAMP_TO_EDGE;
    case SG_WRAP_MIRRORED_REPEAT: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

bool is_zero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// Copies a rectangle into a new pixel pack buffer and fences it.
bool start_readback(const sg_readback_desc& d, Readback& rb) {
    GLuint fbo = 0;
    GLenum read_buffer = GL_COLOR_ATTACHMENT0;
    sg_pixel_format fmt = SG_PIXELFORMAT_NONE;
    int full_w = 0, full_h = 0;
    if (d.image.id) {
        Image* img = g.images.get(d.image.id);
        if (!img || img->state != SG_RESOURCESTATE_VALID) {
            GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "readback: image handle is not valid");
            return false;
        }
        fmt = img->desc.pixel_format;
        const PixelFormatGl* pf = pixel_format_gl(fmt);
        if (pf->block_bytes) {
            GFX_ERROR(SG_LOGITEM_READBACK_REFUSED, "readback: compressed images cannot be read back");
            return false;
        }
        if (!g.read_fbo) glCreateFramebuffers(1, &g.read_fbo);
        fbo = g.read_fbo;
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, 0, 0);
        glNamedFramebufferTexture(fbo, GL_DEPTH_ATTACHMENT, 0, 0);
        glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        if (pf->depth) {
            glNamedFramebufferTexture(fbo, pf->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, img->gl, 0);
            read_buffer = GL_NONE;
        } else {
            glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, img->gl, 0);
        }
        full_w = img->desc.width;
        full_h = img->desc.height;
    } else if (d.swapchain && d.swapchain->gl.framebuffer) {
        fbo = d.swapchain->gl.framebuffer;
        fmt = d.swapchain->color_format;
        full_w = d.swapchain->width;
        full_h = d.swapchain->height;
    } else {
        GFX_ERROR(SG_LOGITEM_READBACK_REFUSED, "readback: neither an image nor a swapchain framebuffer");
        return false;
    }
    int x0 = std::clamp(d.x, 0, full_w), y0 = std::clamp(d.y, 0, full_h);
    int w = std::clamp(d.width, 0, full_w - x0), h = std::clamp(d.height, 0, full_h - y0);
    const PixelFormatGl* pf = pixel_format_gl(fmt);
    if (!pf || w <= 0 || h <= 0 || pf->block_bytes) {
        GFX_ERROR(SG_LOGITEM_READBACK_REFUSED, "readback: empty rectangle or unreadable format");
        return false;
    }
    GLenum format = pf->format, type = pf->type;
    int bpp = pf->bytes_per_pixel;
    if (pf->depth) { // depth reads back as one float per pixel
        format = GL_DEPTH_COMPONENT;
        type = GL_FLOAT;
        bpp = 4;
    }
    rb.size = size_t(w) * size_t(h) * size_t(bpp);
    glCreateBuffers(1, &rb.pbo);
    glNamedBufferStorage(rb.pbo, GLsizeiptr(rb.size), nullptr, GL_CLIENT_STORAGE_BIT);
    GLint prev_read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev_read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    if (fbo == g.read_fbo) glNamedFramebufferReadBuffer(fbo, read_buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, rb.pbo);
    // Row 0 of every target is its top row (upper-left clip origin), so the
    // rectangle is read as given and rows come out top first.
    glReadnPixels(x0, y0, w, h, format, type, GLsizei(rb.size), nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prev_read));
    g.cache.framebuffer = ~0u;
    rb.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return true;
}

void release_readback(uint32_t id) {
    Readback* rb = g.readbacks.get(id);
    if (!rb) return;
    if (rb->fence) glDeleteSync(rb->fence);
    if (rb->pbo) glDeleteBuffers(1, &rb->pbo);
    g.readbacks.free(id);
}

template <typename T>
sg_resource_state state_of(Pool<T>& pool, uint32_t id) {
    if (!g.valid) return SG_RESOURCESTATE_INVALID;
    T* obj = pool.get(id);
    return obj ? obj->state : SG_RESOURCESTATE_INVALID;
}

} // namespace

extern "C" {

void sg_setup(const sg_desc* desc) {
    if (g.valid) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_setup: already set up");
        return;
    }
    sg_desc d = desc ? *desc : sg_desc{};
    varev_logger logger = d.logger;
    if (!glGetString(GL_VERSION)) {
        VAREV_REPORT(logger, kTag, VAREV_LOG_ERROR, SG_LOGITEM_NO_GL_CONTEXT, "sg_setup: no current GL context");
        return;
    }
    if (epoxy_gl_version() < 45 || epoxy_is_desktop_gl() == 0) {
        VAREV_REPORT(logger, kTag, VAREV_LOG_ERROR, SG_LOGITEM_GL_VERSION_TOO_OLD,
                     "sg_setup: OpenGL 4.5 core is required");
        return;
    }
    d.buffer_pool_size = or_default(d.buffer_pool_size, 128);
    d.image_pool_size = or_default(d.image_pool_size, 128);
    d.sampler_pool_size = or_default(d.sampler_pool_size, 64);
    d.shader_pool_size = or_default(d.shader_pool_size, 32);
    d.pipeline_pool_size = or_default(d.pipeline_pool_size, 64);
    d.view_pool_size = or_default(d.view_pool_size, 256);
    d.uniform_buffer_size = or_default(d.uniform_buffer_size, 4 * 1024 * 1024);
    d.max_readbacks = or_default(d.max_readbacks, 16);
    if (d.environment.defaults.color_format == SG_PIXELFORMAT_DEFAULT)
        d.environment.defaults.color_format = SG_PIXELFORMAT_BGRA8;
    if (d.environment.defaults.depth_format == SG_PIXELFORMAT_DEFAULT)
        d.environment.defaults.depth_format = SG_PIXELFORMAT_DEPTH_STENCIL;
    if (d.environment.defaults.sample_count == 0) d.environment.defaults.sample_count = 1;

    g = Gfx{};
    g.desc = d;
    g.logger = logger;
    g.buffers.init(d.buffer_pool_size);
    g.images.init(d.image_pool_size);
    g.samplers.init(d.sampler_pool_size);
    g.shaders.init(d.shader_pool_size);
    g.pipelines.init(d.pipeline_pool_size);
    g.views.init(d.view_pool_size);
    g.readbacks.init(d.max_readbacks);

    drain_gl_errors();
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_SCISSOR_TEST);
    glDepthRange(0.0, 1.0);
    probe_formats();

    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    g.limits.max_image_size_2d = v;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &v);
    g.limits.max_vertex_attrs = std::min(v, int(SG_MAX_VERTEX_ATTRIBUTES));
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &v);
    g.limits.max_color_attachments = std::min(v, int(SG_MAX_COLOR_ATTACHMENTS));
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &v);
    g.limits.max_uniform_block_size = v;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &v);
    g.limits.uniform_buffer_offset_alignment = std::max(v, 1);
    glGetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &v);
    g.limits.storage_buffer_offset_alignment = std::max(v, 1);
    glGetIntegerv(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &v);
    g.limits.max_storage_buffer_size = v;

    if (!make_uniform_ring(size_t(d.uniform_buffer_size))) {
        VAREV_REPORT(logger, kTag, VAREV_LOG_ERROR, SG_LOGITEM_INVALID_DESC,
                     "sg_setup: the uniform buffer could not be mapped");
        if (g.ubo) glDeleteBuffers(1, &g.ubo);
        g = Gfx{};
        return;
    }
    drain_gl_errors();
    g.valid = true;
}

void sg_shutdown(void) {
    if (!g.valid) return;
    for (uint32_t id : g.readbacks.live_ids()) release_readback(id);
    for (uint32_t id : g.views.live_ids()) sg_destroy_view({id});
    for (uint32_t id : g.pipelines.live_ids()) sg_destroy_pipeline({id});
    for (uint32_t id : g.shaders.live_ids()) sg_destroy_shader({id});
    for (uint32_t id : g.samplers.live_ids()) sg_destroy_sampler({id});
    for (uint32_t id : g.images.live_ids()) sg_destroy_image({id});
    for (uint32_t id : g.buffers.live_ids()) sg_destroy_buffer({id});
    for (auto& e : g.framebuffers) glDeleteFramebuffers(1, &e.fbo);
    if (g.read_fbo) glDeleteFramebuffers(1, &g.read_fbo);
    for (auto& f : g.ubo_fences)
        if (f) glDeleteSync(f);
    if (g.ubo) {
        glUnmapNamedBuffer(g.ubo);
        glDeleteBuffers(1, &g.ubo);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    g = Gfx{};
}

bool sg_isvalid(void) { return g.valid; }
sg_backend sg_query_backend(void) { return SG_BACKEND_GLCORE; }

sg_pixelformat_info sg_query_pixelformat(sg_pixel_format fmt) {
    if (!g.valid || fmt <= SG_PIXELFORMAT_NONE || fmt >= _SG_PIXELFORMAT_NUM) return sg_pixelformat_info{};
    return g.formats[fmt].info;
}

sg_limits sg_query_limits(void) { return g.limits; }
sg_environment sg_query_environment(void) { return g.desc.environment; }

int sg_pixelformat_bytes_per_pixel(sg_pixel_format fmt) {
    const PixelFormatGl* pf = pixel_format_gl(fmt);
    return pf ? pf->bytes_per_pixel : 0;
}

size_t sg_query_surface_size(sg_pixel_format fmt, int width, int height) {
    const PixelFormatGl* pf = pixel_format_gl(fmt);
    if (!pf || width <= 0 || height <= 0) return 0;
    if (pf->block_bytes) return size_t((width + 3) / 4) * size_t((height + 3) / 4) * size_t(pf->block_bytes);
    return size_t(width) * size_t(height) * size_t(pf->bytes_per_pixel);
}

// -- buffers --------------------------------------------------------------

sg_buffer sg_make_buffer(const sg_buffer_desc* desc) {
    if (!require_setup("sg_make_buffer") || !desc) return {0};
    sg_buffer_usage u = desc->usage;
    if (!u.vertex_buffer && !u.index_buffer && !u.storage_buffer) u.vertex_buffer = true;
    int kinds = int(u.immutable) + int(u.dynamic_update) + int(u.stream_update);
    if (kinds == 0) u.immutable = true;
    size_t size = desc->size ? desc->size : desc->data.size;
    if (kinds > 1) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_buffer: more than one update kind");
        return {0};
    }
    if (size == 0 || size > size_t(INT32_MAX)) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_buffer: size is 0 or too large");
        return {0};
    }
    if (u.immutable && (!desc->data.ptr || desc->data.size < size)) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_buffer: an immutable buffer needs all of its data");
        return {0};
    }
    if (desc->data.ptr && desc->data.size > size) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_buffer: data is larger than the buffer");
        return {0};
    }
    uint32_t id = g.buffers.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_buffer: buffer pool exhausted");
        return {0};
    }
    Buffer& b = *g.buffers.get(id);
    b.size = size;
    b.usage = u;
    b.updatable = !u.immutable;
    drain_gl_errors();
    glCreateBuffers(1, &b.gl);
    glNamedBufferStorage(b.gl, GLsizeiptr(size), u.immutable ? desc->data.ptr : nullptr,
                         u.immutable ? 0 : GL_DYNAMIC_STORAGE_BIT);
    if (!u.immutable && desc->data.ptr)
        glNamedBufferSubData(b.gl, 0, GLsizeiptr(desc->data.size), desc->data.ptr);
    if (gl_failed()) {
        glDeleteBuffers(1, &b.gl);
        g.buffers.free(id);
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_buffer: GL could not create the buffer");
        return {0};
    }
    label_object(GL_BUFFER, b.gl, desc->label);
    b.state = SG_RESOURCESTATE_VALID;
    return {id};
}

void sg_destroy_buffer(sg_buffer buf) {
    if (!buf.id || !require_setup("sg_destroy_buffer")) return;
    Buffer* b = g.buffers.get(buf.id);
    if (!b) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_buffer: handle is stale or invalid");
        return;
    }
    // Pipelines' VAOs may still name this buffer; forget those bindings so a
    // later buffer reusing the GL name is rebound.
    for (uint32_t pid : g.pipelines.live_ids()) {
        Pipeline* p = g.pipelines.get(pid);
        for (auto& vb : p->bound)
            if (vb.gl == b->gl) vb = VertexBinding{};
        if (p->bound_index == b->gl) p->bound_index = 0;
    }
    for (size_t i = 0; i < g.cache.ssbo.size(); ++i)
        if (g.cache.ssbo[i] == b->gl) g.cache.ssbo[i] = 0;
    if (g.index_buffer == b->gl) g.index_buffer = 0;
    glDeleteBuffers(1, &b->gl);
    g.buffers.free(buf.id);
}

sg_resource_state sg_query_buffer_state(sg_buffer buf) { return state_of(g.buffers, buf.id); }

size_t sg_query_buffer_size(sg_buffer buf) {
    if (!g.valid) return 0;
    Buffer* b = g.buffers.get(buf.id);
    return b ? b->size : 0;
}

void sg_update_buffer(sg_buffer buf, const sg_range* data) {
    if (!require_setup("sg_update_buffer")) return;
    Buffer* b = g.buffers.get(buf.id);
    if (!b) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_update_buffer: handle is stale or invalid");
        return;
    }
    if (!b->updatable) {
        GFX_ERROR(SG_LOGITEM_BUFFER_UPDATE_REFUSED, "sg_update_buffer: the buffer is immutable");
        return;
    }
    if (b->update_frame == g.frame || b->append_frame == g.frame) {
        GFX_ERROR(SG_LOGITEM_BUFFER_UPDATE_REFUSED, "sg_update_buffer: the buffer was already written this frame");
        return;
    }
    if (!data || !data->ptr || data->size == 0 || data->size > b->size) {
        GFX_ERROR(SG_LOGITEM_BUFFER_OVERFLOW, "sg_update_buffer: data is empty or larger than the buffer");
        return;
    }
    glNamedBufferSubData(b->gl, 0, GLsizeiptr(data->size), data->ptr);
    b->update_frame = g.frame;
}

int sg_append_buffer(sg_buffer buf, const sg_range* data) {
    if (!require_setup("sg_append_buffer")) return -1;
    Buffer* b = g.buffers.get(buf.id);
    if (!b) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_append_buffer: handle is stale or invalid");
        return -1;
    }
    if (!b->updatable || b->update_frame == g.frame) {
        GFX_ERROR(SG_LOGITEM_BUFFER_UPDATE_REFUSED,
                  "sg_append_buffer: the buffer is immutable or was updated this frame");
        return -1;
    }
    if (b->append_frame != g.frame) {
        b->append_frame = g.frame;
        b->append_pos = 0;
    }
    if (!data || !data->ptr) return int(b->append_pos);
    // Offsets handed back must suit any binding: 4-byte aligned.
    size_t pos = (b->append_pos + 3) & ~size_t(3);
    if (data->size > b->size || pos > b->size - data->size) {
        GFX_ERROR(SG_LOGITEM_BUFFER_OVERFLOW, "sg_append_buffer: the data does not fit behind this frame's appends");
        return -1;
    }
    if (data->size) glNamedBufferSubData(b->gl, GLintptr(pos), GLsizeiptr(data->size), data->ptr);
    b->append_pos = pos + data->size;
    return int(pos);
}

// -- images ---------------------------------------------------------------

sg_image sg_make_image(const sg_image_desc* desc) {
    if (!require_setup("sg_make_image") || !desc) return {0};
    sg_image_desc d = *desc;
    if (d.type != SG_IMAGETYPE_DEFAULT && d.type != SG_IMAGETYPE_2D) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_image: only 2D images are supported");
        return {0};
    }
    d.type = SG_IMAGETYPE_2D;
    if (d.num_mipmaps == 0) d.num_mipmaps = 1;
    if (d.sample_count == 0) d.sample_count = 1;
    if (d.pixel_format == SG_PIXELFORMAT_DEFAULT)
        d.pixel_format = d.usage.depth_stencil_attachment ? default_depth_format() : SG_PIXELFORMAT_RGBA8;
    int kinds = int(d.usage.immutable) + int(d.usage.dynamic_update) + int(d.usage.stream_update);
    if (kinds == 0) d.usage.immutable = true;
    bool attachment = d.usage.color_attachment || d.usage.depth_stencil_attachment;
    const PixelFormatGl* pf = pixel_format_gl(d.pixel_format);
    sg_pixelformat_info info = sg_query_pixelformat(d.pixel_format);
    const char* why = nullptr;
    if (!pf || !info.sample) {
        GFX_ERROR(SG_LOGITEM_UNSUPPORTED_PIXELFORMAT, "sg_make_image: pixel format is not supported by this device");
        return {0};
    }
    if (kinds > 1) why = "sg_make_image: more than one update kind";
    else if (d.width <= 0 || d.height <= 0 || d.width > g.limits.max_image_size_2d ||
             d.height > g.limits.max_image_size_2d)
        why = "sg_make_image: width or height out of range";
    else if (d.num_mipmaps < 0 || d.num_mipmaps > SG_MAX_MIPMAPS ||
             d.num_mipmaps > int(std::floor(std::log2(double(std::max(d.width, d.height))))) + 1)
        why = "sg_make_image: too many mip levels for the size";
    else if (d.sample_count != 1)
        why = "sg_make_image: multisampled images are not supported";
    else if (d.usage.color_attachment && d.usage.depth_stencil_attachment)
        why = "sg_make_image: both colour and depth attachment";
    else if (attachment && (!info.render || (d.usage.color_attachment == pf->depth)))
        why = "sg_make_image: the pixel format cannot be this kind of attachment";
    else if (attachment && !d.usage.immutable)
        why = "sg_make_image: attachments cannot be updated";
    else if (!attachment && d.usage.immutable && !validate_image_data(d, d.data, &why)) {
    }
    if (why) {
        GFX_ERROR(d.pixel_format && attachment && !info.render ? SG_LOGITEM_UNSUPPORTED_PIXELFORMAT
                                                                : SG_LOGITEM_INVALID_DESC,
                  why);
        return {0};
    }
    uint32_t id = g.images.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_image: image pool exhausted");
        return {0};
    }
    Image& img = *g.images.get(id);
    img.desc = d;
    img.desc.data = {};
    img.desc.label = nullptr;
    drain_gl_errors();
    glCreateTextures(GL_TEXTURE_2D, 1, &img.gl);
    glTextureStorage2D(img.gl, d.num_mipmaps, pf->internal_format, d.width, d.height);
    glTextureParameteri(img.gl, GL_TEXTURE_MAX_LEVEL, d.num_mipmaps - 1);
    if (!attachment && d.usage.immutable) upload_image_levels(img, d.data);
    if (gl_failed()) {
        glDeleteTextures(1, &img.gl);
        g.images.free(id);
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_image: GL could not create the image");
        return {0};
    }
    label_object(GL_TEXTURE, img.gl, desc->label);
    img.state = SG_RESOURCESTATE_VALID;
    return {id};
}

void sg_destroy_image(sg_image handle) {
    if (!handle.id || !require_setup("sg_destroy_image")) return;
    Image* img = g.images.get(handle.id);
    if (!img) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_image: handle is stale or invalid");
        return;
    }
    // Attachment views that still name this image can no longer form a pass.
    for (uint32_t vid : g.views.live_ids()) {
        View* v = g.views.get(vid);
        if ((v->kind == ViewKind::color_attachment || v->kind == ViewKind::depth_attachment) &&
            v->resource_id == handle.id)
            forget_framebuffers_using(vid);
    }
    for (auto& t : g.cache.textures) t = 0;
    glDeleteTextures(1, &img->gl);
    g.images.free(handle.id);
}

sg_resource_state sg_query_image_state(sg_image img) { return state_of(g.images, img.id); }

sg_image_desc sg_query_image_desc(sg_image handle) {
    if (!g.valid) return {};
    Image* img = g.images.get(handle.id);
    return img ? img->desc : sg_image_desc{};
}

void sg_update_image(sg_image handle, const sg_image_data* data) {
    if (!require_setup("sg_update_image")) return;
    Image* img = g.images.get(handle.id);
    if (!img) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_update_image: handle is stale or invalid");
        return;
    }
    const char* why = nullptr;
    if (img->desc.usage.immutable) why = "sg_update_image: the image is immutable";
    else if (img->update_frame == g.frame) why = "sg_update_image: the image was already updated this frame";
    else if (!data || !validate_image_data(img->desc, *data, &why)) {
        if (!why) why = "sg_update_image: no data";
    }
    if (why) {
        GFX_ERROR(SG_LOGITEM_IMAGE_UPDATE_REFUSED, why);
        return;
    }
    upload_image_levels(*img, *data);
    img->update_frame = g.frame;
}

// -- samplers -------------------------------------------------------------

sg_sampler sg_make_sampler(const sg_sampler_desc* desc) {
    if (!require_setup("sg_make_sampler") || !desc) return {0};
    uint32_t id = g.samplers.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_sampler: sampler pool exhausted");
        return {0};
    }
    Sampler& s = *g.samplers.get(id);
    glCreateSamplers(1, &s.gl);
    glSamplerParameteri(s.gl, GL_TEXTURE_MIN_FILTER, gl_min_filter(desc->min_filter, desc->mipmap_filter));
    glSamplerParameteri(s.gl, GL_TEXTURE_MAG_FILTER, gl_filter(desc->mag_filter));
    glSamplerParameteri(s.gl, GL_TEXTURE_WRAP_S, gl_wrap(desc->wrap_u));
    glSamplerParameteri(s.gl, GL_TEXTURE_WRAP_T, gl_wrap(desc->wrap_v));
    glSamplerParameterf(s.gl, GL_TEXTURE_MIN_LOD, desc->min_lod);
    glSamplerParameterf(s.gl, GL_TEXTURE_MAX_LOD, desc->max_lod > 0.0f ? desc->max_lod : 1000.0f);
    if (desc->max_anisotropy > 1 && epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glSamplerParameterf(s.gl, GL_TEXTURE_MAX_ANISOTROPY, float(std::min(desc->max_anisotropy, 16u)));
    label_object(GL_SAMPLER, s.gl, desc->label);
    s.state = SG_RESOURCESTATE_VALID;
    return {id};
}

void sg_destroy_sampler(sg_sampler smp) {
    if (!smp.id || !require_setup("sg_destroy_sampler")) return;
    Sampler* s = g.samplers.get(smp.id);
    if (!s) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_sampler: handle is stale or invalid");
        return;
    }
    for (auto& c : g.cache.samplers)
        if (c == s->gl) c = 0;
    glDeleteSamplers(1, &s->gl);
    g.samplers.free(smp.id);
}

sg_resource_state sg_query_sampler_state(sg_sampler smp) { return state_of(g.samplers, smp.id); }

// -- shaders --------------------------------------------------------------

sg_shader sg_make_shader(const sg_shader_desc* desc) {
    if (!require_setup("sg_make_shader") || !desc) return {0};
    if (!desc->vertex_func.source || !desc->fragment_func.source) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_shader: vertex and fragment sources are required");
        return {0};
    }
    for (const auto& pair : desc->texture_sampler_pairs) {
        if (pair.stage == SG_SHADERSTAGE_NONE) continue;
        if (pair.view_slot >= SG_MAX_VIEW_BINDSLOTS || pair.sampler_slot >= SG_MAX_SAMPLER_BINDSLOTS ||
            desc->views[pair.view_slot].texture.stage == SG_SHADERSTAGE_NONE ||
            desc->samplers[pair.sampler_slot].stage == SG_SHADERSTAGE_NONE) {
            GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_shader: a texture-sampler pair names an unused slot");
            return {0};
        }
    }
    for (const auto& v : desc->views) {
        if (v.texture.stage != SG_SHADERSTAGE_NONE && v.storage_buffer.stage != SG_SHADERSTAGE_NONE) {
            GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_shader: a view slot is both texture and storage buffer");
            return {0};
        }
    }
    uint32_t id = g.shaders.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_shader: shader pool exhausted");
        return {0};
    }
    Shader& s = *g.shaders.get(id);
    for (int i = 0; i < SG_MAX_UNIFORMBLOCK_BINDSLOTS; ++i)
        s.ub_size[size_t(i)] = desc->uniform_blocks[i].stage != SG_SHADERSTAGE_NONE ? desc->uniform_blocks[i].size : 0;
    for (int i = 0; i < SG_MAX_VIEW_BINDSLOTS; ++i) {
        if (desc->views[i].texture.stage != SG_SHADERSTAGE_NONE) s.view_kind[size_t(i)] = 1;
        else if (desc->views[i].storage_buffer.stage != SG_SHADERSTAGE_NONE) s.view_kind[size_t(i)] = 2;
    }
    for (const auto& pair : desc->texture_sampler_pairs)
        if (pair.stage != SG_SHADERSTAGE_NONE) s.unit_sampler[pair.view_slot] = uint8_t(pair.sampler_slot + 1);

    std::string log;
    GLuint vs = compile_stage(GL_VERTEX_SHADER, desc->vertex_func.source, &log);
    GLuint fs = vs ? compile_stage(GL_FRAGMENT_SHADER, desc->fragment_func.source, &log) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        std::string msg = "sg_make_shader: GLSL compile failed: " + log;
        GFX_ERROR(SG_LOGITEM_SHADER_COMPILE_FAILED, msg.c_str());
        s.state = SG_RESOURCESTATE_FAILED;
        return {id};
    }
    s.program = glCreateProgram();
    glAttachShader(s.program, vs);
    glAttachShader(s.program, fs);
    glLinkProgram(s.program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(s.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetProgramInfoLog(s.program, sizeof buf - 1, nullptr, buf);
        std::string msg = std::string("sg_make_shader: GLSL link failed: ") + buf;
        GFX_ERROR(SG_LOGITEM_SHADER_LINK_FAILED, msg.c_str());
        glDeleteProgram(s.program);
        s.program = 0;
        s.state = SG_RESOURCESTATE_FAILED;
        return {id};
    }
    for (const auto& pair : desc->texture_sampler_pairs) {
        if (pair.stage == SG_SHADERSTAGE_NONE || !pair.glsl_name) continue;
        GLint loc = glGetUniformLocation(s.program, pair.glsl_name);
        if (loc >= 0) glProgramUniform1i(s.program, loc, pair.view_slot);
    }
    label_object(GL_PROGRAM, s.program, desc->label);
    s.state = SG_RESOURCESTATE_VALID;
    return {id};
}

void sg_destroy_shader(sg_shader shd) {
    if (!shd.id || !require_setup("sg_destroy_shader")) return;
    Shader* s = g.shaders.get(shd.id);
    if (!s) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_shader: handle is stale or invalid");
        return;
    }
    if (s->program) {
        if (g.cache.program == s->program) g.cache.program = ~0u;
        glDeleteProgram(s->program);
    }
    g.shaders.free(shd.id);
}

sg_resource_state sg_query_shader_state(sg_shader shd) { return state_of(g.shaders, shd.id); }

// -- pipelines ------------------------------------------------------------

sg_pipeline sg_make_pipeline(const sg_pipeline_desc* desc) {
    if (!require_setup("sg_make_pipeline") || !desc) return {0};
    const sg_pipeline_desc& d = *desc;
    int color_count = d.color_count ? d.color_count : 1;
    if (color_count < 0 || color_count > g.limits.max_color_attachments) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_pipeline: colour count out of range");
        return {0};
    }
    if (d.sample_count > 1) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_pipeline: multisampling is not supported");
        return {0};
    }
    // Attribute layout: offsets and strides default to packed, in slot order.
    std::array<int, SG_MAX_VERTEXBUFFER_BINDSLOTS> packed{};
    std::array<bool, SG_MAX_VERTEXBUFFER_BINDSLOTS> explicit_offsets{};
    for (int a = 0; a < SG_MAX_VERTEX_ATTRIBUTES; ++a) {
        const auto& attr = d.layout.attrs[a];
        if (attr.format == SG_VERTEXFORMAT_INVALID) continue;
        if (attr.buffer_index < 0 || attr.buffer_index >= SG_MAX_VERTEXBUFFER_BINDSLOTS || !vertex_format_gl(attr.format) ||
            attr.offset < 0 || a >= g.limits.max_vertex_attrs) {
            GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_pipeline: a vertex attribute is out of range");
            return {0};
        }
        if (attr.offset) explicit_offsets[size_t(attr.buffer_index)] = true;
    }
    uint32_t id = g.pipelines.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_pipeline: pipeline pool exhausted");
        return {0};
    }
    Pipeline& p = *g.pipelines.get(id);
    p.shader_id = d.shader.id;
    Shader* shader = g.shaders.get(d.shader.id);
    if (!shader || shader->state != SG_RESOURCESTATE_VALID) {
        GFX_ERROR(SG_LOGITEM_PIPELINE_SHADER_NOT_VALID, "sg_make_pipeline: the shader is not valid");
        p.state = SG_RESOURCESTATE_FAILED;
        return {id};
    }
    glCreateVertexArrays(1, &p.vao);
    for (int a = 0; a < SG_MAX_VERTEX_ATTRIBUTES; ++a) {
        const auto& attr = d.layout.attrs[a];
        if (attr.format == SG_VERTEXFORMAT_INVALID) continue;
        const auto* vf = vertex_format_gl(attr.format);
        size_t bi = size_t(attr.buffer_index);
        int offset = explicit_offsets[bi] ? attr.offset : packed[bi];
        packed[bi] = std::max(packed[bi], offset + vf->bytes);
        glEnableVertexArrayAttrib(p.vao, GLuint(a));
        if (vf->integer)
            glVertexArrayAttribIFormat(p.vao, GLuint(a), vf->components, vf->type, GLuint(offset));
        else
            glVertexArrayAttribFormat(p.vao, GLuint(a), vf->components, vf->type, vf->normalized, GLuint(offset));
        glVertexArrayAttribBinding(p.vao, GLuint(a), GLuint(bi));
        p.used_buffers |= 1u << bi;
    }
    for (int b = 0; b < SG_MAX_VERTEXBUFFER_BINDSLOTS; ++b) {
        const auto& bl = d.layout.buffers[b];
        p.strides[size_t(b)] = bl.stride ? bl.stride : packed[size_t(b)];
        if (bl.step_func == SG_VERTEXSTEP_PER_INSTANCE)
            glVertexArrayBindingDivisor(p.vao, GLuint(b), GLuint(bl.step_rate > 0 ? bl.step_rate : 1));
    }
    label_object(GL_VERTEX_ARRAY, p.vao, d.label);
    p.primitive = gl_primitive(d.primitive_type);
    if (d.index_type == SG_INDEXTYPE_UINT16) {
        p.index_type = GL_UNSIGNED_SHORT;
        p.index_size = 2;
    } else if (d.index_type == SG_INDEXTYPE_UINT32) {
        p.index_type = GL_UNSIGNED_INT;
        p.index_size = 4;
    }
    bool has_depth = d.depth.pixel_format != SG_PIXELFORMAT_NONE;
    p.depth_func = gl_compare(d.depth.compare);
    p.depth_write = has_depth && d.depth.write_enabled;
    p.depth_test = has_depth && (p.depth_func != GL_ALWAYS || p.depth_write);
    p.bias = d.depth.bias;
    p.bias_slope = d.depth.bias_slope_scale;
    p.cull = d.cull_mode == SG_CULLMODE_FRONT || d.cull_mode == SG_CULLMODE_BACK;
    p.cull_face = d.cull_mode == SG_CULLMODE_FRONT ? GL_FRONT : GL_BACK;
    // GL judges facing after the upper-left clip origin has mirrored y and
    // compensates for that mirror, so the winding stays the NDC one.
    p.front_face = d.face_winding == SG_FACEWINDING_CCW ? GL_CCW : GL_CW;
    p.color_count = color_count;
    for (int i = 0; i < color_count; ++i) p.colors[size_t(i)] = d.colors[i];
    p.blend_color = d.blend_color;
    p.state = SG_RESOURCESTATE_VALID;
    return {id};
}

void sg_destroy_pipeline(sg_pipeline pip) {
    if (!pip.id || !require_setup("sg_destroy_pipeline")) return;
    Pipeline* p = g.pipelines.get(pip.id);
    if (!p) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_pipeline: handle is stale or invalid");
        return;
    }
    if (p->vao) {
        if (g.cache.vao == p->vao) g.cache.vao = ~0u;
        glDeleteVertexArrays(1, &p->vao);
    }
    if (g.pipeline_id == pip.id) {
        g.pipeline = nullptr;
        g.pipeline_ok = false;
    }
    g.pipelines.free(pip.id);
}

sg_resource_state sg_query_pipeline_state(sg_pipeline pip) { return state_of(g.pipelines, pip.id); }

// -- views ----------------------------------------------------------------

sg_view sg_make_view(const sg_view_desc* desc) {
    if (!require_setup("sg_make_view") || !desc) return {0};
    int kinds = int(desc->texture.image.id != 0) + int(desc->color_attachment.image.id != 0) +
                int(desc->depth_stencil_attachment.image.id != 0) + int(desc->storage_buffer.buffer.id != 0);
    if (kinds != 1) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_view: exactly one of texture, attachment or storage buffer");
        return {0};
    }
    View v;
    const char* why = nullptr;
    if (desc->texture.image.id) {
        Image* img = g.images.get(desc->texture.image.id);
        int base = desc->texture.base_mip_level;
        if (!img || img->state != SG_RESOURCESTATE_VALID) why = "sg_make_view: the image is not valid";
        else if (base < 0 || base >= img->desc.num_mipmaps || desc->texture.mip_level_count < 0 ||
                 base + desc->texture.mip_level_count > img->desc.num_mipmaps)
            why = "sg_make_view: mip range outside the image";
        else {
            v.kind = ViewKind::texture;
            v.resource_id = desc->texture.image.id;
            v.mip_level = base;
            v.size = desc->texture.mip_level_count ? desc->texture.mip_level_count : img->desc.num_mipmaps - base;
        }
    } else if (desc->color_attachment.image.id || desc->depth_stencil_attachment.image.id) {
        bool color = desc->color_attachment.image.id != 0;
        const sg_attachment_view_desc& ad = color ? desc->color_attachment : desc->depth_stencil_attachment;
        Image* img = g.images.get(ad.image.id);
        if (!img || img->state != SG_RESOURCESTATE_VALID) why = "sg_make_view: the image is not valid";
        else if (color ? !img->desc.usage.color_attachment : !img->desc.usage.depth_stencil_attachment)
            why = "sg_make_view: the image was not made for this kind of attachment";
        else if (ad.mip_level < 0 || ad.mip_level >= img->desc.num_mipmaps)
            why = "sg_make_view: mip level outside the image";
        else {
            v.kind = color ? ViewKind::color_attachment : ViewKind::depth_attachment;
            v.resource_id = ad.image.id;
            v.mip_level = ad.mip_level;
        }
    } else {
        Buffer* b = g.buffers.get(desc->storage_buffer.buffer.id);
        int off = desc->storage_buffer.offset;
        if (!b || b->state != SG_RESOURCESTATE_VALID) why = "sg_make_view: the buffer is not valid";
        else if (!b->usage.storage_buffer) why = "sg_make_view: the buffer was not made as a storage buffer";
        else if (off < 0 || size_t(off) >= b->size || off % g.limits.storage_buffer_offset_alignment != 0)
            why = "sg_make_view: storage offset outside the buffer or misaligned";
        else if (desc->storage_buffer.size < 0 || size_t(desc->storage_buffer.size) > b->size - size_t(off))
            why = "sg_make_view: storage range outside the buffer";
        else {
            v.kind = ViewKind::storage_buffer;
            v.resource_id = desc->storage_buffer.buffer.id;
            v.offset = off;
            v.size = desc->storage_buffer.size ? desc->storage_buffer.size : GLsizeiptr(b->size - size_t(off));
        }
    }
    if (why) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, why);
        return {0};
    }
    uint32_t id = g.views.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_view: view pool exhausted");
        return {0};
    }
    if (v.kind == ViewKind::texture) {
        Image* img = g.images.get(v.resource_id);
        const PixelFormatGl* pf = pixel_format_gl(img->desc.pixel_format);
        glGenTextures(1, &v.gl_texture);
        // A GL texture view shares the image's storage, so an image destroyed
        // under a live view leaves the view readable instead of dangling.
        glTextureView(v.gl_texture, GL_TEXTURE_2D, img->gl, pf->internal_format, GLuint(v.mip_level), GLuint(v.size),
                      0, 1);
        if (pf->stencil) glTextureParameteri(v.gl_texture, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
        label_object(GL_TEXTURE, v.gl_texture, desc->label);
    }
    v.state = SG_RESOURCESTATE_VALID;
    *g.views.get(id) = v;
    return {id};
}

void sg_destroy_view(sg_view view) {
    if (!view.id || !require_setup("sg_destroy_view")) return;
    View* v = g.views.get(view.id);
    if (!v) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_view: handle is stale or invalid");
        return;
    }
    forget_framebuffers_using(view.id);
    if (v->gl_texture) {
        for (auto& t : g.cache.textures)
            if (t == v->gl_texture) t = 0;
        glDeleteTextures(1, &v->gl_texture);
    }
    g.views.free(view.id);
}

sg_resource_state sg_query_view_state(sg_view view) { return state_of(g.views, view.id); }

// -- passes ---------------------------------------------------------------

void sg_begin_pass(const sg_pass* pass) {
    if (!require_setup("sg_begin_pass")) return;
    if (g.in_pass) {
        GFX_ERROR(SG_LOGITEM_ALREADY_IN_PASS, "sg_begin_pass: a pass is already open");
        return;
    }
    if (!pass) {
        GFX_ERROR(SG_LOGITEM_PASS_REFUSED, "sg_begin_pass: no pass");
        return;
    }
    const sg_attachments& att = pass->attachments;
    bool offscreen = !is_zero(&att, sizeof att);
    GLuint fbo = 0;
    int width = 0, height = 0;
    int color_count = 0;
    bool has_depth = false;
    std::array<bool, SG_MAX_COLOR_ATTACHMENTS> integer_color{};
    if (offscreen) {
        const char* why = nullptr;
        for (int i = 0; i <= SG_MAX_COLOR_ATTACHMENTS && !why; ++i) {
            bool depth = i == SG_MAX_COLOR_ATTACHMENTS;
            uint32_t vid = depth ? att.depth_stencil.id : att.colors[i].id;
            if (!vid) continue;
            if (!depth && i != color_count) {
                why = "sg_begin_pass: colour attachments must be consecutive from slot 0";
                break;
            }
            View* v = g.views.get(vid);
            Image* img = v ? g.images.get(v->resource_id) : nullptr;
            if (!v || !img) why = "sg_begin_pass: an attachment view or its image is stale";
            else if (v->kind != (depth ? ViewKind::depth_attachment : ViewKind::color_attachment))
                why = "sg_begin_pass: a view is not an attachment of this kind";
            else {
                int w = mip_extent(img->desc.width, v->mip_level), h = mip_extent(img->desc.height, v->mip_level);
                if (width == 0) {
                    width = w;
                    height = h;
                } else if (w != width || h != height) {
                    why = "sg_begin_pass: attachments differ in size";
                }
                if (depth) has_depth = true;
                else {
                    integer_color[size_t(color_count)] = pixel_format_gl(img->desc.pixel_format)->format == GL_RED_INTEGER;
                    ++color_count;
                }
            }
        }
        if (!why) {
            fbo = framebuffer_for(att);
            if (!fbo) why = "sg_begin_pass: the attachments do not form a complete framebuffer";
        }
        if (why) {
            GFX_ERROR(SG_LOGITEM_PASS_REFUSED, why);
            return;
        }
    } else {
        const sg_swapchain& sc = pass->swapchain;
        if (!sc.gl.framebuffer || sc.width <= 0 || sc.height <= 0) {
            GFX_ERROR(SG_LOGITEM_PASS_REFUSED, "sg_begin_pass: no attachments and no swapchain framebuffer");
            return;
        }
        fbo = sc.gl.framebuffer;
        width = sc.width;
        height = sc.height;
        color_count = 1;
        has_depth = sc.depth_format != SG_PIXELFORMAT_NONE;
    }
    g.in_pass = true;
    g.pass_fbo = fbo;
    g.pass_width = width;
    g.pass_height = height;
    g.pipeline = nullptr;
    g.pipeline_id = 0;
    g.pipeline_ok = false;
    g.bindings_ok = false;
    g.pass_labelled = pass->label && *pass->label;
    if (g.pass_labelled) glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 1, -1, pass->label);
    // Always rebind: a host may have deleted and recreated a framebuffer
    // under the same GL name since the last pass.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.cache.framebuffer = fbo;
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);

    // Clears must reach every channel whatever the last pipeline masked.
    sg_pass_action action = pass->action;
    bool default_action = is_zero(&action, sizeof action);
    for (int i = 0; i < color_count; ++i) {
        const sg_color_attachment_action& ca = action.colors[i];
        if (ca.load_action != SG_LOADACTION_DEFAULT && ca.load_action != SG_LOADACTION_CLEAR) continue;
        sg_color c = default_action ? sg_color{0.5f, 0.5f, 0.5f, 1.0f} : ca.clear_value;
        glColorMaski(GLuint(i), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (integer_color[size_t(i)]) {
            GLuint u[4] = {GLuint(c.r), GLuint(c.g), GLuint(c.b), GLuint(c.a)};
            glClearNamedFramebufferuiv(fbo, GL_COLOR, i, u);
        } else {
            float f[4] = {c.r, c.g, c.b, c.a};
            glClearNamedFramebufferfv(fbo, GL_COLOR, i, f);
        }
    }
    forget_color_targets();
    if (has_depth) {
        bool clear_depth = action.depth.load_action == SG_LOADACTION_DEFAULT ||
                           action.depth.load_action == SG_LOADACTION_CLEAR;
        bool clear_stencil = action.stencil.load_action == SG_LOADACTION_DEFAULT ||
                             action.stencil.load_action == SG_LOADACTION_CLEAR;
        float depth = default_action ? 1.0f : action.depth.clear_value;
        if (clear_depth) {
            glDepthMask(GL_TRUE);
            g.cache.depth_write = 1;
        }
        const PixelFormatGl* dpf = nullptr;
        if (offscreen) {
            View* dv = g.views.get(att.depth_stencil.id);
            dpf = pixel_format_gl(g.images.get(dv->resource_id)->desc.pixel_format);
        } else {
            dpf = pixel_format_gl(pass->swapchain.depth_format);
        }
        bool stencil = dpf && dpf->stencil;
        if (stencil && clear_depth && clear_stencil) {
            glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, depth, GLint(action.stencil.clear_value));
        } else {
            if (clear_depth) glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
            if (stencil && clear_stencil) {
                GLint s = action.stencil.clear_value;
                glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
            }
        }
    }
}

namespace {

void apply_rect(bool scissor, float x, float y, float w, float h, bool origin_top_left) {
    if (!g.in_pass) {
        GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, scissor ? "sg_apply_scissor_rect: no open pass" : "sg_apply_viewport: no open pass");
        return;
    }
    // Row 0 is the top row, so top-left rectangles go to GL as given.
    if (!origin_top_left) y = float(g.pass_height) - (y + h);
    if (scissor) {
        glScissor(GLint(std::floor(x)), GLint(std::floor(y)), GLsizei(std::max(0.0f, std::round(w))),
                  GLsizei(std::max(0.0f, std::round(h))));
    } else {
        glViewportIndexedf(0, x, y, std::max(0.0f, w), std::max(0.0f, h));
    }
}

} // namespace

void sg_apply_viewport(int x, int y, int width, int height, bool origin_top_left) {
    if (!require_setup("sg_apply_viewport")) return;
    apply_rect(false, float(x), float(y), float(width), float(height), origin_top_left);
}

void sg_apply_viewportf(float x, float y, float width, float height, bool origin_top_left) {
    if (!require_setup("sg_apply_viewportf")) return;
    apply_rect(false, x, y, width, height, origin_top_left);
}

void sg_apply_scissor_rect(int x, int y, int width, int height, bool origin_top_left) {
    if (!require_setup("sg_apply_scissor_rect")) return;
    apply_rect(true, float(x), float(y), float(width), float(height), origin_top_left);
}

void sg_apply_scissor_rectf(float x, float y, float width, float height, bool origin_top_left) {
    if (!require_setup("sg_apply_scissor_rectf")) return;
    apply_rect(true, x, y, width, height, origin_top_left);
}

void sg_apply_pipeline(sg_pipeline pip) {
    if (!require_setup("sg_apply_pipeline")) return;
    if (!g.in_pass) {
        GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, "sg_apply_pipeline: no open pass");
        return;
    }
    g.bindings_ok = false;
    Pipeline* p = g.pipelines.get(pip.id);
    Shader* s = p ? g.shaders.get(p->shader_id) : nullptr;
    if (!p || p->state != SG_RESOURCESTATE_VALID || !s || s->state != SG_RESOURCESTATE_VALID) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_apply_pipeline: the pipeline or its shader is not valid");
        g.pipeline = nullptr;
        g.pipeline_id = 0;
        g.pipeline_ok = false;
        return;
    }
    g.pipeline = p;
    g.pipeline_id = pip.id;
    g.pipeline_ok = true;
    bind_program(s->program);
    bind_vao(p->vao);
    apply_fixed_function(*p);
}

void sg_apply_bindings(const sg_bindings* b) {
    if (!require_setup("sg_apply_bindings")) return;
    if (!g.in_pass || !g.pipeline_ok) {
        if (!g.in_pass) GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, "sg_apply_bindings: no open pass");
        g.bindings_ok = false;
        return;
    }
    g.bindings_ok = false;
    if (!b) {
        GFX_ERROR(SG_LOGITEM_BINDINGS_REFUSED, "sg_apply_bindings: no bindings");
        return;
    }
    Pipeline& p = *g.pipeline;
    Shader* shader = g.shaders.get(p.shader_id);
    if (!shader) { // destroyed after the pipeline was applied
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_apply_bindings: the pipeline's shader was destroyed");
        g.pipeline_ok = false;
        return;
    }
    Shader& s = *shader;
    // Validate everything before touching GL, so a refused call binds nothing.
    std::array<GLuint, SG_MAX_VERTEXBUFFER_BINDSLOTS> vbs{};
    for (int i = 0; i < SG_MAX_VERTEXBUFFER_BINDSLOTS; ++i) {
        if (!(p.used_buffers & (1u << i))) continue;
        Buffer* buf = g.buffers.get(b->vertex_buffers[i].id);
        if (!buf || !buf->usage.vertex_buffer || b->vertex_buffer_offsets[i] < 0 ||
            size_t(b->vertex_buffer_offsets[i]) >= buf->size) {
            GFX_ERROR(SG_LOGITEM_BINDINGS_REFUSED, "sg_apply_bindings: a vertex buffer is missing, stale or not a vertex buffer");
            return;
        }
        vbs[size_t(i)] = buf->gl;
    }
    GLuint ib = 0;
    if (p.index_type) {
        Buffer* buf = g.buffers.get(b->index_buffer.id);
        if (!buf || !buf->usage.index_buffer || b->index_buffer_offset < 0 || size_t(b->index_buffer_offset) >= buf->size) {
            GFX_ERROR(SG_LOGITEM_BINDINGS_REFUSED, "sg_apply_bindings: the index buffer is missing, stale or not an index buffer");
            return;
        }
        ib = buf->gl;
    }
    std::array<const View*, SG_MAX_VIEW_BINDSLOTS> views{};
    std::array<GLuint, SG_MAX_VIEW_BINDSLOTS> view_gl{};
    for (int i = 0; i < SG_MAX_VIEW_BINDSLOTS; ++i) {
        uint8_t kind = s.view_kind[size_t(i)];
        if (!kind) continue;
        const View* v = g.views.get(b->views[i].id);
        bool ok = v && ((kind == 1 && v->kind == ViewKind::texture && g.images.get(v->resource_id)) ||
                        (kind == 2 && v->kind == ViewKind::storage_buffer && g.buffers.get(v->resource_id)));
        if (!ok) {
            GFX_ERROR(SG_LOGITEM_BINDINGS_REFUSED, "sg_apply_bindings: a view is missing, stale or of the wrong kind");
            return;
        }
        views[size_t(i)] = v;
        view_gl[size_t(i)] = kind == 1 ? v->gl_texture : g.buffers.get(v->resource_id)->gl;
    }
    std::array<GLuint, SG_MAX_VIEW_BINDSLOTS> unit_sampler{};
    for (int i = 0; i < SG_MAX_VIEW_BINDSLOTS; ++i) {
        if (!s.unit_sampler[size_t(i)]) continue;
        Sampler* smp = g.samplers.get(b->samplers[s.unit_sampler[size_t(i)] - 1].id);
        if (!smp) {
            GFX_ERROR(SG_LOGITEM_BINDINGS_REFUSED, "sg_apply_bindings: a sampler is missing or stale");
            return;
        }
        unit_sampler[size_t(i)] = smp->gl;
    }

    for (int i = 0; i < SG_MAX_VERTEXBUFFER_BINDSLOTS; ++i) {
        if (!(p.used_buffers & (1u << i))) continue;
        GLintptr off = b->vertex_buffer_offsets[i];
        VertexBinding& cur = p.bound[size_t(i)];
        if (cur.gl != vbs[size_t(i)] || cur.offset != off) {
            glVertexArrayVertexBuffer(p.vao, GLuint(i), vbs[size_t(i)], off, p.strides[size_t(i)]);
            cur.gl = vbs[size_t(i)];
            cur.offset = off;
        }
    }
    if (p.index_type && p.bound_index != ib) {
        glVertexArrayElementBuffer(p.vao, ib);
        p.bound_index = ib;
    }
    g.index_buffer = ib;
    g.index_offset = b->index_buffer_offset;
    for (int i = 0; i < SG_MAX_VIEW_BINDSLOTS; ++i) {
        const View* v = views[size_t(i)];
        if (!v) continue;
        if (v->kind == ViewKind::texture) {
            if (g.cache.textures[size_t(i)] != view_gl[size_t(i)]) {
                glBindTextureUnit(GLuint(i), view_gl[size_t(i)]);
                g.cache.textures[size_t(i)] = view_gl[size_t(i)];
            }
        } else if (g.cache.ssbo[size_t(i)] != view_gl[size_t(i)] || g.cache.ssbo_offset[size_t(i)] != v->offset) {
            glBindBufferRange(GL_SHADER_STORAGE_BUFFER, GLuint(i), view_gl[size_t(i)], v->offset, v->size);
            g.cache.ssbo[size_t(i)] = view_gl[size_t(i)];
            g.cache.ssbo_offset[size_t(i)] = v->offset;
        }
        if (unit_sampler[size_t(i)] && g.cache.samplers[size_t(i)] != unit_sampler[size_t(i)]) {
            glBindSampler(GLuint(i), unit_sampler[size_t(i)]);
            g.cache.samplers[size_t(i)] = unit_sampler[size_t(i)];
        }
    }
    g.bindings_ok = true;
}

void sg_apply_uniforms(int ub_slot, const sg_range* data) {
    if (!require_setup("sg_apply_uniforms")) return;
    if (!g.in_pass || !g.pipeline_ok) {
        if (!g.in_pass) GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, "sg_apply_uniforms: no open pass");
        return;
    }
    if (ub_slot < 0 || ub_slot >= SG_MAX_UNIFORMBLOCK_BINDSLOTS || !data || !data->ptr) {
        GFX_ERROR(SG_LOGITEM_UNIFORMS_REFUSED, "sg_apply_uniforms: slot out of range or no data");
        return;
    }
    Shader* s = g.shaders.get(g.pipeline->shader_id);
    if (!s) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_apply_uniforms: the pipeline's shader was destroyed");
        g.pipeline_ok = false;
        return;
    }
    uint32_t expected = s->ub_size[size_t(ub_slot)];
    if (expected == 0 || data->size != expected) {
        GFX_ERROR(SG_LOGITEM_UNIFORMS_REFUSED, "sg_apply_uniforms: size differs from the shader's uniform block");
        g.bindings_ok = false; // a draw would read stale uniforms
        return;
    }
    size_t align = size_t(g.limits.uniform_buffer_offset_alignment);
    size_t pos = (g.ubo_pos + align - 1) / align * align;
    if (pos + data->size > g.ubo_segment) {
        GFX_ERROR(SG_LOGITEM_UNIFORM_BUFFER_FULL, "sg_apply_uniforms: this frame's uniform buffer is full");
        g.bindings_ok = false;
        return;
    }
    size_t base = size_t(g.ubo_index) * g.ubo_segment;
    std::memcpy(g.ubo_ptr + base + pos, data->ptr, data->size);
    glBindBufferRange(GL_UNIFORM_BUFFER, GLuint(ub_slot), g.ubo, GLintptr(base + pos), GLsizeiptr(data->size));
    g.ubo_pos = pos + data->size;
}

void sg_draw(int base_element, int num_elements, int num_instances) {
    if (!require_setup("sg_draw")) return;
    if (!g.in_pass) {
        GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, "sg_draw: no open pass");
        return;
    }
    // A refused pipeline or binding was already reported; its draws are skipped quietly.
    if (!g.pipeline_ok || !g.bindings_ok) return;
    if (base_element < 0 || num_elements <= 0 || num_instances <= 0) return;
    const Pipeline& p = *g.pipeline;
    if (p.index_type) {
        auto offset = reinterpret_cast<const void*>(uintptr_t(g.index_offset) + uintptr_t(base_element) * uintptr_t(p.index_size));
        glDrawElementsInstanced(p.primitive, num_elements, p.index_type, offset, num_instances);
    } else {
        glDrawArraysInstanced(p.primitive, base_element, num_elements, num_instances);
    }
}

void sg_end_pass(void) {
    if (!require_setup("sg_end_pass")) return;
    if (!g.in_pass) {
        GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, "sg_end_pass: no open pass");
        return;
    }
    g.in_pass = false;
    g.pipeline = nullptr;
    g.pipeline_id = 0;
    g.pipeline_ok = false;
    g.bindings_ok = false;
    if (g.pass_labelled) glPopDebugGroup();
    g.pass_labelled = false;
}

void sg_commit(void) {
    if (!require_setup("sg_commit")) return;
    if (g.in_pass) {
        GFX_ERROR(SG_LOGITEM_ALREADY_IN_PASS, "sg_commit: a pass is still open; it is ended here");
        sg_end_pass();
    }
    if (g.ubo_fences[size_t(g.ubo_index)]) glDeleteSync(g.ubo_fences[size_t(g.ubo_index)]);
    g.ubo_fences[size_t(g.ubo_index)] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    g.ubo_index = (g.ubo_index + 1) % SG_NUM_INFLIGHT_FRAMES;
    // The segment about to be reused was written three frames ago; the GPU
    // must be done reading it before the CPU overwrites it.
    wait_fence(g.ubo_fences[size_t(g.ubo_index)]);
    g.ubo_pos = 0;
    ++g.frame;
    glFlush();
}

uint64_t sg_frame_count(void) { return g.frame; }

void sg_push_debug_group(const char* name) {
    if (!require_setup("sg_push_debug_group")) return;
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name ? name : "");
    ++g.debug_depth;
}

void sg_pop_debug_group(void) {
    if (!require_setup("sg_pop_debug_group")) return;
    if (g.debug_depth == 0) {
        GFX_ERROR(SG_LOGITEM_DEBUG_GROUP_UNDERFLOW, "sg_pop_debug_group: no group is open");
        return;
    }
    glPopDebugGroup();
    --g.debug_depth;
}

void sg_reset_state_cache(void) {
    if (!require_setup("sg_reset_state_cache")) return;
    reset_cache();
    glEnable(GL_SCISSOR_TEST);
}

// -- readback -------------------------------------------------------------

sg_readback sg_begin_readback(const sg_readback_desc* desc) {
    if (!require_setup("sg_begin_readback") || !desc) return {0};
    if (g.in_pass) {
        GFX_ERROR(SG_LOGITEM_READBACK_REFUSED, "sg_begin_readback: not allowed inside a pass");
        return {0};
    }
    uint32_t id = g.readbacks.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_begin_readback: too many readbacks outstanding");
        return {0};
    }
    if (!start_readback(*desc, *g.readbacks.get(id))) {
        release_readback(id);
        return {0};
    }
    return {id};
}

sg_readback_status sg_query_readback(sg_readback handle) {
    if (!g.valid) return SG_READBACK_INVALID;
    Readback* rb = g.readbacks.get(handle.id);
    if (!rb) return SG_READBACK_INVALID;
    GLenum r = glClientWaitSync(rb->fence, 0, 0);
    return (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) ? SG_READBACK_READY : SG_READBACK_PENDING;
}

size_t sg_query_readback_size(sg_readback handle) {
    if (!g.valid) return 0;
    Readback* rb = g.readbacks.get(handle.id);
    return rb ? rb->size : 0;
}

bool sg_finish_readback(sg_readback handle, void* dst, size_t dst_size) {
    if (!require_setup("sg_finish_readback")) return false;
    Readback* rb = g.readbacks.get(handle.id);
    if (!rb) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_finish_readback: handle is stale or invalid");
        return false;
    }
    wait_fence(rb->fence);
    bool ok = dst != nullptr;
    if (ok) glGetNamedBufferSubData(rb->pbo, 0, GLsizeiptr(std::min(dst_size, rb->size)), dst);
    release_readback(handle.id);
    return ok;
}

void sg_discard_readback(sg_readback handle) {
    if (!handle.id || !g.valid) return;
    release_readback(handle.id);
}

bool sg_read_pixels(const sg_readback_desc* desc, void* dst, size_t dst_size) {
    sg_readback rb = sg_begin_readback(desc);
    if (!rb.id) return false;
    return sg_finish_readback(rb, dst, dst_size);
}

} // extern "C"
