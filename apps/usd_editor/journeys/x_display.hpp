#pragma once

// The X server the journey runs on, as a person at its keyboard and mouse
// reaches it: every press, move and key is a real input event made through
// the XTest extension (the server delivers it exactly as it would a
// device's), and every picture is read back from the root window, so it
// holds what the screen shows, whichever process drew it.

#include <memory>
#include <string>
#include <string_view>

#include <QImage>
#include <QPoint>
#include <QRect>

struct _XDisplay;

namespace tovel::editor::journeys {

class SharedGrab;

enum class Button { left = 1, middle = 2, right = 3 };

// Held keys for a click, a drag or a key press.
struct Modifiers {
    bool control = false;
    bool shift = false;
    bool alt = false;
};

class XDisplay {
public:
    // The display DISPLAY names; throws std::runtime_error without one or
    // without the XTest extension.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    QRect screen() const;

    void moveTo(QPoint point);
    void press(Button button);
    void release(Button button);
    void click(QPoint point, Button button = Button::left, Modifiers held = {});
    // Press at `from`, move to `to` in `steps` even moves, and release
    // unless `keepPressed` (the caller releases with release()).
    void drag(QPoint from, QPoint to, Button button, int steps, Modifiers held = {}, bool keepPressed = false);
    // Wheel notches: positive away from the user (X button 4), negative toward (5).
    void wheel(QPoint point, int notches);

    // One key by its X keysym name ("Return", "Delete", "z"), with modifiers.
    void key(std::string_view keysymName, Modifiers held = {});
    // Types printable ASCII text key by key (Shift where the character needs it).
    void type(std::string_view text);

    // The screen's pixels inside `area` (clipped to the screen).
    QImage grab(QRect area) const;
    // Every request sent so far has reached the server.
    void sync() const;

private:
    void hold(const Modifiers& held, bool down);
    void keyByCode(unsigned keycode, bool down);

    _XDisplay* display_ = nullptr;
    // Pictures come through shared memory where the server allows it.
    mutable std::unique_ptr<SharedGrab> shared_;
};

}  // namespace tovel::editor::journeys
