// Internal: what glue reads from the running app.
#pragma once

#include "libs/varev/context.h"

namespace varev::detail {

// The app's swapchain framebuffer, or nullptr when no app is running.
const varev_offscreen_target* app_swapchain_target();
// The app's GL context (SDL_GLContext or EGLContext), or nullptr.
const void* app_gl_context();

} // namespace varev::detail
