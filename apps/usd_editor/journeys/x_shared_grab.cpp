/*
 * Copies parts of the root window into a System V shared memory segment that the X server writes
 * directly. One segment is kept and reused while the size asked for stays the same; read() has
 * make() replace it when the size changes. A null from open() or read() tells the caller to fetch
 * its picture another way. The image read() returns belongs to the segment, and the next read
 * overwrites or frees it.
 */
#include "apps/usd_editor/journeys/x_shared_grab.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace tovel::editor::journeys {
namespace {

// An attach the server refuses (a server on another machine) is reported as
// an X error, after the call returned: it is caught while the attach is
// synced, and only then.
bool attachRefused = false;
// Replaces Xlib's default handler, which would end the process on this error.
int noteRefusal(Display*, XErrorEvent*) {
    attachRefused = true;
    return 0;
}

}  // namespace

struct SharedGrab::Segment {
    XImage* image = nullptr;
    XShmSegmentInfo info{0, -1, nullptr, False};
    bool attached = false;
    QSize size;
};

std::unique_ptr<SharedGrab> SharedGrab::open(_XDisplay* display) {
    if (display == nullptr || !XShmQueryExtension(display)) return nullptr;
    return std::unique_ptr<SharedGrab>(new SharedGrab(display));
}

SharedGrab::SharedGrab(_XDisplay* display) : display_(display) {}

SharedGrab::~SharedGrab() { release(); }

bool SharedGrab::make(QSize size) {
    release();
    auto segment = std::make_unique<Segment>();
    const int screen = DefaultScreen(display_);
    segment->image = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                     static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, nullptr,
                                     &segment->info, static_cast<unsigned>(size.width()),
                                     static_cast<unsigned>(size.height()));
    if (segment->image == nullptr) return false;
    // Stored before the steps that can fail, so that release() finds whatever a failed one leaves
    // behind.
    segment_ = std::move(segment);
    Segment& made = *segment_;
    made.size = size;
    made.info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(made.image->bytes_per_line) * made.image->height,
                             IPC_CREAT | 0600);
    if (made.info.shmid < 0) return false;
    made.info.shmaddr = made.image->data = static_cast<char*>(shmat(made.info.shmid, nullptr, 0));
    // shmat reports failure as -1, not null. It is turned into null so that release() does not
    // detach an address that was never attached.
    if (made.info.shmaddr == reinterpret_cast<char*>(-1)) {
        made.info.shmaddr = made.image->data = nullptr;
        shmctl(made.info.shmid, IPC_RMID, nullptr);
        return false;
    }
    made.info.readOnly = False;
    // Errors of earlier requests arrive here, under the previous handler, and are not taken for a
    // refused attach.
    XSync(display_, False);
    attachRefused = false;
    const auto previous = XSetErrorHandler(noteRefusal);
    const bool attached = XShmAttach(display_, &made.info) != 0;
    XSync(display_, False);
    XSetErrorHandler(previous);
    made.attached = attached && !attachRefused;
    // Marked for removal at once: it goes when both sides have let go, even
    // if this process dies without detaching.
    shmctl(made.info.shmid, IPC_RMID, nullptr);
    return made.attached;
}

void SharedGrab::release() {
    if (!segment_) return;
    Segment& segment = *segment_;
    if (segment.attached) {
        XShmDetach(display_, &segment.info);
        // The server has let go of the segment before this side unmaps it and frees the info it
        // was attached with.
        XSync(display_, False);
    }
    if (segment.info.shmaddr != nullptr) shmdt(segment.info.shmaddr);
    if (segment.image != nullptr) {
        segment.image->data = nullptr;  // the segment's, not the image's to free
        XDestroyImage(segment.image);
    }
    segment_.reset();
}

const _XImage* SharedGrab::read(QRect area) {
    if (area.isEmpty()) return nullptr;
    // An area of the same size elsewhere on the screen reuses the segment, as only the offsets
    // passed below differ.
    if ((!segment_ || segment_->size != area.size()) && !make(area.size())) {
        release();
        return nullptr;
    }
    // The size copied is the image's own, so it has to equal the area's. The area must lie within
    // the screen, or the server refuses it.
    if (!XShmGetImage(display_, DefaultRootWindow(display_), segment_->image, area.x(), area.y(), AllPlanes)) {
        return nullptr;
    }
    return segment_->image;
}

}  // namespace tovel::editor::journeys
