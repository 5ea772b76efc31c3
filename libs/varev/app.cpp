/*
 * Runs an application's callbacks in a frame loop around an OpenGL 4.5 context, in an SDL window
 * when one can be opened and headless otherwise. sapp_run fills the one global state, opens the
 * context, sizes an offscreen target and then repeats: events, quit request, posted tasks, target
 * resize, frame callback, and a blit to the window or a sleep. The accessors read that same global
 * state, which has no lock. The task queue alone has a mutex, so work from other threads comes in
 * through sapp_post_task.
 */
#include "libs/varev/app.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "libs/varev/context.h"
#include "libs/varev/detail/app_target.hpp"
#include "libs/varev/detail/report.hpp"

namespace {

constexpr const char* kTag = "app";
using Clock = std::chrono::steady_clock;

// The state of one run. Assigning a fresh App is how a run begins and ends, so a new field needs a
// default that means "not running". `valid` is true from just before the init callback until
// close_all.
struct App {
    bool valid = false;
    bool headless = false;
    sapp_desc desc{};
    // Either window and gl_context are set, or egl is; a running application never has both kinds
    // of context.
    SDL_Window* window = nullptr;
    SDL_GLContext gl_context = nullptr;
    varev_headless_context* egl = nullptr;
    varev_offscreen_target target{};
    // Framebuffer sizes are in pixels, window sizes in the window system's units: a window 800
    // wide may have 1600 pixels across. Headless, the two are equal.
    int fb_width = 0, fb_height = 0;
    int win_width = 0, win_height = 0;
    uint64_t frame_count = 0;
    // Stands in for the first frame, which has no earlier frame to measure from.
    double frame_duration = 1.0 / 60.0;
    // A request still has to pass the event handler, which may refuse it; an order ends the loop.
    bool quit_requested = false;
    bool quit_ordered = false;
    bool mouse_locked = false;
};

App app;

// The queue outlives any one sapp_run, so hosts without a window can use it.
std::mutex task_mutex;
// Touch only with task_mutex held. Tasks run in the order they were posted.
std::deque<std::function<void()>> tasks;

void report(uint32_t level, const char* message) { VAREV_REPORT(app.desc.logger, kTag, level, 0, message); }

// As in the three functions below, the plain callback wins and the one with user data is used only
// when it is missing. With neither set, nothing happens.
void call_init() {
    if (app.desc.init_cb) app.desc.init_cb();
    else if (app.desc.init_userdata_cb) app.desc.init_userdata_cb(app.desc.user_data);
}
void call_frame() {
    if (app.desc.frame_cb) app.desc.frame_cb();
    else if (app.desc.frame_userdata_cb) app.desc.frame_userdata_cb(app.desc.user_data);
}
void call_cleanup() {
    if (app.desc.cleanup_cb) app.desc.cleanup_cb();
    else if (app.desc.cleanup_userdata_cb) app.desc.cleanup_userdata_cb(app.desc.user_data);
}
// The handler gets a pointer to the caller's event, good only for the length of the call.
void call_event(const sapp_event& e) {
    if (app.desc.event_cb) app.desc.event_cb(&e);
    else if (app.desc.event_userdata_cb) app.desc.event_userdata_cb(&e, app.desc.user_data);
}

// Sizes are those last stored by update_sizes, so a resize must store them before it makes its
// event. The button is set to invalid outright, so that events without one do not appear to name a
// button.
sapp_event make_event(sapp_event_type type) {
    sapp_event e{};
    e.frame_count = app.frame_count;
    e.type = type;
    e.mouse_button = SAPP_MOUSEBUTTON_INVALID;
    e.window_width = app.win_width;
    e.window_height = app.win_height;
    e.framebuffer_width = app.fb_width;
    e.framebuffer_height = app.fb_height;
    return e;
}

// `km` is the keyboard state the event was made with: by the time a queued
// key event is handled, SDL_GetModState may already show a later state (a
// quick Super+R whose Super was let go before the frame polled).
uint32_t modifiers_of(SDL_Keymod km) {
    uint32_t m = 0;
    if (km & KMOD_SHIFT) m |= SAPP_MODIFIER_SHIFT;
    if (km & KMOD_CTRL) m |= SAPP_MODIFIER_CTRL;
    if (km & KMOD_ALT) m |= SAPP_MODIFIER_ALT;
    if (km & KMOD_GUI) m |= SAPP_MODIFIER_SUPER;
    // The keyboard state carries no mouse buttons, so these are read as they stand at the time of
    // handling.
    Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    if (buttons & SDL_BUTTON_LMASK) m |= SAPP_MODIFIER_LMB;
    if (buttons & SDL_BUTTON_RMASK) m |= SAPP_MODIFIER_RMB;
    if (buttons & SDL_BUTTON_MMASK) m |= SAPP_MODIFIER_MMB;
    return m;
}

uint32_t current_modifiers() { return modifiers_of(SDL_GetModState()); }

// Maps by the key's meaning in the current layout, not its position. The ranges need both enums to
// run without gaps: SDLK_c is two past SDLK_a and so becomes SAPP_KEYCODE_A + 2. Keys not listed,
// such as those of the number pad, give INVALID, and their events are still sent.
sapp_keycode map_key(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return sapp_keycode(SAPP_KEYCODE_A + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return sapp_keycode(SAPP_KEYCODE_0 + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return sapp_keycode(SAPP_KEYCODE_F1 + (k - SDLK_F1));
    switch (k) {
    case SDLK_SPACE: return SAPP_KEYCODE_SPACE;
    case SDLK_QUOTE: return SAPP_KEYCODE_APOSTROPHE;
    case SDLK_COMMA: return SAPP_KEYCODE_COMMA;
    case SDLK_MINUS: return SAPP_KEYCODE_MINUS;
    case SDLK_PERIOD: return SAPP_KEYCODE_PERIOD;
    case SDLK_SLASH: return SAPP_KEYCODE_SLASH;
    case SDLK_SEMICOLON: return SAPP_KEYCODE_SEMICOLON;
    case SDLK_EQUALS: return SAPP_KEYCODE_EQUAL;
    case SDLK_LEFTBRACKET: return SAPP_KEYCODE_LEFT_BRACKET;
    case SDLK_BACKSLASH: return SAPP_KEYCODE_BACKSLASH;
    case SDLK_RIGHTBRACKET: return SAPP_KEYCODE_RIGHT_BRACKET;
    case SDLK_BACKQUOTE: return SAPP_KEYCODE_GRAVE_ACCENT;
    case SDLK_ESCAPE: return SAPP_KEYCODE_ESCAPE;
    case SDLK_RETURN: return SAPP_KEYCODE_ENTER;
    case SDLK_TAB: return SAPP_KEYCODE_TAB;
    case SDLK_BACKSPACE: return SAPP_KEYCODE_BACKSPACE;
    case SDLK_INSERT: return SAPP_KEYCODE_INSERT;
    case SDLK_DELETE: return SAPP_KEYCODE_DELETE;
    case SDLK_RIGHT: return SAPP_KEYCODE_RIGHT;
    case SDLK_LEFT: return SAPP_KEYCODE_LEFT;
    case SDLK_DOWN: return SAPP_KEYCODE_DOWN;
    case SDLK_UP: return SAPP_KEYCODE_UP;
    case SDLK_PAGEUP: return SAPP_KEYCODE_PAGE_UP;
    case SDLK_PAGEDOWN: return SAPP_KEYCODE_PAGE_DOWN;
    case SDLK_HOME: return SAPP_KEYCODE_HOME;
    case SDLK_END: return SAPP_KEYCODE_END;
    case SDLK_CAPSLOCK: return SAPP_KEYCODE_CAPS_LOCK;
    case SDLK_LSHIFT: return SAPP_KEYCODE_LEFT_SHIFT;
    case SDLK_LCTRL: return SAPP_KEYCODE_LEFT_CONTROL;
    case SDLK_LALT: return SAPP_KEYCODE_LEFT_ALT;
    case SDLK_LGUI: return SAPP_KEYCODE_LEFT_SUPER;
    case SDLK_RSHIFT: return SAPP_KEYCODE_RIGHT_SHIFT;
    case SDLK_RCTRL: return SAPP_KEYCODE_RIGHT_CONTROL;
    case SDLK_RALT: return SAPP_KEYCODE_RIGHT_ALT;
    case SDLK_RGUI: return SAPP_KEYCODE_RIGHT_SUPER;
    case SDLK_MENU: return SAPP_KEYCODE_MENU;
    default: return SAPP_KEYCODE_INVALID;
    }
}

// Side buttons come out as INVALID; their press and release are delivered all the same.
sapp_mousebutton map_button(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT: return SAPP_MOUSEBUTTON_LEFT;
    case SDL_BUTTON_RIGHT: return SAPP_MOUSEBUTTON_RIGHT;
    case SDL_BUTTON_MIDDLE: return SAPP_MOUSEBUTTON_MIDDLE;
    default: return SAPP_MOUSEBUTTON_INVALID;
    }
}

// Framebuffer pixels per window unit: 1600 over 800 gives 2. It is 1 while no window width is
// known, which also avoids a division by zero.
float dpi_scale() { return app.win_width > 0 ? float(app.fb_width) / float(app.win_width) : 1.0f; }

void update_sizes() {
    // Headless sizes are fixed by open_headless, and there is no window to ask.
    if (app.headless) return;
    SDL_GetWindowSize(app.window, &app.win_width, &app.win_height);
    SDL_GL_GetDrawableSize(app.window, &app.fb_width, &app.fb_height);
    // A window can report an empty drawable; at least one pixel keeps the target's size above
    // zero.
    if (app.fb_width < 1) app.fb_width = 1;
    if (app.fb_height < 1) app.fb_height = 1;
}

void deliver_quit_request() {
    // Both flags are settled before the handler runs, so what it decides is not overwritten
    // afterwards. With no handler the quit stands, and the loop ends without drawing another
    // frame.
    app.quit_requested = false;
    sapp_event e = make_event(SAPP_EVENTTYPE_QUIT_REQUESTED);
    app.quit_ordered = true; // sapp_cancel_quit in the handler takes it back
    call_event(e);
}

// Decodes UTF-8 text into CHAR events; malformed bytes are skipped.
void deliver_text(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        uint32_t cp = 0;
        int extra = 0;
        // The lead byte gives the number of continuation bytes and the top bits of the code point.
        // For "é", bytes C3 A9: C3 leaves 3 with one byte to follow, and 3 shifted by 6 plus 0x29
        // makes 0xE9.
        if (*s < 0x80) cp = *s;
        else if ((*s & 0xE0) == 0xC0) cp = *s & 0x1F, extra = 1;
        else if ((*s & 0xF0) == 0xE0) cp = *s & 0x0F, extra = 2;
        else if ((*s & 0xF8) == 0xF0) cp = *s & 0x07, extra = 3;
        else {
            // A stray continuation byte, or a lead byte no valid sequence has: step over this one
            // byte and try the next.
            ++s;
            continue;
        }
        ++s;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++s) {
            // The closing zero fails this test too, so a sequence cut short never reads past the
            // end of the text. The byte that failed is not consumed; the outer loop looks at it
            // afresh as a possible start.
            if ((*s & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*s & 0x3F);
        }
        if (!ok) continue;
        sapp_event e = make_event(SAPP_EVENTTYPE_CHAR);
        e.char_code = cp;
        e.modifiers = current_modifiers();
        call_event(e);
    }
}

void pump_events() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        // Worked out for each event, since a resize earlier in the same queue changes it. Mouse
        // positions arrive in window units and are passed on in framebuffer pixels.
        float scale = dpi_scale();
        switch (ev.type) {
        // Only noted here and delivered once the queue is drained. Closing the last window makes
        // SDL send both a close and a quit, and the handler still sees one request.
        case SDL_QUIT: app.quit_requested = true; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            sapp_event e = make_event(ev.type == SDL_KEYDOWN ? SAPP_EVENTTYPE_KEY_DOWN : SAPP_EVENTTYPE_KEY_UP);
            e.key_code = map_key(ev.key.keysym.sym);
            e.key_repeat = ev.key.repeat != 0;
            e.modifiers = modifiers_of(SDL_Keymod(ev.key.keysym.mod));
            call_event(e);
            break;
        }
        case SDL_TEXTINPUT: deliver_text(ev.text.text); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            sapp_event e =
                make_event(ev.type == SDL_MOUSEBUTTONDOWN ? SAPP_EVENTTYPE_MOUSE_DOWN : SAPP_EVENTTYPE_MOUSE_UP);
            e.mouse_button = map_button(ev.button.button);
            e.mouse_x = float(ev.button.x) * scale;
            e.mouse_y = float(ev.button.y) * scale;
            e.modifiers = current_modifiers();
            call_event(e);
            break;
        }
        case SDL_MOUSEMOTION: {
            sapp_event e = make_event(SAPP_EVENTTYPE_MOUSE_MOVE);
            e.mouse_x = float(ev.motion.x) * scale;
            e.mouse_y = float(ev.motion.y) * scale;
            e.mouse_dx = float(ev.motion.xrel) * scale;
            e.mouse_dy = float(ev.motion.yrel) * scale;
            e.modifiers = current_modifiers();
            call_event(e);
            break;
        }
        case SDL_MOUSEWHEEL: {
            sapp_event e = make_event(SAPP_EVENTTYPE_MOUSE_SCROLL);
            // The precise values keep the fractions that smooth wheels and touchpads send. They
            // are scroll amounts, not positions, so the scale is not applied.
            e.scroll_x = ev.wheel.preciseX;
            e.scroll_y = ev.wheel.preciseY;
            e.modifiers = current_modifiers();
            call_event(e);
            break;
        }
        case SDL_WINDOWEVENT: {
            sapp_event_type type = SAPP_EVENTTYPE_INVALID;
            switch (ev.window.event) {
            // The sizes are updated first so that the event carries the new ones. The target
            // follows later in the same pass of the loop, before the frame callback.
            case SDL_WINDOWEVENT_SIZE_CHANGED: update_sizes(); type = SAPP_EVENTTYPE_RESIZED; break;
            case SDL_WINDOWEVENT_MINIMIZED: type = SAPP_EVENTTYPE_ICONIFIED; break;
            case SDL_WINDOWEVENT_RESTORED: type = SAPP_EVENTTYPE_RESTORED; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: type = SAPP_EVENTTYPE_FOCUSED; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: type = SAPP_EVENTTYPE_UNFOCUSED; break;
            case SDL_WINDOWEVENT_ENTER: type = SAPP_EVENTTYPE_MOUSE_ENTER; break;
            case SDL_WINDOWEVENT_LEAVE: type = SAPP_EVENTTYPE_MOUSE_LEAVE; break;
            case SDL_WINDOWEVENT_CLOSE: app.quit_requested = true; break;
            default: break;
            }
            if (type != SAPP_EVENTTYPE_INVALID) call_event(make_event(type));
            break;
        }
        case SDL_APP_WILLENTERBACKGROUND: call_event(make_event(SAPP_EVENTTYPE_SUSPENDED)); break;
        case SDL_APP_DIDENTERFOREGROUND: call_event(make_event(SAPP_EVENTTYPE_RESUMED)); break;
        // SDL leaves the file name to the receiver to free. No event is made from a drop.
        case SDL_DROPFILE: SDL_free(ev.drop.file); break;
        default: break;
        }
    }
}

