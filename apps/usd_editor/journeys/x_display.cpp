/*
 * Sends mouse and keyboard input through XTest and reads pictures of the root window back, all on
 * one X connection. Clicks, drags and wheel turns are built from moveTo, press and release, and
 * typed text from key(), with hold() putting the modifiers down before and up after. Each of these
 * steps ends in a sync, so the server has taken one before the next is sent. grab() reads through
 * shared_ while that works and through XGetImage otherwise.
 */
#include "apps/usd_editor/journeys/x_display.hpp"

#include "apps/usd_editor/journeys/x_shared_grab.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <stdexcept>

namespace tovel::editor::journeys {
namespace {

// The key of a US keyboard that types `c`, by keysym name, and whether it
// takes Shift: a shifted character is sent as its key with Shift held, as
// a person types it.
struct KeyStroke {
    std::string name;
    bool shift = false;
};

// Gives 'a' as {"a"}, 'A' as {"a", true} and '_' as {"minus", true}. A character outside the cases
// below throws; a new one needs its unshifted key named here.
KeyStroke strokeFor(char c) {
    // The casts matter where char is signed: a negative value other than EOF is outside what the
    // <cctype> functions accept.
    if (std::isdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c))) {
        return {std::string(1, c)};
    }
    if (std::isupper(static_cast<unsigned char>(c))) {
        return {std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c)))), true};
    }
    switch (c) {
    case ' ': return {"space"};
    case '.': return {"period"};
    case ',': return {"comma"};
    case '-': return {"minus"};
    case '_': return {"minus", true};
    case '=': return {"equal"};
    case '+': return {"equal", true};
    case '/': return {"slash"};
    case ':': return {"semicolon", true};
    case '#': return {"3", true};
    case '(': return {"9", true};
    case ')': return {"0", true};
    default: throw std::invalid_argument(std::string("no key types ") + c);
    }
}

}  // namespace

XDisplay::XDisplay() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) throw std::runtime_error("no X display (DISPLAY is not set or not reachable)");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        // The destructor does not run for a constructor that throws, so the connection is closed
        // here.
        XCloseDisplay(display_);
        display_ = nullptr;
        throw std::runtime_error("the X server has no XTest extension");
    }
    // May be null, in which case grab() goes straight to XGetImage.
    shared_ = SharedGrab::open(display_);
}

XDisplay::~XDisplay() {
    shared_.reset();  // its segment is detached on this connection
    if (display_ != nullptr) XCloseDisplay(display_);
}

QRect XDisplay::screen() const {
    const int number = DefaultScreen(display_);
    return {0, 0, DisplayWidth(display_, number), DisplayHeight(display_, number)};
}

void XDisplay::sync() const { XSync(display_, False); }

void XDisplay::moveTo(QPoint point) {
    XTestFakeMotionEvent(display_, -1, point.x(), point.y(), CurrentTime);
    sync();
}

void XDisplay::press(Button button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    sync();
}

void XDisplay::release(Button button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    sync();
}

void XDisplay::click(QPoint point, Button button, Modifiers held) {
    moveTo(point);
    // Modifiers go down before the button and come up after it, so both the press and the release
    // reach the program with them held.
    hold(held, true);
    press(button);
    release(button);
    hold(held, false);
}

void XDisplay::drag(QPoint from, QPoint to, Button button, int steps, Modifiers held, bool keepPressed) {
    moveTo(from);
    hold(held, true);
    press(button);
    steps = std::max(steps, 1);
    for (int step = 1; step <= steps; ++step) {
        // Multiplying before dividing makes the last step land exactly on `to`: from x 0 to 10 in
        // 4 steps, the last is 10 * 4 / 4 = 10, while a rounded quarter of 3 taken four times
        // would end at 12.
        moveTo(from + (to - from) * step / steps);
    }
    if (!keepPressed) release(button);
    // The modifiers come up even with keepPressed, so a caller that goes on dragging does so
    // without them.
    hold(held, false);
}

