#include "apps/viewport/inprocess/viewport_inprocess_host_view.hpp"

#include "apps/player/host_binding/renderer_host_binding.hpp"
#include "apps/viewport/inprocess/viewport_inprocess_adapter.hpp"
#include "engine/render/varev_renderer.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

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
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Lines may come from any thread (renderer callbacks); each is queued to
    // the GUI thread, so they arrive there in order, after the call that
    // made them. A view that is gone drops them.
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
    context_ = varev_headless_context_create(nullptr);
    if (context_ == nullptr) std::cerr << "Vorn viewport: OpenGL device creation failed\n" << std::flush;
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { frameStep(); });
}

VornViewportInProcessHostView::~VornViewportInProcessHostView() {
    timer_.stop();
    wake_.disarm();
    // The renderer keeps running (it is process-wide); the target is ours.
    if (context_ != nullptr && varev_headless_context_make_current(context_)) varev_offscreen_target_destroy(&target_);
    adapter_.reset();
}

void VornViewportInProcessHostView::submitLine(const std::string& line) {
    if (!adapter_) return;
    {
        const std::lock_guard<std::mutex> lock(profile_mutex_);
        if (profile_ && vorn::ipad::is_profiled_input_line(line)) profile_->note_input(now_seconds());
    }
    adapter_->submit_line(line);
    // The line is applied by the next step; an idle view need not wait for
    // its tick.
    if (idle_ && !shut_down_) wake_.queue();
}

void VornViewportInProcessHostView::shutdownRenderer() {
    if (shut_down_) return;
    shut_down_ = true;
    timer_.stop();
    wake_.disarm();
    if (adapter_ && adapter_->renderer_started() && context_ != nullptr &&
        varev_headless_context_make_current(context_)) {
        tovel::runtime::varev_renderer_shutdown();
    }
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
    return {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
}

void VornViewportInProcessHostView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shut_down_) return;
    double rate = 60.0;
    if (const QScreen* shown_on = screen()) rate = shown_on->refreshRate();
    rate = std::clamp(std::isfinite(rate) ? rate : 60.0, 60.0, 120.0);
    timer_.start(std::max(1, static_cast<int>(1000.0 / rate)));
}

void VornViewportInProcessHostView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
    wake_.disarm();
    idle_ = false;
}

void VornViewportInProcessHostView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The next frame is drawn at the new pixel size; the target follows then.
    if (on_layout_change_) on_layout_change_();
}

void VornViewportInProcessHostView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (frame_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(rect(), frame_);
}

void VornViewportInProcessHostView::wakeStep() {
    // A tick's interval, less a little for the timer's own coarseness.
    const double interval = 0.9 * static_cast<double>(std::max(timer_.interval(), 1)) / 1000.0;
    if (!idle_ || (last_frame_seconds_ > 0.0 && now_seconds() - last_frame_seconds_ < interval)) return;
    const std::uint64_t drawn = frames_drawn_;
    frameStep();
    // The ticks start again from this frame, so the next is a whole
    // interval away.
    if (frames_drawn_ != drawn && timer_.isActive()) timer_.start();
}

void VornViewportInProcessHostView::frameStep() {
    if (shut_down_ || !isVisible() || (window() != nullptr && window()->isMinimized()) || context_ == nullptr) return;
    if (!varev_headless_context_make_current(context_)) return;
    const QSize size = pixelSize();
    sg_environment environment{};
    environment.gl.context = varev_headless_context_native(context_);
    if (!adapter_->pump(environment, size.width(), size.height())) return;
    if (size.width() < 1 || size.height() < 1) return;
    // The timer keeps ticking at the screen rate; a tick draws only when the
    // frame can differ from the one shown. Until the next tick a request
    // for a frame wakes the view; one made before the arming is seen by the
    // second look.
    if (!frame_.isNull() && frame_.size() == size && !tovel::runtime::varev_renderer_frame_due()) {
        wake_.arm();
        idle_ = true;
        if (!tovel::runtime::varev_renderer_frame_due()) return;
    }
    wake_.disarm();
    idle_ = false;
    if (!varev_offscreen_target_resize(&target_, size.width(), size.height(), SG_PIXELFORMAT_BGRA8,
                                       SG_PIXELFORMAT_DEPTH_STENCIL)) {
        return;
    }
    const double now = now_seconds();
    const float dt = last_frame_seconds_ > 0.0
                         ? static_cast<float>(std::clamp(now - last_frame_seconds_, 1.0 / 240.0, 1.0 / 15.0))
                         : 1.0f / 60.0f;
    last_frame_seconds_ = now;
    sg_pass pass{};
    pass.swapchain = varev_offscreen_target_swapchain(&target_);
    tovel::runtime::poll_game_controller_into_renderer();
    tovel::runtime::varev_renderer_draw_to_pass(pass, size.width(), size.height(), dt);
    adapter_->note_frame_drawn();
    ++frames_drawn_;
    {
        const std::lock_guard<std::mutex> lock(profile_mutex_);
        if (profile_) {
            if (const auto report = profile_->note_frame(now_seconds())) std::cerr << *report << "\n" << std::flush;
        }
    }

    // BGRA bytes, top row first: on a little-endian machine exactly the
    // layout of Format_RGB32. The frames are opaque (the clear colour and
    // the composite have full alpha), and RGB32 paints as it stands, where
    // ARGB32 would be converted to premultiplied alpha, the whole image, at
    // every paint on the GUI thread.
    if (frame_.size() != size) frame_ = QImage(size, QImage::Format_RGB32);
    sg_readback_desc read{};
    read.swapchain = &pass.swapchain;
    read.width = size.width();
    read.height = size.height();
    if (frame_.bytesPerLine() == size.width() * 4) {
        sg_read_pixels(&read, frame_.bits(), static_cast<std::size_t>(frame_.sizeInBytes()));
    }
    if (!logged_first_draw_) {
        logged_first_draw_ = true;
        std::cerr << "Vorn viewport: first OpenGL frame drawn size=" << size.width() << "x" << size.height()
                  << "\n"
                  << std::flush;
    }
    update();
}
