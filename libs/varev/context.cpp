/*
 * Sets up an OpenGL 4.5 core context that has no window or surface, and manages the framebuffers
 * that stand in for one. Creation climbs from display to bound API to context to current, and a
 * failed EGL step logs, undoes the earlier ones and returns null. The offscreen target functions
 * work on a plain caller-owned struct and issue GL calls, so a context must be current on the
 * thread first. Resizing builds the textures and framebuffer, and the swapchain function then
 * describes them to gfx as a drawable.
 */
#include "libs/varev/context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <new>

#include "libs/varev/detail/formats.hpp"
#include "libs/varev/detail/report.hpp"

struct varev_headless_context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace {

constexpr const char* kTag = "context";

void fail(const varev_logger* logger, const char* message) {
    // A null logger is allowed and becomes an empty one, so callers pass their pointer on
    // unchecked.
    varev_logger l = logger ? *logger : varev_logger{};
    VAREV_REPORT(l, kTag, VAREV_LOG_ERROR, 1, message);
}

} // namespace

extern "C" {

varev_headless_context* varev_headless_context_create(const varev_logger* logger) {
    // Client extensions are queried without a display, so this can run before one exists.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        fail(logger, "EGL surfaceless platform is not available");
        return nullptr;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        fail(logger, "EGL surfaceless display could not be initialised");
        return nullptr;
    }
    // EGL starts each thread on OpenGL ES, and eglCreateContext builds for whichever API is bound,
    // so this has to come first.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        fail(logger, "EGL cannot bind the desktop OpenGL API");
        eglTerminate(display);
        return nullptr;
    }
    // Robust buffer access turns an out-of-range vertex or index fetch into
    // zeros instead of a read past the buffer; it is asked for first and
    // dropped only where the driver cannot give it.
    const EGLint robust[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                             EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                             EGL_CONTEXT_OPENGL_ROBUST_ACCESS, EGL_TRUE, EGL_NONE};
    const EGLint plain[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // Configless: the context never draws to an EGL surface.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, robust);
    if (context == EGL_NO_CONTEXT) context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, plain);
    if (context == EGL_NO_CONTEXT) {
        fail(logger, "EGL could not create an OpenGL 4.5 core context");
        eglTerminate(display);
        return nullptr;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        fail(logger, "EGL could not make the context current");
        eglDestroyContext(display, context);
        eglTerminate(display);
        return nullptr;
    }
    auto* ctx = new (std::nothrow) varev_headless_context;
    if (!ctx) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        return nullptr;
    }
    ctx->display = display;
    ctx->context = context;
    return ctx;
}

// A context is current per thread, so a host calls this on the thread that will render. Null gives
// false.
bool varev_headless_context_make_current(varev_headless_context* ctx) {
    return ctx && eglMakeCurrent(ctx->display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->context);
}

void varev_headless_context_destroy(varev_headless_context* ctx) {
    if (!ctx) return;
    // EGL puts off destroying a context that is still current, so it is released from the calling
    // thread first.
    if (eglGetCurrentContext() == ctx->context)
        eglMakeCurrent(ctx->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(ctx->display, ctx->context);
    // The display is shared per process by EGL; terminating it would pull it
    // from under any other context, so it is left initialised.
    delete ctx;
}

const void* varev_headless_context_native(varev_headless_context* ctx) { return ctx ? ctx->context : nullptr; }

// A matching target is kept; otherwise the old one is deleted and rebuilt, because immutable
// texture storage cannot change size. GL names may therefore change after a call that returns
// true.
bool varev_offscreen_target_resize(varev_offscreen_target* t, int width, int height, sg_pixel_format color_format,
                                   sg_pixel_format depth_format) {
    if (!t) return false;
    // Clamping comes before the comparison, so a host that keeps asking for 0x0 gets one 1x1
    // target and reuses it.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (t->framebuffer && t->width == width && t->height == height && t->color_format == color_format &&
        t->depth_format == depth_format)
        return true;
    varev_offscreen_target_destroy(t);
    const auto* cf = varev::detail::pixel_format_gl(color_format);
    const auto* df = depth_format == SG_PIXELFORMAT_NONE ? nullptr : varev::detail::pixel_format_gl(depth_format);
    // Colour needs an uncompressed, non-depth format, and depth needs a real depth format or NONE.
    // The old target is already gone here, so a refusal leaves it empty.
    if (!cf || cf->depth || cf->block_bytes || (depth_format != SG_PIXELFORMAT_NONE && (!df || !df->depth))) return false;
    glCreateTextures(GL_TEXTURE_2D, 1, &t->color_texture);
    glTextureStorage2D(t->color_texture, 1, cf->internal_format, width, height);
    glCreateFramebuffers(1, &t->framebuffer);
    glNamedFramebufferTexture(t->framebuffer, GL_COLOR_ATTACHMENT0, t->color_texture, 0);
    if (df) {
        glCreateTextures(GL_TEXTURE_2D, 1, &t->depth_texture);
        glTextureStorage2D(t->depth_texture, 1, df->internal_format, width, height);
        // A packed format such as depth 24 with stencil 8 has to go to the combined attachment
        // point for its stencil bits to be usable.
        glNamedFramebufferTexture(t->framebuffer, df->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  t->depth_texture, 0);
    }
    if (glCheckNamedFramebufferStatus(t->framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        varev_offscreen_target_destroy(t);
        return false;
    }
    // Recorded only once the framebuffer is complete, since these are the values the next resize
    // compares against.
    t->width = width;
    t->height = height;
    t->color_format = color_format;
    t->depth_format = depth_format;
    return true;
}

// Resetting the struct to zeros makes a second call do nothing and forces the next resize to
// rebuild.
void varev_offscreen_target_destroy(varev_offscreen_target* t) {
    if (!t) return;
    if (t->framebuffer) glDeleteFramebuffers(1, &t->framebuffer);
    if (t->color_texture) glDeleteTextures(1, &t->color_texture);
    if (t->depth_texture) glDeleteTextures(1, &t->depth_texture);
    *t = varev_offscreen_target{};
}

// The textures have one sample per pixel, hence the fixed count of 1. A null target gives a zeroed
// description.
sg_swapchain varev_offscreen_target_swapchain(const varev_offscreen_target* t) {
    sg_swapchain sc{};
    if (!t) return sc;
    sc.width = t->width;
    sc.height = t->height;
    sc.sample_count = 1;
    sc.color_format = t->color_format;
    sc.depth_format = t->depth_format;
    sc.gl.framebuffer = t->framebuffer;
    return sc;
}

} // extern "C"
