#pragma once

// The in-process view's frames, drawn on a thread of their own, so that what
// a frame costs (the world's tick over every entity, the software driver
// compiling its shaders on the first frames of a scene, uploads) never holds
// up the host's GUI thread. The loop owns the EGL surfaceless context and the
// offscreen target; the context is current only on the loop's thread, and
// every renderer call the view makes (the adapter's pump, each frame, the
// shutdown) runs there.
//
// While running, a timer at the interval the view names pumps the adapter
// and, when the renderer says the frame may differ from the last one drawn
// (or the size changed), draws a frame, reads it into an image and hands it
// to `on_frame` on the loop's thread. An idle loop draws nothing; it is woken
// between ticks by the renderer's request for a frame or by wake(), so a
// change is drawn when it comes, at most at the tick rate.
//
// Every member function may be called from the host's GUI thread while the
// loop draws.

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThread;

namespace vorn::ipad {

class ViewportInProcessAdapter;

class ViewRenderLoop {
public:
    // Called on the loop's thread with each frame drawn (QImage::Format_RGB32,
    // the view's pixel size) and the time it was read, in steady seconds.
    using FrameSink = std::function<void(QImage frame, double drawn_at)>;

    // `adapter` outlives the loop; the loop is its only caller of pump and
    // note_frame_drawn.
    ViewRenderLoop(ViewportInProcessAdapter& adapter, FrameSink on_frame);
    // Stops drawing; the target and the context go on the loop's thread.
    ~ViewRenderLoop();
    ViewRenderLoop(const ViewRenderLoop&) = delete;
    ViewRenderLoop& operator=(const ViewRenderLoop&) = delete;

    // Ticks every `interval_ms` from now on (the view is on the screen).
    void run(int interval_ms);
    // No more ticks or wakes until run() (hidden or minimised): lines
    // submitted from now on wait.
    void pause();
    // The size the next frames are drawn at, in pixels.
    void set_pixel_size(QSize size);
    // A line was submitted: an idle loop steps without waiting for its tick.
    void wake();
    // Stops drawing for good and, when an open started the process-wide
    // renderer, shuts it down on the loop's thread with the context current
    // (left running, its stream threads would meet the process's static
    // destruction at exit). Returns once that is done.
    void shutdown_renderer();

    // How many frames the loop has drawn: an idle loop draws none.
    std::uint64_t frames_drawn() const { return frames_drawn_.load(std::memory_order_relaxed); }

private:
    // What the loop's thread alone touches (the context, the target, the
    // timer, the wake), made and destroyed on that thread.
    struct Drawing;

    // The body of the loop's thread: makes its Drawing, hands it over
    // through `ready` and runs its events until the loop is destroyed.
    void run_thread(std::function<void(Drawing*)> ready);
    // One tick: pumps the adapter and draws when a frame is due.
    void frame_step(Drawing& drawing);
    // A step between ticks: drawn only when a tick's interval has passed
    // since the last frame, so a wake never raises the frame rate.
    void wake_step(Drawing& drawing);
    QSize pixel_size();

    ViewportInProcessAdapter& adapter_;
    FrameSink on_frame_;
    std::atomic<std::uint64_t> frames_drawn_{0};

    std::mutex size_mutex_;
    QSize pixel_size_;

    // Whether the view is shown. Once pause() has returned no step takes a
    // line (the adapter is held), so a line submitted after it waits for
    // run(); pause() never waits for a step, however long its pump (a first
    // open starts the renderer).
    std::atomic<bool> running_{false};

    std::unique_ptr<QThread> thread_;
    // Set before the constructor returns and valid until the thread ends;
    // its members are touched only on that thread, save the wake's queue
    // and the idle flag, which are made for any thread.
    Drawing* drawing_ = nullptr;
};

}  // namespace vorn::ipad
