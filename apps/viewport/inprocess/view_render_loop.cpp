#include "apps/viewport/inprocess/view_render_loop.hpp"

#include "apps/player/host_binding/renderer_host_binding.hpp"
#include "apps/viewport/inprocess/view_frame_wake.hpp"
#include "apps/viewport/inprocess/viewport_inprocess_adapter.hpp"
#include "engine/render/varev_renderer.hpp"
#include "libs/varev/context.h"

#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <future>
#include <iostream>

namespace vorn::ipad {

namespace {

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

struct ViewRenderLoop::Drawing {
    explicit Drawing(ViewRenderLoop& loop) : wake(&receiver, [&loop, this] { loop.wake_step(*this); }) {}

    // Calls posted to the loop's thread run as its events; so do the wake's.
    QObject receiver;
    QEventLoop events;
    QTimer timer;
    // After the receiver: it is gone before the receiver is.
    ViewFrameWake wake;
    varev_headless_context* context = nullptr;
    varev_offscreen_target target{};
    // Empty until the first frame: a frame of a new size is always drawn.
    QSize drawn_size;
    double last_frame_seconds = 0.0;
    // The last tick found nothing to draw: the wake is armed. Read by
    // wake() on the host's thread.
    std::atomic<bool> idle{false};
    // The renderer was shut down: nothing is drawn again.
    bool stopped = false;
    bool logged_first_draw = false;
};

ViewRenderLoop::ViewRenderLoop(ViewportInProcessAdapter& adapter, FrameSink on_frame)
    : adapter_(adapter), on_frame_(std::move(on_frame)) {
    // Shared with the thread, which may still be inside set_value when get
    // returns here.
    auto made = std::make_shared<std::promise<Drawing*>>();
    std::future<Drawing*> ready = made->get_future();
    thread_.reset(QThread::create([this, made] {
        run_thread([made](Drawing* drawing) { made->set_value(drawing); });
    }));
    thread_->setObjectName(QStringLiteral("Vorn viewport"));
    thread_->start();
    drawing_ = ready.get();
}

ViewRenderLoop::~ViewRenderLoop() {
    QMetaObject::invokeMethod(
        &drawing_->receiver, [drawing = drawing_] { drawing->events.quit(); }, Qt::QueuedConnection);
    thread_->wait();
}

void ViewRenderLoop::run_thread(std::function<void(Drawing*)> ready) {
    Drawing drawing(*this);
    drawing.context = varev_headless_context_create(nullptr);
    // Without a device the loop never draws.
    if (drawing.context == nullptr) std::cerr << "Vorn viewport: OpenGL device creation failed\n" << std::flush;
    QObject::connect(&drawing.timer, &QTimer::timeout, &drawing.receiver, [this, &drawing] { frame_step(drawing); });
    ready(&drawing);
    drawing.events.exec();
    drawing.timer.stop();
    drawing.wake.disarm();
    // The renderer keeps running (it is process-wide); the target is ours.
    if (drawing.context != nullptr && varev_headless_context_make_current(drawing.context)) {
        varev_offscreen_target_destroy(&drawing.target);
    }
}

void ViewRenderLoop::run(int interval_ms) {
    adapter_.hold(false);
    running_ = true;
    QMetaObject::invokeMethod(
        &drawing_->receiver,
        [drawing = drawing_, interval_ms] {
            if (!drawing->stopped) drawing->timer.start(std::max(1, interval_ms));
        },
        Qt::QueuedConnection);
}

void ViewRenderLoop::pause() {
    running_ = false;
    adapter_.hold(true);
    QMetaObject::invokeMethod(
        &drawing_->receiver,
        [drawing = drawing_] {
            drawing->timer.stop();
            drawing->wake.disarm();
            drawing->idle = false;
        },
        Qt::QueuedConnection);
}

void ViewRenderLoop::set_pixel_size(QSize size) {
    const std::lock_guard<std::mutex> lock(size_mutex_);
    pixel_size_ = size;
}

QSize ViewRenderLoop::pixel_size() {
    const std::lock_guard<std::mutex> lock(size_mutex_);
    return pixel_size_;
}

void ViewRenderLoop::wake() {
    if (drawing_->idle.load()) drawing_->wake.queue();
}

void ViewRenderLoop::shutdown_renderer() {
    pause();
    QMetaObject::invokeMethod(
        &drawing_->receiver,
        [this, drawing = drawing_] {
            drawing->stopped = true;
            if (adapter_.renderer_started() && drawing->context != nullptr &&
                varev_headless_context_make_current(drawing->context)) {
                tovel::runtime::varev_renderer_shutdown();
            }
        },
        Qt::BlockingQueuedConnection);
}

void ViewRenderLoop::wake_step(Drawing& drawing) {
    // A tick's interval, less a little for the timer's own coarseness.
    const double interval = 0.9 * static_cast<double>(std::max(drawing.timer.interval(), 1)) / 1000.0;
    if (!drawing.idle || (drawing.last_frame_seconds > 0.0 && now_seconds() - drawing.last_frame_seconds < interval)) {
        return;
    }
    const std::uint64_t drawn = frames_drawn();
    frame_step(drawing);
    // The ticks start again from this frame, so the next is a whole
    // interval away.
    if (frames_drawn() != drawn && drawing.timer.isActive()) drawing.timer.start();
}

void ViewRenderLoop::frame_step(Drawing& drawing) {
    if (drawing.stopped || drawing.context == nullptr) return;
    if (!varev_headless_context_make_current(drawing.context)) return;
    const QSize size = pixel_size();
    if (!running_) return;
    sg_environment environment{};
    environment.gl.context = varev_headless_context_native(drawing.context);
    if (!adapter_.pump(environment, size.width(), size.height())) return;
    if (size.width() < 1 || size.height() < 1) return;
    // The timer keeps ticking at the screen rate; a tick draws only when the
    // frame can differ from the one drawn last. Until the next tick a
    // request for a frame wakes the loop; one made before the arming is
    // seen by the second look.
    if (drawing.drawn_size == size && !tovel::runtime::varev_renderer_frame_due()) {
        drawing.wake.arm();
        drawing.idle = true;
        if (!tovel::runtime::varev_renderer_frame_due()) return;
    }
    drawing.wake.disarm();
    drawing.idle = false;
    if (!varev_offscreen_target_resize(&drawing.target, size.width(), size.height(), SG_PIXELFORMAT_BGRA8,
                                       SG_PIXELFORMAT_DEPTH_STENCIL)) {
        return;
    }
    const double now = now_seconds();
    const float dt = drawing.last_frame_seconds > 0.0
                         ? static_cast<float>(std::clamp(now - drawing.last_frame_seconds, 1.0 / 240.0, 1.0 / 15.0))
                         : 1.0f / 60.0f;
    drawing.last_frame_seconds = now;
    sg_pass pass{};
    pass.swapchain = varev_offscreen_target_swapchain(&drawing.target);
    tovel::runtime::poll_game_controller_into_renderer();
    tovel::runtime::varev_renderer_draw_to_pass(pass, size.width(), size.height(), dt);
    const double drawn_at = now_seconds();
    adapter_.note_frame_drawn();
    frames_drawn_.fetch_add(1, std::memory_order_relaxed);

    // BGRA bytes, top row first: on a little-endian machine exactly the
    // layout of Format_RGB32. The frames are opaque (the clear colour and
    // the composite have full alpha), and RGB32 paints as it stands, where
    // ARGB32 would be converted to premultiplied alpha, the whole image, at
    // every paint on the host's thread. A new image each frame: the last
    // one may still be on its way to the host, or shown there.
    QImage frame(size, QImage::Format_RGB32);
    sg_readback_desc read{};
    read.swapchain = &pass.swapchain;
    read.width = size.width();
    read.height = size.height();
    if (frame.bytesPerLine() == size.width() * 4) {
        sg_read_pixels(&read, frame.bits(), static_cast<std::size_t>(frame.sizeInBytes()));
    }
    drawing.drawn_size = size;
    if (!drawing.logged_first_draw) {
        drawing.logged_first_draw = true;
        std::cerr << "Vorn viewport: first OpenGL frame drawn size=" << size.width() << "x" << size.height() << "\n"
                  << std::flush;
    }
    if (on_frame_) on_frame_(std::move(frame), drawn_at);
}

} // namespace vorn::ipad
