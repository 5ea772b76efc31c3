#pragma once

// Reads the root window's pixels through a memory segment the X server
// writes into, instead of over the socket: a 1300x800 viewport comes back in
// a fraction of the time, so a journey waiting for a change looks again
// sooner and sees it nearer to when it was drawn.

#include <QRect>
#include <QSize>

#include <memory>

struct _XDisplay;
struct _XImage;

namespace tovel::editor::journeys {

class SharedGrab {
public:
    // None when the server cannot share memory with this process.
    static std::unique_ptr<SharedGrab> open(_XDisplay* display);
    ~SharedGrab();
    SharedGrab(const SharedGrab&) = delete;
    SharedGrab& operator=(const SharedGrab&) = delete;

    // The pixels inside `area` (on the screen), valid until the next read;
    // null when the server did not write them.
    const _XImage* read(QRect area);

private:
    explicit SharedGrab(_XDisplay* display);
    bool make(QSize size);
    void release();

    _XDisplay* display_;
    struct Segment;
    std::unique_ptr<Segment> segment_;
};

}  // namespace tovel::editor::journeys
