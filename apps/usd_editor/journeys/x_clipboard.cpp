/*
 * Owns the CLIPBOARD selection from a thread of its own. The constructor opens a connection, a
 * window and a wake pipe, and serve() then sleeps in poll on the connection and the pipe together.
 * setText stores the text under lock_, writes one byte to the pipe and waits until granted_
 * reaches its ticket, while requests from other programs are answered from text_ in the same loop.
 * Once the thread runs, display_ is used by it alone until the destructor has joined it.
 */
#include "apps/usd_editor/journeys/x_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace tovel::editor::journeys {
namespace {

// What the owner's thread is asked to do through its wake pipe.
constexpr char kOwn = 'o';
constexpr char kQuit = 'q';

}  // namespace

XClipboard::XClipboard() {
    // A connection of its own: Xlib connections are not shared between
    // threads here (XInitThreads is not called), and this one lives on the
    // owner's thread only once it starts.
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) throw std::runtime_error("no X display for the clipboard");
    // Selection ownership is held by a window. This one is never mapped, so it does not show in
    // any picture of the screen.
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        XCloseDisplay(display_);
        throw std::runtime_error("no pipe for the clipboard's owner");
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    // Started last, since serve() uses the connection, the window and the pipe at once.
    thread_ = std::thread([this] { serve(); });
}

XClipboard::~XClipboard() {
    // The byte wakes serve() from a poll that has no timeout. The join must come before the
    // window, connection and pipe are closed, as the thread uses them until it returns.
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &kQuit, 1);
    thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void XClipboard::setText(const std::string& text) {
    std::unique_lock hold(lock_);
    text_ = text;
    // The third call gets ticket 3 and returns once granted_ is 3 or more. The wait lets go of
    // lock_, which serve() needs to raise granted_.
    const unsigned long ticket = ++asked_;
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &kOwn, 1);
    owned_.wait(hold, [&] { return granted_ >= ticket; });
}

void XClipboard::serve() {
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display_, "TARGETS", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom plainUtf8 = XInternAtom(display_, "text/plain;charset=utf-8", False);
    const Atom plain = XInternAtom(display_, "text/plain", False);
    const Atom textAtom = XInternAtom(display_, "TEXT", False);
    const Atom offered[] = {targets, utf8, plainUtf8, plain, textAtom, XA_STRING};
    XFlush(display_);
    for (;;) {
        // Emptied before each poll: an event Xlib has already read into its queue no longer makes
        // the socket readable, so poll would sleep on it.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != SelectionRequest) continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = request.display;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            // An old client names no property: the target is the property then.
            const Atom property = request.property != None ? request.property : request.target;
            reply.property = property;
            if (request.target == targets) {
                XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), std::size(offered));
            } else if (request.target == utf8 || request.target == plainUtf8 || request.target == plain ||
                       request.target == textAtom || request.target == XA_STRING) {
                std::string text;
                {
                    const std::lock_guard hold(lock_);
                    text = text_;
                }
                // TEXT leaves the encoding to the owner, so its answer is typed UTF8_STRING; the
                // other targets are answered under their own type.
                XChangeProperty(display_, request.requestor, property, request.target == textAtom ? utf8 : request.target,
                                8, PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
            } else {
                // A property of None tells the asker that this target is refused.
                reply.property = None;
            }
            XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(display_);
        }
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) {
            char command = 0;
            // One byte is read each time round. Two quick setText calls leave a second byte, which
            // makes the next poll return at once, so granted_ rises once per call.
            if (::read(wakeRead_, &command, 1) != 1 || command == kQuit) return;
            XSetSelectionOwner(display_, clipboard, window_, CurrentTime);
            // A round trip: once it returns, every client asking the server
            // who owns the clipboard is told this window.
            XGetSelectionOwner(display_, clipboard);
            {
                const std::lock_guard hold(lock_);
                ++granted_;
            }
            owned_.notify_all();
        }
    }
}

}  // namespace tovel::editor::journeys
