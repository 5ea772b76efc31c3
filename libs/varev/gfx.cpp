/*
 * Brings the OpenGL backend up and down and answers questions about formats, limits and sizes.
 * Setup checks the context, fills in defaults, creates the pools, fixes global GL state, probes
 * formats and limits, then maps the uniform ring. All of this lives in the shared global g, whose
 * valid flag is raised only as the last step, so a failed setup leaves gfx unset. Shutdown
 * releases everything and resets g, after which setup may run again. The small helpers at the top
 * cover error polling, labels and fence waits.
 */
#include "libs/varev/gfx.h"

#include <string>

#include "libs/varev/detail/gfx_state.hpp"

namespace varev::detail::gfx {

Gfx g;

// Guard for calls that need a live setup: the given name becomes the message prefix, and the
// caller must stop on false.
bool require_setup(const char* what) {
    if (g.valid) return true;
    // No logger exists before setup; the default reporter still prints errors.
    varev_logger none{};
    std::string msg = std::string(what) + ": gfx is not set up";
    VAREV_REPORT(none, kTag, VAREV_LOG_ERROR, SG_LOGITEM_NOT_SETUP, msg.c_str());
    return false;
}

void drain_gl_errors() {
    // Each glGetError call clears one recorded error. The cap ends the loop even if a broken
    // context keeps returning errors.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

bool gl_failed() {
    // Reports errors recorded since the queue was last emptied, so drain first or an older error
    // is blamed on the step being checked. It keeps reading after the first hit to leave no
    // leftovers.
    bool failed = false;
    for (int i = 0; i < 16; ++i) {
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        failed = true;
    }
    return failed;
}

void label_object(GLenum kind, GLuint name, const char* label) {
    // The length -1 tells GL that the label is null-terminated.
    if (label && *label) glObjectLabel(kind, name, -1, label);
}

// Consumes the fence: it is deleted and nulled even if the wait failed or ran out, so a return
// does not prove that the GPU finished.
void wait_fence(GLsync& fence) {
    if (!fence) return;
    // A bounded wait per try; the GPU finishing a frame cannot take forever,
    // but a lost context must not hang the caller.
    for (int i = 0; i < 100; ++i) {
        // The timeout is in nanoseconds: 100 ms a try, about 10 seconds over 100 tries. The flush
        // bit matters because an unflushed fence might never signal.
        GLenum r = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000);
        if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED || r == GL_WAIT_FAILED) break;
    }
    glDeleteSync(fence);
    fence = nullptr;
}

} // namespace varev::detail::gfx

using namespace varev::detail;
using namespace varev::detail::gfx;

namespace {

// Only zero selects the default. A negative pool size passes through, and Pool::init then raises
// it to 1.
template <typename T>
int or_default(T value, int def) {
    return value ? int(value) : def;
}

// -- format capabilities --------------------------------------------------

bool internalformat_full(GLenum internal, GLenum pname) {
    // Starting from GL_NONE makes a failed query read as unsupported. Caveat support counts as
    // usable, though it may be slow.
    GLint v = GL_NONE;
    glGetInternalformativ(GL_TEXTURE_2D, internal, pname, 1, &v);
    return v == GL_FULL_SUPPORT || v == GL_CAVEAT_SUPPORT;
}

void probe_formats() {
    for (int f = SG_PIXELFORMAT_R8; f < _SG_PIXELFORMAT_NUM; ++f) {
        const PixelFormatGl* pf = pixel_format_gl(sg_pixel_format(f));
        sg_pixelformat_info& info = g.formats[f].info;
        // Cleared first, so every early continue below leaves the format with no capabilities.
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
        // Integer and depth formats never report linear filtering, whatever the driver answers.
        info.filter = !integer && !pf->depth && internalformat_full(pf->internal_format, GL_FILTER);
        if (!compressed) {
            info.render = internalformat_full(pf->internal_format, GL_FRAMEBUFFER_RENDERABLE);
            info.blend = info.render && !pf->depth && !integer &&
                         internalformat_full(pf->internal_format, GL_FRAMEBUFFER_BLEND);
        }
        info.msaa = false; // this backend makes single-sampled images only
    }
    // Queries on formats the driver does not know may record errors, which must not surface in a
    // later check.
    drain_gl_errors();
}

// -- uniform ring ---------------------------------------------------------

bool make_uniform_ring(size_t segment) {
    GLint align = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    // Rounds up so that every segment starts at an offset GL accepts for uniform binding: 1000
    // bytes with alignment 256 become 1024, placing the segments at 0, 1024 and 2048.
    segment = (segment + size_t(align) - 1) / size_t(align) * size_t(align);
    glCreateBuffers(1, &g.ubo);
    // The same flags go to storage and mapping, since a persistent mapping needs storage created
    // for it. Coherent writes reach the GPU without explicit flushes.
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

} // namespace

extern "C" {

void sg_setup(const sg_desc* desc) {
    if (g.valid) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_setup: already set up");
        return;
    }
    sg_desc d = desc ? *desc : sg_desc{};
    // Kept apart because g.logger is not filled until the checks below have passed.
    varev_logger logger = d.logger;
    // A null version string means no context is current, so this test precedes the version query,
    // which needs one.
    if (!glGetString(GL_VERSION)) {
        VAREV_REPORT(logger, kTag, VAREV_LOG_ERROR, SG_LOGITEM_NO_GL_CONTEXT, "sg_setup: no current GL context");
        return;
    }
    // The version is encoded as major * 10 + minor, so 45 stands for 4.5.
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
    // Scissoring stays on for clears too, so a clear reaches only the current scissor rectangle.
    glEnable(GL_SCISSOR_TEST);
    glDepthRange(0.0, 1.0);
    probe_formats();

    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    g.limits.max_image_size_2d = v;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &v);
    // Capped by the library's own constant, which sizes the description arrays, even if the driver
    // allows more.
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
        // Deleting the buffer also ends any mapping. The pools are still empty, so no other GL
        // object needs release.
        if (g.ubo) glDeleteBuffers(1, &g.ubo);
        g = Gfx{};
        return;
    }
    drain_gl_errors();
    g.valid = true;
}

void sg_shutdown(void) {
    if (!g.valid) return;
    // Dependents go before what they refer to: views before images and buffers, pipelines before
    // shaders. live_ids returns a separate list, so freeing slots does not disturb the loop.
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
    // GL keeps a deleted program alive while it is current, so unbinding lets it go.
    glUseProgram(0);
    glBindVertexArray(0);
    g = Gfx{};
}

bool sg_isvalid(void) { return g.valid; }
sg_backend sg_query_backend(void) { return SG_BACKEND_GLCORE; }

sg_pixelformat_info sg_query_pixelformat(sg_pixel_format fmt) {
    // DEFAULT and NONE are refused along with out-of-range values, which would index past the
    // table.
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
    // Blocks cover 4x4 pixels and partial ones count whole: 5x5 at 16 bytes a block takes 2 * 2 *
    // 16 = 64 bytes.
    if (pf->block_bytes) return size_t((width + 3) / 4) * size_t((height + 3) / 4) * size_t(pf->block_bytes);
    // Widening each factor first keeps large images from overflowing int.
    return size_t(width) * size_t(height) * size_t(pf->bytes_per_pixel);
}

} // extern "C"
