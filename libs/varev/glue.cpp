/*
 * Hands the app's drawable to gfx: colour, depth and sample defaults plus the GL context for
 * setup, and the current target as a swapchain for passes.
 */
#include "libs/varev/glue.h"

#include "libs/varev/app.h"
#include "libs/varev/detail/app_target.hpp"

extern "C" {

sg_environment sglue_environment(void) {
    sg_environment env{};
    env.defaults.color_format = sapp_color_format();
    env.defaults.depth_format = sapp_depth_format();
    env.defaults.sample_count = sapp_sample_count();
    env.gl.context = varev::detail::app_gl_context();
    return env;
}

sg_swapchain sglue_swapchain(void) {
    const varev_offscreen_target* target = varev::detail::app_swapchain_target();
    // No target gives a zeroed swapchain, so its framebuffer is 0.
    return target ? varev_offscreen_target_swapchain(target) : sg_swapchain{};
}

} // extern "C"
