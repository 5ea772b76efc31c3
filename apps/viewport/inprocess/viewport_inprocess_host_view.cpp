/*
 * Shows the frames a render loop draws on its own thread and passes the host's command lines to
 * the adapter. A line goes in through submitLine, which then wakes the loop; a finished frame
 * comes back through deliverFrame on the loop's thread, waits in a slot for one image and is
 * painted by the GUI thread. Show, hide, minimise and resize events run, pause and size the loop.
 * After shutdownRenderer the loop is not run again.
 */
#include "apps/viewport/inprocess/viewport_inprocess_host_view.hpp"

#include "apps/viewport/inprocess/view_render_loop.hpp"
#include "apps/viewport/inprocess/viewport_inprocess_adapter.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

VornViewportInProcessHostView::VornViewportInProcessHostView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then no longer clears the background, so paintEvent must cover the whole rectangle, as
    // both of its branches do.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Lines may come from any thread (renderer callbacks, the drawing
    // thread); each is queued to the GUI thread, so they arrive there in
    // order, after the call that made them. A view that is gone drops them.
    QPointer<VornViewportInProcessHostView> self(this);
    adapter_ = std::make_unique<vorn::ipad::ViewportInProcessAdapter>([self](const std::string& line) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, line] {
                if (self && self->on_output_line_) self->on_output_line_(line);
            },
            Qt::QueuedConnection);
    });
    if (vorn::ipad::viewport_profile_enabled(std::getenv("TOVEL_VIEWPORT_PROFILE"))) profile_.emplace();
    // Made after the adapter, which it keeps by reference, and after the profile, which
    // deliverFrame reads on the loop's thread.
    loop_ = std::make_unique<vorn::ipad::ViewRenderLoop>(
        *adapter_, [this](QImage frame, double drawn_at) { deliverFrame(std::move(frame), drawn_at); });
}

VornViewportInProcessHostView::~VornViewportInProcessHostView() {
    // The loop first: it pumps the adapter and delivers to this view.
    loop_.reset();
    adapter_.reset();
}

void VornViewportInProcessHostView::submitLine(const std::string& line) {
    if (!adapter_) return;
    {
        const std::lock_guard<std::mutex> lock(profile_mutex_);
        // Stamped before the line is submitted, so the delay includes its wait in the queue.
        if (profile_ && vorn::ipad::is_profiled_input_line(line)) profile_->note_input(now_seconds());
    }
    adapter_->submit_line(line);
    // The line is applied by the next step; an idle view need not wait for
    // its tick.
    if (!shut_down_) loop_->wake();
}

std::uint64_t VornViewportInProcessHostView::framesDrawn() const { return loop_->frames_drawn(); }

void VornViewportInProcessHostView::shutdownRenderer() {
    if (shut_down_) return;
    // The flag also keeps followShown from running the loop again and submitLine from waking it.
    shut_down_ = true;
    loop_->shutdown_renderer();
}

std::optional<vorn::ipad::ViewProfile> VornViewportInProcessHostView::profileWindow() const {
    const std::lock_guard<std::mutex> lock(profile_mutex_);
    return profile_;
}

void VornViewportInProcessHostView::setOnOutputLine(std::function<void(const std::string&)> callback) {
    on_output_line_ = std::move(callback);
}

void VornViewportInProcessHostView::setOnLayoutChange(std::function<void()> callback) {
    on_layout_change_ = std::move(callback);
}

QSize VornViewportInProcessHostView::pixelSize() const {
    const double ratio = devicePixelRatioF();
    // Rounded, not cut: 101 logical pixels at a ratio of 1.5 make 151.5, hence 152.
    return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

void VornViewportInProcessHostView::followShown() {
    if (shut_down_) return;
    // A minimised window can still count as visible in Qt, so its state is tested too.
    const bool minimised = window() != nullptr && window()->isMinimized();
    if (isVisible() && !minimised) {
        // Set before the run, so that the first tick already has the right size.
        loop_->set_pixel_size(pixelSize());
        loop_->run(tick_milliseconds_);
    } else {
        loop_->pause();
    }
}

void VornViewportInProcessHostView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    double rate = 60.0;
    if (const QScreen* shown_on = screen()) rate = shown_on->refreshRate();
    // A rate that is not finite counts as 60. A 60 Hz screen gives 16 ms, and a 144 Hz one is held
    // to 120 and gives 8 ms.
    rate = std::clamp(std::isfinite(rate) ? rate : 60.0, 60.0, 120.0);
    tick_milliseconds_ = std::max(1, static_cast<int>(1000.0 / rate));
    // Installing again only moves the filter to the front.
    if (window() != nullptr && window() != this) window()->installEventFilter(this);
    followShown();
}

void VornViewportInProcessHostView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    loop_->pause();
}

bool VornViewportInProcessHostView::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends state changes to the top-level window, not to this child, hence the filter
    // installed in showEvent.
    if (watched == window() && event->type() == QEvent::WindowStateChange) followShown();
    return QWidget::eventFilter(watched, event);
}

void VornViewportInProcessHostView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The next frame is drawn at the new pixel size.
    loop_->set_pixel_size(pixelSize());
    if (on_layout_change_) on_layout_change_();
}

void VornViewportInProcessHostView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (frame_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The image is scaled to the logical rectangle: at a ratio of 2, 1600x1200 pixels fill
    // 800x600. After a resize the old frame is stretched until a new one arrives.
    painter.drawImage(rect(), frame_);
}

void VornViewportInProcessHostView::deliverFrame(QImage frame, double drawn_at) {
    {
        const std::lock_guard<std::mutex> lock(profile_mutex_);
        if (profile_) {
            if (const auto report = profile_->note_frame(drawn_at)) std::cerr << *report << "\n" << std::flush;
        }
    }
    bool queue = false;
    {
        const std::lock_guard<std::mutex> lock(delivered_mutex_);
        delivered_ = std::move(frame);
        // One call is queued at a time. A frame that comes before the GUI thread has run it
        // replaces the waiting image, so a slow GUI skips frames instead of piling them up.
        queue = !delivery_queued_;
        delivery_queued_ = true;
    }
    // A call queued to a view that is destroyed first is dropped with it.
    if (queue) QMetaObject::invokeMethod(this, [this] { showDeliveredFrame(); }, Qt::QueuedConnection);
}

void VornViewportInProcessHostView::showDeliveredFrame() {
    {
        const std::lock_guard<std::mutex> lock(delivered_mutex_);
        frame_ = std::move(delivered_);
        delivered_ = QImage();
        // Cleared under the lock that takes the image, so a frame delivered afterwards queues a
        // call of its own and is not left waiting.
        delivery_queued_ = false;
    }
    update();
}
