#pragma once

// A Qt widget showing the engine's viewport inside the host's own process.
// It owns an EGL surfaceless context and an offscreen target at its pixel
// size; while visible and not minimised a timer at the screen's refresh rate
// (60..120 Hz) pumps the adapter and, when the renderer says the frame may
// differ from the one shown (or the size changed), draws a frame, reads it
// into an image and repaints; an idle view draws nothing. An idle view is
// woken between ticks by the renderer's request for a frame or by a line
// from the host, so a change is drawn when it comes, at most at the screen
// rate. It takes no mouse input itself: the host forwards input as
// command lines. With TOVEL_VIEWPORT_PROFILE on (read at creation) it logs
// its frame rate and input-to-frame delay every two seconds.

#include "apps/viewport/inprocess/view_frame_wake.hpp"
#include "apps/viewport/inprocess/view_profile.hpp"
#include "libs/varev/context.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorn::ipad {
class ViewportInProcessAdapter;
}

class VornViewportInProcessHostView : public QWidget {
public:
    explicit VornViewportInProcessHostView(QWidget* parent = nullptr);
    ~VornViewportInProcessHostView() override;

    void submitLine(const std::string& line);
    // Called on the GUI thread with each JSON line, in the order produced.
    void setOnOutputLine(std::function<void(const std::string&)> callback);
    // Called after every resize of the view.
    void setOnLayoutChange(std::function<void()> callback);

    // The last frame drawn, as BGRA bytes (QImage::Format_ARGB32).
    const QImage& lastFrame() const { return frame_; }
    // How many frames this view has drawn: an idle view draws none.
    std::uint64_t framesDrawn() const { return frames_drawn_; }

    // Stops drawing and, when an open started the process-wide renderer,
    // shuts it down with this view's context current (left running, its
    // stream threads would meet the process's static destruction at exit).
    // For a host that quits; the view draws no more afterwards.
    void shutdownRenderer();

    // The running profile window; none when profiling is off.
    std::optional<vorn::ipad::ViewProfile> profileWindow() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void frameStep();
    // A step between ticks: drawn only when a tick's interval has passed
    // since the last frame, so a wake never raises the frame rate.
    void wakeStep();
    QSize pixelSize() const;

    std::unique_ptr<vorn::ipad::ViewportInProcessAdapter> adapter_;
    varev_headless_context* context_ = nullptr;
    varev_offscreen_target target_{};
    QTimer timer_;
    QImage frame_;
    double last_frame_seconds_ = 0.0;
    vorn::ipad::ViewFrameWake wake_{this, [this] { wakeStep(); }};
    // The last tick found nothing to draw: the wake is armed.
    bool idle_ = false;
    std::uint64_t frames_drawn_ = 0;
    bool logged_first_draw_ = false;
    bool shut_down_ = false;
    // Engaged when profiling; submitLine may come from another thread than
    // the frame step, hence the lock.
    mutable std::mutex profile_mutex_;
    std::optional<vorn::ipad::ViewProfile> profile_;
    std::function<void(const std::string&)> on_output_line_;
    std::function<void()> on_layout_change_;
};