// A variable that is set but empty counts as no display. With neither set, sapp_run goes headless
// without starting SDL video.
bool display_available() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// The library's own window icon, drawn here rather than shipped as an image:
// a dark rounded square with a light "v".
void set_default_icon(SDL_Window* window) {
    constexpr int kSize = 32;
    std::array<uint32_t, kSize * kSize> pixels{};
    // Projects the point onto the segment and clamps to its ends, which rounds the stroke's tips.
    // The two ends must differ, or the division is by zero.
    auto distance_to_segment = [](float px, float py, float ax, float ay, float bx, float by) {
        float dx = bx - ax, dy = by - ay;
        float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
    };
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // Rounded square: distance past the inner rectangle of corner centres.
            constexpr float kRadius = 6.0f, kLo = 1.0f + kRadius, kHi = float(kSize) - 1.0f - kRadius;
            // The corner centres lie at 7 and 25. In a middle row, pixel 0 has its centre at 0.5,
            // which is 6.5 away and so outside; pixel 1 is 5.5 away and inside. That leaves a
            // clear border one pixel wide.
            float ox = std::max({kLo - px, 0.0f, px - kHi}), oy = std::max({kLo - py, 0.0f, py - kHi});
            if (std::hypot(ox, oy) > kRadius) continue;
            // Two strokes meeting at (16, 24), each about four pixels wide, as pixels within 2 of
            // either line count. y grows downwards, so the meeting point is the foot of the "v".
            bool stroke = std::min(distance_to_segment(px, py, 9.0f, 9.0f, 16.0f, 24.0f),
                                   distance_to_segment(px, py, 23.0f, 9.0f, 16.0f, 24.0f)) < 2.0f;
            const uint8_t rgba[4] = {uint8_t(stroke ? 0x8C : 0x1E), uint8_t(stroke ? 0xC8 : 0x26),
                                     uint8_t(stroke ? 0xFF : 0x33), 0xFF};
            // Copied byte by byte because RGBA32 names the order in memory, whatever the machine's
            // byte order.
            std::memcpy(&pixels[size_t(y * kSize + x)], rgba, sizeof rgba);
        }
    }
    // The surface only points at the pixel array, which therefore has to outlive it; freeing the
    // surface leaves the array alone.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kSize, kSize, 32, kSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon); // SDL keeps its own copy
    SDL_FreeSurface(icon);
}

