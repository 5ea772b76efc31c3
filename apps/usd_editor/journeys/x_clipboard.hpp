#pragma once

// The X CLIPBOARD holding a text, as after a person copied it in another
// program: this process owns the selection on a connection and a thread of
// its own and hands the text to whoever asks (Qt asks for TARGETS first,
// then UTF8_STRING or text/plain), until another program takes it or the
// owner goes.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct _XDisplay;

namespace tovel::editor::journeys {

class XClipboard {
public:
    // Owns the clipboard of the display DISPLAY names; throws
    // std::runtime_error when it cannot.
    XClipboard();
    ~XClipboard();
    XClipboard(const XClipboard&) = delete;
    XClipboard& operator=(const XClipboard&) = delete;

    // From now on the clipboard holds `text` (owned again if another
    // program had taken it); returns once the server names this owner.
    void setText(const std::string& text);

private:
    void serve();

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::mutex lock_;
    std::string text_;  // under lock_
    std::condition_variable owned_;
    unsigned long asked_ = 0;    // under lock_: setText calls so far
    unsigned long granted_ = 0;  // under lock_: of those, the ones the owner has taken
    std::thread thread_;
};

}  // namespace tovel::editor::journeys
