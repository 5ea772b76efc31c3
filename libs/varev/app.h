// varev app: the window, the event loop and the frame callback.
//
// A program links `varev_entry` and defines varev_main(); the entry calls it
// with the process arguments before any window exists and runs the
// application it describes. Hosts that want their own main() call sapp_run().
//
// With a display, sapp_run opens an SDL window with an OpenGL 4.5 core
// context. Without one (desc.headless, or neither DISPLAY nor WAYLAND_DISPLAY
// set, or the window cannot be made) the same loop runs on an EGL surfaceless
// context at about 60 frames per second. Either way the frame callback draws
// into the swapchain that glue.h describes (an offscreen framebuffer, top row
// first; with a window it is shown after each frame).
//
// Every sapp_* call belongs to the main thread, except sapp_post_task, which
// any thread may call.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "libs/varev/gfx.h"
#include "libs/varev/log.h"

#ifdef __cplusplus
#include <functional>
extern "C" {
#endif

typedef enum sapp_event_type {
    SAPP_EVENTTYPE_INVALID = 0,
    SAPP_EVENTTYPE_KEY_DOWN,
    SAPP_EVENTTYPE_KEY_UP,
    SAPP_EVENTTYPE_CHAR,
    SAPP_EVENTTYPE_MOUSE_DOWN,
    SAPP_EVENTTYPE_MOUSE_UP,
    SAPP_EVENTTYPE_MOUSE_SCROLL,
    SAPP_EVENTTYPE_MOUSE_MOVE,
    SAPP_EVENTTYPE_MOUSE_ENTER,
    SAPP_EVENTTYPE_MOUSE_LEAVE,
    SAPP_EVENTTYPE_TOUCHES_BEGAN,
    SAPP_EVENTTYPE_TOUCHES_MOVED,
    SAPP_EVENTTYPE_TOUCHES_ENDED,
    SAPP_EVENTTYPE_TOUCHES_CANCELLED,
    SAPP_EVENTTYPE_RESIZED,
    SAPP_EVENTTYPE_ICONIFIED,
    SAPP_EVENTTYPE_RESTORED,
    SAPP_EVENTTYPE_FOCUSED,
    SAPP_EVENTTYPE_UNFOCUSED,
    SAPP_EVENTTYPE_SUSPENDED,
    SAPP_EVENTTYPE_RESUMED,
    SAPP_EVENTTYPE_QUIT_REQUESTED,
    SAPP_EVENTTYPE_CLIPBOARD_PASTED,
    SAPP_EVENTTYPE_FILES_DROPPED,
    _SAPP_EVENTTYPE_NUM,
    _SAPP_EVENT_TYPE_FORCE_U32 = 0x7FFFFFFF,
} sapp_event_type;

// Printable keys use their US-layout ASCII code; the rest start at 256.
typedef enum sapp_keycode {
    SAPP_KEYCODE_INVALID = 0,
    SAPP_KEYCODE_SPACE = 32,
    SAPP_KEYCODE_APOSTROPHE = 39,
    SAPP_KEYCODE_COMMA = 44,
    SAPP_KEYCODE_MINUS = 45,
    SAPP_KEYCODE_PERIOD = 46,
    SAPP_KEYCODE_SLASH = 47,
    SAPP_KEYCODE_0 = 48, SAPP_KEYCODE_1, SAPP_KEYCODE_2, SAPP_KEYCODE_3, SAPP_KEYCODE_4,
    SAPP_KEYCODE_5, SAPP_KEYCODE_6, SAPP_KEYCODE_7, SAPP_KEYCODE_8, SAPP_KEYCODE_9,
    SAPP_KEYCODE_SEMICOLON = 59,
    SAPP_KEYCODE_EQUAL = 61,
    SAPP_KEYCODE_A = 65, SAPP_KEYCODE_B, SAPP_KEYCODE_C, SAPP_KEYCODE_D, SAPP_KEYCODE_E, SAPP_KEYCODE_F,
    SAPP_KEYCODE_G, SAPP_KEYCODE_H, SAPP_KEYCODE_I, SAPP_KEYCODE_J, SAPP_KEYCODE_K, SAPP_KEYCODE_L,
    SAPP_KEYCODE_M, SAPP_KEYCODE_N, SAPP_KEYCODE_O, SAPP_KEYCODE_P, SAPP_KEYCODE_Q, SAPP_KEYCODE_R,
    SAPP_KEYCODE_S, SAPP_KEYCODE_T, SAPP_KEYCODE_U, SAPP_KEYCODE_V, SAPP_KEYCODE_W, SAPP_KEYCODE_X,
    SAPP_KEYCODE_Y, SAPP_KEYCODE_Z,
    SAPP_KEYCODE_LEFT_BRACKET = 91,
    SAPP_KEYCODE_BACKSLASH = 92,
    SAPP_KEYCODE_RIGHT_BRACKET = 93,
    SAPP_KEYCODE_GRAVE_ACCENT = 96,
    SAPP_KEYCODE_ESCAPE = 256,
    SAPP_KEYCODE_ENTER,
    SAPP_KEYCODE_TAB,
    SAPP_KEYCODE_BACKSPACE,
    SAPP_KEYCODE_INSERT,
    SAPP_KEYCODE_DELETE,
    SAPP_KEYCODE_RIGHT,
    SAPP_KEYCODE_LEFT,
    SAPP_KEYCODE_DOWN,
    SAPP_KEYCODE_UP,
    SAPP_KEYCODE_PAGE_UP,
    SAPP_KEYCODE_PAGE_DOWN,
    SAPP_KEYCODE_HOME,
    SAPP_KEYCODE_END,
    SAPP_KEYCODE_CAPS_LOCK,
    SAPP_KEYCODE_F1, SAPP_KEYCODE_F2, SAPP_KEYCODE_F3, SAPP_KEYCODE_F4, SAPP_KEYCODE_F5, SAPP_KEYCODE_F6,
    SAPP_KEYCODE_F7, SAPP_KEYCODE_F8, SAPP_KEYCODE_F9, SAPP_KEYCODE_F10, SAPP_KEYCODE_F11, SAPP_KEYCODE_F12,
    SAPP_KEYCODE_LEFT_SHIFT,
    SAPP_KEYCODE_LEFT_CONTROL,
    SAPP_KEYCODE_LEFT_ALT,
    SAPP_KEYCODE_LEFT_SUPER,
    SAPP_KEYCODE_RIGHT_SHIFT,
    SAPP_KEYCODE_RIGHT_CONTROL,
    SAPP_KEYCODE_RIGHT_ALT,
    SAPP_KEYCODE_RIGHT_SUPER,
    SAPP_KEYCODE_MENU,
    _SAPP_KEYCODE_FORCE_U32 = 0x7FFFFFFF,
} sapp_keycode;

typedef enum sapp_mousebutton {
    SAPP_MOUSEBUTTON_LEFT = 0,
    SAPP_MOUSEBUTTON_RIGHT = 1,
    SAPP_MOUSEBUTTON_MIDDLE = 2,
    SAPP_MOUSEBUTTON_INVALID = 0x100,
    _SAPP_MOUSEBUTTON_FORCE_U32 = 0x7FFFFFFF,
} sapp_mousebutton;

// Modifier bits of sapp_event.modifiers. SUPER is the "command" modifier.
enum {
    SAPP_MODIFIER_SHIFT = 0x1,
    SAPP_MODIFIER_CTRL = 0x2,
    SAPP_MODIFIER_ALT = 0x4,
    SAPP_MODIFIER_SUPER = 0x8,
    SAPP_MODIFIER_LMB = 0x100,
    SAPP_MODIFIER_RMB = 0x200,
    SAPP_MODIFIER_MMB = 0x400,
};

// Mouse positions and deltas are in framebuffer pixels, origin top-left.
typedef struct sapp_event {
    uint64_t frame_count;
    sapp_event_type type;
    sapp_keycode key_code;
    uint32_t char_code; // Unicode code point of CHAR events
    bool key_repeat;
    uint32_t modifiers;
    sapp_mousebutton mouse_button;
    float mouse_x, mouse_y;
    float mouse_dx, mouse_dy;
    float scroll_x, scroll_y;
    int window_width, window_height;
    int framebuffer_width, framebuffer_height;
} sapp_event;

typedef struct sapp_icon_desc {
    bool varev_default; // the library's built-in icon
} sapp_icon_desc;

typedef struct sapp_desc {
    void (*init_cb)(void);
    void (*frame_cb)(void);
    void (*cleanup_cb)(void);
    void (*event_cb)(const sapp_event*);
    void* user_data;
    void (*init_userdata_cb)(void*);
    void (*frame_userdata_cb)(void*);
    void (*cleanup_userdata_cb)(void*);
    void (*event_userdata_cb)(const sapp_event*, void*);
    int width;         // window width in window units (headless: pixels); 0: 640
    int height;        // 0: 480
    int sample_count;  // 0 or 1 (the swapchain is single-sampled)
    int swap_interval; // 0: 1 (wait for the display's refresh)
    bool high_dpi;     // framebuffer at the display's pixel density
    bool fullscreen;
    bool headless;     // never open a window
    const char* window_title; // null: "varev"
    sapp_icon_desc icon;
    varev_logger logger;
} sapp_desc;

// Runs the application until it quits: init, then frames and events, then cleanup.
void sapp_run(const sapp_desc* desc);

bool sapp_isvalid(void);   // true between window creation and the end of cleanup
bool sapp_headless(void);  // the loop runs without a window
int sapp_width(void);      // framebuffer width in pixels
int sapp_height(void);
float sapp_widthf(void);
float sapp_heightf(void);
float sapp_dpi_scale(void); // framebuffer pixels per window unit
bool sapp_high_dpi(void);
uint64_t sapp_frame_count(void);
double sapp_frame_duration(void); // seconds between the last two frame starts (1/60 on the first frame; headless, always 1/60)
sg_pixel_format sapp_color_format(void);
sg_pixel_format sapp_depth_format(void);
int sapp_sample_count(void);
void* sapp_userdata(void);
const sapp_desc* sapp_query_desc(void);

void sapp_lock_mouse(bool lock); // relative mouse mode: the pointer is hidden and held
bool sapp_mouse_locked(void);
void sapp_show_mouse(bool show);
void sapp_set_window_title(const char* title);

// Quitting: a request delivers SAPP_EVENTTYPE_QUIT_REQUESTED; unless the event
// handler calls sapp_cancel_quit, the loop ends after the current frame and
// cleanup runs. Closing the window is a request. sapp_quit ends without asking.
void sapp_request_quit(void);
void sapp_cancel_quit(void);
void sapp_quit(void);

// Main-thread task queue. Any thread may post; tasks run on the main thread
// in posting order, before the next frame. A task posted while the queue is
// being drained runs in the next drain.
void sapp_post_task(void (*task)(void* user_data), void* user_data);
// Runs the queued tasks now (main thread). sapp_run calls it every frame;
// hosts with their own loop call it themselves. Returns the number run.
int sapp_run_tasks(void);

// Defined by the program when it links varev_entry.
sapp_desc varev_main(int argc, char* argv[]);

#ifdef __cplusplus
}

// C++ form of sapp_post_task.
void sapp_post_task(std::function<void()> task);
#endif
