#pragma once

// A Qt widget showing the engine's viewport inside the host's own process.
// Its frames are drawn by a ViewRenderLoop on a thread of its own, at the
// widget's pixel size: while the widget is visible and its window not
// minimised, the loop ticks at the screen's refresh rate (60..120 Hz) and
// draws when the renderer says the frame may differ from the one drawn last
// (or the size changed); an idle view draws nothing, and is woken between
// ticks by the renderer's request for a frame or by a line from the host.
// The GUI thread only paints the newest frame the loop has read back, so
// however long a frame takes to draw, the host's window keeps answering.
// It takes no mouse input itself: the host forwards input as command lines.
// With TOVEL_VIEWPORT_PROFILE on (read at creation) it logs its frame rate
// and input-to-frame delay every two seconds.

#include "apps/viewport/inprocess/view_profile.hpp"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vorn::ipad {
class ViewportInProcessAdapter;
class ViewRenderLoop;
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

    // The newest frame that has reached the GUI thread, as BGRA bytes
    // (QImage::Format_RGB32): what the widget paints.
    const QImage& lastFrame() const { return frame_; }
    // How many frames this view has drawn: an idle view draws none.
    std::uint64_t framesDrawn() const;

    // Stops drawing and, when an open started the process-wide renderer,
    // shuts it down with this view's context current, on the drawing
    // thread (left running, its stream threads would meet the process's
    // static destruction at exit). For a host that quits; the view draws
    // no more afterwards.
    void shutdownRenderer();

    // The running profile window; none when profiling is off.
    std::optional<vorn::ipad::ViewProfile> profileWindow() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The window's minimising and restoring, which pause and resume drawing.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs or pauses the loop as the widget is shown and its window is.
    void followShown();
    // On the drawing thread: keeps `frame` for the GUI thread, which is
    // told once however many frames come before it takes the newest.
    void deliverFrame(QImage frame, double drawnAt);
    // On the GUI thread: shows the newest frame delivered.
    void showDeliveredFrame();
    QSize pixelSize() const;

    std::unique_ptr<vorn::ipad::ViewportInProcessAdapter> adapter_;
    QImage frame_;
    int tick_milliseconds_ = 16;
    bool shut_down_ = false;
    // A frame the drawing thread has read and the GUI thread has not yet
    // taken; a newer one replaces it.
    std::mutex delivered_mutex_;
    QImage delivered_;
    bool delivery_queued_ = false;
    // Engaged when profiling; submitLine runs on another thread than the
    // frames, hence the lock.
    mutable std::mutex profile_mutex_;
    std::optional<vorn::ipad::ViewProfile> profile_;
    std::function<void(const std::string&)> on_output_line_;
    std::function<void()> on_layout_change_;
    // Last: destroyed first, so no frame is delivered to a view going away.
    std::unique_ptr<vorn::ipad::ViewRenderLoop> loop_;
};
