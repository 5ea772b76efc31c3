// varev glue: what gfx needs from the running app.
//
// sglue_environment() is the sg_desc.environment for sg_setup inside the
// init callback; sglue_swapchain() is the sg_pass.swapchain of a pass that
// draws into the app's drawable this frame. Both describe the app's
// offscreen swapchain framebuffer: BGRA8 colour, DEPTH_STENCIL depth, one
// sample, top row first.
#pragma once

#include "libs/varev/gfx.h"

#ifdef __cplusplus
extern "C" {
#endif

sg_environment sglue_environment(void);
sg_swapchain sglue_swapchain(void); // zero when the app is not running

#ifdef __cplusplus
}
#endif
