// varev context: a headless OpenGL 4.5 core context on EGL surfaceless.
//
// For hosts that render without a window (the headless app loop, servers
// that export frames, tests). The context has no default framebuffer:
// render into images or into varev_offscreen_target framebuffers.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "libs/varev/gfx.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct varev_headless_context varev_headless_context;

// Creates a GL 4.5 core context on the Mesa surfaceless EGL platform and makes
// it current on the calling thread. Returns null (and logs) when EGL, the
// platform or GL 4.5 core is unavailable.
varev_headless_context* varev_headless_context_create(const varev_logger* logger);
bool varev_headless_context_make_current(varev_headless_context* ctx);
void varev_headless_context_destroy(varev_headless_context* ctx);
const void* varev_headless_context_native(varev_headless_context* ctx); // the EGLContext

// A colour + depth framebuffer owned outside gfx's pools: the drawable of a
// host without a window. Row 0 is the top row.
typedef struct varev_offscreen_target {
    uint32_t framebuffer;
    uint32_t color_texture;
    uint32_t depth_texture; // 0 when depth_format is NONE
    int width;
    int height;
    sg_pixel_format color_format;
    sg_pixel_format depth_format;
} varev_offscreen_target;

// (Re)creates the target at the given size; keeps it when the size and
// formats already match. Needs a current GL context. Returns false when GL
// refuses (the target is then left empty).
bool varev_offscreen_target_resize(varev_offscreen_target* target, int width, int height, sg_pixel_format color_format,
                                   sg_pixel_format depth_format);
void varev_offscreen_target_destroy(varev_offscreen_target* target);
// The swapchain description gfx passes render into.
sg_swapchain varev_offscreen_target_swapchain(const varev_offscreen_target* target);

#ifdef __cplusplus
}
#endif