void XDisplay::wheel(QPoint point, int notches) {
    moveTo(point);
    // X reports the wheel as buttons, one press and release per notch: -3 is button 5 three times.
    // With 0 the pointer moves and no button is pressed.
    const Button direction = static_cast<Button>(notches > 0 ? 4 : 5);
    for (int notch = 0; notch < std::abs(notches); ++notch) {
        press(direction);
        release(direction);
    }
}

// Does not sync; hold() and key() do so after sending their key events.
void XDisplay::keyByCode(unsigned keycode, bool down) {
    XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
}

void XDisplay::hold(const Modifiers& held, bool down) {
    const auto modifier = [this, down](KeySym symbol) { keyByCode(XKeysymToKeycode(display_, symbol), down); };
    if (held.control) modifier(XK_Control_L);
    if (held.shift) modifier(XK_Shift_L);
    if (held.alt) modifier(XK_Alt_L);
    sync();
}

void XDisplay::key(std::string_view keysymName, Modifiers held) {
    const KeySym symbol = XStringToKeysym(std::string(keysymName).c_str());
    if (symbol == NoSymbol) throw std::invalid_argument("no keysym named " + std::string(keysymName));
    // The keycode names the physical key, not the shifted character: "A" and "a" give the same
    // code, so a capital comes out only if `held` has shift.
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    if (code == 0) throw std::invalid_argument("no key for keysym " + std::string(keysymName));
    hold(held, true);
    keyByCode(code, true);
    keyByCode(code, false);
    sync();
    hold(held, false);
}

// "#c" goes out as Shift+3 and then C without Shift. Characters are looked up one at a time, so
// those before an unsupported one have already been typed when strokeFor throws.
void XDisplay::type(std::string_view text) {
    for (const char c : text) {
        const KeyStroke stroke = strokeFor(c);
        key(stroke.name, Modifiers{false, stroke.shift, false});
    }
}

QImage XDisplay::grab(QRect area) const {
    // The picture has the clipped size: 100 pixels asked for at x 1900 of a 1920 wide screen give
    // 20. An area wholly outside gives a null image.
    area = area.intersected(screen());
    if (area.isEmpty()) return {};
    const XImage* image = shared_ ? shared_->read(area) : nullptr;
    // A server that would not write into the segment is read over the socket from then on.
    if (image == nullptr) shared_.reset();
    XImage* fetched = nullptr;
    if (image == nullptr) {
        fetched = XGetImage(display_, DefaultRootWindow(display_), area.x(), area.y(),
                            static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()), AllPlanes,
                            ZPixmap);
        if (fetched == nullptr) return {};
        image = fetched;
    }
    QImage picture(area.width(), area.height(), QImage::Format_RGB32);
    // The 32-bit screen's unused byte is not alpha: it is set as each line
    // is copied, in the one pass over the picture.
    if (image->bits_per_pixel == 32) {
        for (int y = 0; y < area.height(); ++y) {
            // Lines are found by bytes_per_line, not by the width, since a line may be padded at
            // its end.
            const auto* from = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) *
                                                                                         image->bytes_per_line);
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < area.width(); ++x) line[x] = from[x] | 0xff000000u;
        }
    } else {
        for (int y = 0; y < area.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < area.width(); ++x) {
                const unsigned long pixel = XGetPixel(const_cast<XImage*>(image), x, y);
                // With eight bits each for red, green and blue from bit 16 down, 0xcc3333 gives
                // 204, 51 and 51.
                line[x] = qRgb(static_cast<int>((pixel & image->red_mask) >> 16),
                               static_cast<int>((pixel & image->green_mask) >> 8),
                               static_cast<int>(pixel & image->blue_mask));
            }
        }
    }
    // Only the image from XGetImage is freed here; the one from read() stays with shared_ for the
    // next grab.
    if (fetched != nullptr) XDestroyImage(fetched);
    return picture;
}

}  // namespace tovel::editor::journeys
