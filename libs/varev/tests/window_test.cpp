// Runs under `xvfb-run -a`: a real SDL window with an OpenGL 4.5 core
// context, frames presented to it, and input delivered through SDL.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "libs/varev/app.h"
#include "libs/varev/gl.h"
#include "libs/varev/glue.h"

// X11 last: its macros (None, Bool, Status) collide with names in gtest.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct WindowRun {
    bool headless = true;
    int frames = 0;
    std::array<uint8_t, 4> top{}, bottom{};
    bool read = false;
    std::vector<sapp_event> events;
    int resized_width = 0;
    bool saw_resize = false;
    unsigned long icon_width = 0, icon_height = 0; // first image of _NET_WM_ICON
};

WindowRun w;

void init() {
    w.headless = sapp_headless();
    sg_desc d{};
    d.environment = sglue_environment();
    sg_setup(&d);
    sgl_desc gd{};
    sgl_setup(&gd);
}

void frame() {
    int fw = sapp_width(), fh = sapp_height();
    if (w.frames == 3 && !w.read) {
        // Frame 2 has been presented: read the window's pixels back from the
        // X server itself, which is what a user would see.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            XSync(info.info.x11.display, False);
            // The window manager's icon property: width, height, then ARGB pixels.
            Atom icon_atom = XInternAtom(info.info.x11.display, "_NET_WM_ICON", False);
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(info.info.x11.display, info.info.x11.window, icon_atom, 0, 2, False,
                                   AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                data) {
                if (format == 32 && count == 2) {
                    const auto* words = reinterpret_cast<const unsigned long*>(data);
                    w.icon_width = words[0];
                    w.icon_height = words[1];
                }
                XFree(data);
            }
            XImage* img = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(fw), unsigned(fh),
                                    AllPlanes, ZPixmap);
            if (img) {
                auto rgb = [img](int x, int y) {
                    unsigned long p = XGetPixel(img, x, y);
                    return std::array<uint8_t, 4>{uint8_t((p & img->red_mask) >> 16), uint8_t((p & img->green_mask) >> 8),
                                                  uint8_t(p & img->blue_mask), 255};
                };
                w.top = rgb(fw / 2, 1);        // X rows run top-down
                w.bottom = rgb(fw / 2, fh - 2);
                w.read = true;
                XDestroyImage(img);
            }
        }
        // Input arrives through SDL's queue like a user's.
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_w;
        key.key.keysym.scancode = SDL_SCANCODE_W;
        key.key.keysym.mod = KMOD_LGUI | KMOD_LSHIFT; // held when the key went down
        SDL_PushEvent(&key);
        SDL_Event button{};
        button.type = SDL_MOUSEBUTTONDOWN;
        button.button.button = SDL_BUTTON_RIGHT;
        button.button.x = 10;
        button.button.y = 12;
        SDL_PushEvent(&button);
        SDL_SetWindowSize(window, 200, 100);
    }
    sg_pass pass{};
    pass.action.colors[0].load_action = SG_LOADACTION_CLEAR;
    pass.action.colors[0].clear_value = {1, 0, 0, 1};
    pass.swapchain = sglue_swapchain();
    sg_begin_pass(&pass);
    // Top half green in pixel space (y down).
    sgl_defaults();
    sgl_matrix_mode_projection();
    sgl_ortho(0, float(fw), float(fh), 0, -1, 1);
    sgl_begin_quads();
    sgl_c3f(0, 1, 0);
    sgl_v2f(0, 0);
    sgl_v2f(float(fw), 0);
    sgl_v2f(float(fw), float(fh) / 2);
    sgl_v2f(0, float(fh) / 2);
    sgl_end();
    sgl_draw();
    sg_end_pass();
    sg_commit();
    ++w.frames;
    if (w.saw_resize && sapp_width() == 200) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    if (w.frames > 600) sapp_quit(); // bounded even if the resize never arrives
}

void event(const sapp_event* e) {
    w.events.push_back(*e);
    if (e->type == SAPP_EVENTTYPE_RESIZED) {
        w.saw_resize = true;
        w.resized_width = e->framebuffer_width;
    }
}

void cleanup() {
    sgl_shutdown();
    sg_shutdown();
}

const sapp_event* find(sapp_event_type type) {
    for (const auto& e : w.events)
        if (e.type == type) return &e;
    return nullptr;
}

TEST(Window, OpensPresentsUprightAndDeliversInput) {
    ASSERT_NE(SDL_getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    sapp_desc d{};
    d.init_cb = init;
    d.frame_cb = frame;
    d.event_cb = event;
    d.cleanup_cb = cleanup;
    d.width = 160;
    d.height = 120;
    d.window_title = "varev window test";
    d.icon.varev_default = true;
    d.swap_interval = 1;
    sapp_run(&d);

    EXPECT_FALSE(w.headless);
    ASSERT_TRUE(w.read);
    EXPECT_EQ(w.top[0], 0);
    EXPECT_EQ(w.top[1], 255); // the image's top half is at the window's top
    EXPECT_EQ(w.bottom[0], 255);
    EXPECT_EQ(w.bottom[1], 0);
    EXPECT_GE(w.icon_width, 16u) << "the built-in icon is set on the window";
    EXPECT_EQ(w.icon_width, w.icon_height);

    const sapp_event* key = find(SAPP_EVENTTYPE_KEY_DOWN);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key_code, SAPP_KEYCODE_W);
    EXPECT_EQ(key->modifiers & 0xFFu, uint32_t(SAPP_MODIFIER_SUPER | SAPP_MODIFIER_SHIFT));
    const sapp_event* button = find(SAPP_EVENTTYPE_MOUSE_DOWN);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->mouse_button, SAPP_MOUSEBUTTON_RIGHT);
    EXPECT_FLOAT_EQ(button->mouse_x, 10.0f);
    EXPECT_FLOAT_EQ(button->mouse_y, 12.0f);
    EXPECT_TRUE(w.saw_resize);
    EXPECT_EQ(w.resized_width, 200);
    EXPECT_NE(find(SAPP_EVENTTYPE_QUIT_REQUESTED), nullptr);
}

} // namespace