// Returns false on failure with all it opened closed again, so that sapp_run can turn to the
// headless context from a clean start.
bool open_window() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        report(VAREV_LOG_WARNING, "SDL video could not start; running headless");
        return false;
    }
    // SDL reads these when the window and context are created; set later they would have no effect
    // on either.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0); // the swapchain's depth lives in the offscreen target
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
    if (app.desc.high_dpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (app.desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    app.window = SDL_CreateWindow(app.desc.window_title ? app.desc.window_title : "varev", SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, app.desc.width, app.desc.height, flags);
    if (!app.window) {
        report(VAREV_LOG_WARNING, "the window could not be created; running headless");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (app.desc.icon.varev_default) set_default_icon(app.window);
    // Robust buffer access first (out-of-range fetches read zeros), plain if refused.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
    app.gl_context = SDL_GL_CreateContext(app.window);
    if (!app.gl_context) {
        // The flag would stick for the second attempt, so it has to be cleared first.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
        app.gl_context = SDL_GL_CreateContext(app.window);
    }
    // The version can be asked because SDL makes a new context current. 45 stands for 4.5, the
    // first core version with the named framebuffer blit that present() uses.
    if (!app.gl_context || epoxy_gl_version() < 45) {
        report(VAREV_LOG_WARNING, "no OpenGL 4.5 core context for the window; running headless");
        if (app.gl_context) SDL_GL_DeleteContext(app.gl_context);
        SDL_DestroyWindow(app.window);
        // Other functions test these pointers to learn whether there is a window, so they must not
        // outlast it into a headless run.
        app.window = nullptr;
        app.gl_context = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Applies to the current context, so it has to follow the context's creation.
    SDL_GL_SetSwapInterval(app.desc.swap_interval);
    update_sizes();
    return true;
}

// The headless flag and the sizes are set only once the context exists. Window and framebuffer
// sizes are the same, which makes the scale 1.
bool open_headless() {
    app.egl = varev_headless_context_create(&app.desc.logger);
    if (!app.egl) return false;
    app.headless = true;
    app.fb_width = app.win_width = app.desc.width;
    app.fb_height = app.win_height = app.desc.height;
    return true;
}

// The swapchain target's row 0 is the image's top; the window's is its
// bottom. Blitting with swapped y bounds turns the image right way up.
void present() {
    // The frame may have left these on: a scissor would cut the blit off, and sRGB writing could
    // change the colours. They are put back so the application finds its GL state as it left it.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLboolean srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    int w = app.target.width, h = app.target.height;
    // Framebuffer 0 is the window's. With a height of 480, source row 0 lands in row 479, the
    // window's top. Source and destination are the same size, so nothing is filtered.
    glBlitNamedFramebuffer(app.target.framebuffer, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    SDL_GL_SwapWindow(app.window);
}

// The target goes first because its GL objects need the context that made them. Also used when
// start-up stops halfway, hence the tests. Posted tasks are not dropped: the queue is not part of
// App.
void close_all() {
    varev_offscreen_target_destroy(&app.target);
    if (app.egl) varev_headless_context_destroy(app.egl);
    if (app.gl_context) SDL_GL_DeleteContext(app.gl_context);
    if (app.window) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_DestroyWindow(app.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    app = App{};
}

} // namespace

extern "C" {

// Does not return until the application quits. A call from inside one of its own callbacks is
// refused. The description is copied, but what its pointers lead to, such as user_data, is not and
// must last as long as the callbacks use it.
void sapp_run(const sapp_desc* desc) {
    if (app.valid) {
        report(VAREV_LOG_ERROR, "sapp_run: the application is already running");
        return;
    }
    app = App{};
    app.desc = desc ? *desc : sapp_desc{};
    if (app.desc.width <= 0) app.desc.width = 640;
    if (app.desc.height <= 0) app.desc.height = 480;
    // Zero counts as "not set", so it cannot be used to turn waiting off; negative values reach
    // SDL as they are.
    if (app.desc.swap_interval == 0) app.desc.swap_interval = 1;
    if (app.desc.sample_count > 1)
        report(VAREV_LOG_WARNING, "sapp_run: multisampled swapchains are not offered; using 1 sample");
    app.desc.sample_count = 1;

    // Each step is tried only if the one before it held, so asking for headless never touches the
    // display.
    bool windowed = !app.desc.headless && display_available() && open_window();
    if (!windowed && !open_headless()) {
        // Reported before the reset below, which would discard the application's logger.
        report(VAREV_LOG_ERROR, "sapp_run: neither a window nor a headless OpenGL 4.5 context is available");
        app = App{};
        return;
    }
    if (!varev_offscreen_target_resize(&app.target, app.fb_width, app.fb_height, SG_PIXELFORMAT_BGRA8,
                                       SG_PIXELFORMAT_DEPTH_STENCIL)) {
        report(VAREV_LOG_ERROR, "sapp_run: the swapchain framebuffer could not be made");
        close_all();
        return;
    }
    // Set before the init callback so that the callback can already get at the GL context and the
    // swapchain target.
    app.valid = true;
    call_init();

    auto last = Clock::now();
    const auto headless_interval = std::chrono::microseconds(16667);
    while (!app.quit_ordered) {
        auto frame_start = Clock::now();
        // Headless frames are a record, not a screen: each stands for one
        // step of the pacing interval however long it took to draw, so the
        // frames show the same motion on a loaded machine as on a quiet one.
        if (app.frame_count > 0) {
            // A windowed frame reports the time between the starts of the last two frames.
            app.frame_duration = app.headless ? std::chrono::duration<double>(headless_interval).count()
                                              : std::chrono::duration<double>(frame_start - last).count();
        }
        last = frame_start;
        if (!app.headless) pump_events();
        if (app.quit_requested) deliver_quit_request();
        // Reached by an agreed request and by sapp_quit from an event handler alike; neither draws
        // another frame. A sapp_quit from a task or the frame callback lets the current frame
        // finish.
        if (app.quit_ordered) break;
        // Run before the frame callback, so what the tasks change shows in this frame.
        sapp_run_tasks();
        // Takes up size changes between frames, never during one. A failure is reported and the
        // frame goes ahead.
        if (!varev_offscreen_target_resize(&app.target, app.fb_width, app.fb_height, SG_PIXELFORMAT_BGRA8,
                                           SG_PIXELFORMAT_DEPTH_STENCIL))
            report(VAREV_LOG_ERROR, "the swapchain framebuffer could not be resized");
        call_frame();
        ++app.frame_count;
        // Timed from the start of the frame, so drawing counts towards the interval: after 10 ms
        // of drawing it waits about 6.7 ms, and after 20 ms not at all.
        if (app.headless) std::this_thread::sleep_until(frame_start + headless_interval);
        else present();
    }
    // The context and target are still alive here, so the application can free its GL objects.
    call_cleanup();
    close_all();
}

bool sapp_isvalid(void) { return app.valid; }
bool sapp_headless(void) { return app.headless; }
// Width and height are in framebuffer pixels, the same units as mouse positions in events. Outside
// a run they are 0.
int sapp_width(void) { return app.fb_width; }
int sapp_height(void) { return app.fb_height; }
float sapp_widthf(void) { return float(app.fb_width); }
float sapp_heightf(void) { return float(app.fb_height); }
float sapp_dpi_scale(void) { return dpi_scale(); }
bool sapp_high_dpi(void) { return app.desc.high_dpi && dpi_scale() > 1.0f; }
uint64_t sapp_frame_count(void) { return app.frame_count; }
double sapp_frame_duration(void) { return app.frame_duration; }
// This and the depth format have to agree with the formats sapp_run passes when it sizes the
// target.
sg_pixel_format sapp_color_format(void) { return SG_PIXELFORMAT_BGRA8; }
sg_pixel_format sapp_depth_format(void) { return SG_PIXELFORMAT_DEPTH_STENCIL; }
int sapp_sample_count(void) { return 1; }
void* sapp_userdata(void) { return app.desc.user_data; }
// Shows the description with defaults filled in, such as a width of 640 for 0. The pointer stays
// good after the run, but its contents are reset.
const sapp_desc* sapp_query_desc(void) { return &app.desc; }

// Headless, the wish is only recorded, so sapp_mouse_locked still answers as the application
// expects.
void sapp_lock_mouse(bool lock) {
    if (!app.valid) return;
    if (app.window) SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE);
    app.mouse_locked = lock;
}

bool sapp_mouse_locked(void) { return app.mouse_locked; }

void sapp_show_mouse(bool show) {
    if (app.window) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void sapp_set_window_title(const char* title) {
    if (app.window && title) SDL_SetWindowTitle(app.window, title);
}

// Goes through the handler on the next pass of the loop, unlike sapp_quit, which asks nobody.
void sapp_request_quit(void) { app.quit_requested = true; }
void sapp_cancel_quit(void) {
    app.quit_requested = false;
    app.quit_ordered = false;
}
void sapp_quit(void) { app.quit_ordered = true; }

void sapp_post_task(void (*task)(void*), void* user_data) {
    if (!task) return;
    // Picks the std::function overload, which does the queueing. user_data is kept as a bare
    // pointer and must live until the task has run.
    sapp_post_task(std::function<void()>([task, user_data] { task(user_data); }));
}

// Takes the whole queue under the lock and runs it after letting go. A task may therefore post
// another without deadlock; the new one waits for the next call, so tasks that keep posting cannot
// hold up a frame. Returns how many ran.
int sapp_run_tasks(void) {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(task_mutex);
        batch.swap(tasks);
    }
    int n = 0;
    for (auto& t : batch) {
        t();
        ++n;
    }
    return n;
}

} // extern "C"

namespace varev::detail {

const varev_offscreen_target* app_swapchain_target() { return app.valid ? &app.target : nullptr; }

// The native handle of whichever context is in use, or null outside a run.
const void* app_gl_context() {
    if (!app.valid) return nullptr;
    return app.egl ? varev_headless_context_native(app.egl) : app.gl_context;
}

} // namespace varev::detail

// May be called from any thread, with or without a running application. An empty function is
// dropped here, since calling it later would throw.
void sapp_post_task(std::function<void()> task) {
    if (!task) return;
    std::lock_guard<std::mutex> lock(task_mutex);
    tasks.push_back(std::move(task));
}
