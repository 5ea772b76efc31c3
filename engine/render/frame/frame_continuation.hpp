#pragma once

// Whether a frame shows something that goes on by itself, so that the next
// frame must follow at the screen rate without any change asking for it:
// the world ticking, a live edit easing, another client's drag easing, a
// camera animation, content still loading or waiting for its upload (the
// pulsing placeholders and the spinner), a pick waiting for its readback, a
// drop preview, the debug overlay's counters. State mutex held.

namespace tovel::runtime {

struct FrameView;
struct RuntimeAppState;

[[nodiscard]] bool frame_continues_locked(const RuntimeAppState& state, const FrameView& view, bool ticked);

} // namespace tovel::runtime
