#pragma once

// Whether the next frame can show anything new, so that a viewport with
// nothing going on draws nothing.
//
// Asking for one frame: every change of the renderer state asks when its
// named state lock is released (the stream's snapshots, patches and previews,
// finished fetches, host entries), and the hosts ask for each event they
// hand over and for a new drawable size. Asking for the next frames: the
// frame itself, while it shows something that goes on without a change
// (the world ticking, an ease, a camera animation, content loading, a pick
// waiting for its readback, a spinner).
//
// Thread-safe; the flags are atomics, no lock is taken.

namespace tovel::runtime {

// Any thread: something may look different now.
void request_frame();

// The host's frame thread: true when the next frame may differ from the last.
[[nodiscard]] bool frame_due();

// The frame, before it reads the state: a request from now on asks again.
// A frame for a new drawable size counts as asked for (hosts draw one
// whatever else is due).
void begin_frame_demand(bool new_size = false);
// The frame, once drawn: `continues` asks for the next one as well.
void end_frame_demand(bool continues);

// True while frames follow each other at the screen rate: the last frame
// asked for the next, or the host draws frames nobody asked for (the
// player's every refresh). False while the viewport waits for a change to
// draw.
[[nodiscard]] bool frames_streaming();

// A host that sleeps while no frame is due arms a waker before it sleeps:
// the next request, from any thread, calls it once (and disarms it), so the
// asked-for frame is drawn at once rather than at the host's next tick.
// nullptr disarms. The waker must outlive its arming.
struct FrameWaker {
    void (*wake)(void* context);
    void* context;
};
void arm_frame_waker(const FrameWaker* waker);

} // namespace tovel::runtime
