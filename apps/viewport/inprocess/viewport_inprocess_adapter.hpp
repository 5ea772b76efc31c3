#pragma once

// Drives the engine's viewport inside the host's own process with the same
// command lines and JSON lines as the out-of-process viewport server. The
// host view hands every command line to submit_line, calls pump once per
// display refresh with its graphics environment and drawable size, draws the
// frame itself and calls note_frame_drawn afterwards.
//
// Drops are placed by the same event code as the viewport server's, so a
// drop lands where it would out of process.

#include "apps/viewport/server/authoring_address_slot.hpp"
#include "apps/viewport/server/content_progress.hpp"
#include "apps/viewport/server/viewport_renderer_config.hpp"
#include "apps/viewport/server/viewport_event_queue.hpp"
#include "libs/varev/gfx.h"
#include "protocol/tovel_runtime.pb.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace vorn::ipad {

class ViewportInProcessAdapter {
public:
    using OutputLine = std::function<void(const std::string& line)>;

    // Events waiting beyond this are dropped with one log line.
    static constexpr std::size_t kMaxQueuedEvents = 4096;

    explicit ViewportInProcessAdapter(OutputLine on_output_line);
    // Disconnects the output: the renderer, which lives on, drops the lines
    // its callbacks make from then on.
    ~ViewportInProcessAdapter();
    ViewportInProcessAdapter(const ViewportInProcessAdapter&) = delete;
    ViewportInProcessAdapter& operator=(const ViewportInProcessAdapter&) = delete;

    // Any thread.
    void submit_line(const std::string& line);
    // Any thread: while held, pump applies no line, and the lines submitted
    // wait for the hold to end (a hidden view). A pump under way finishes
    // the lines it took before.
    void hold(bool held);
    // The view's thread: applies every queued event; true once the renderer runs.
    bool pump(const sg_environment& environment, int width, int height);
    void apply_event(const tovel::protocol::v1::ViewportEvent& event, const sg_environment& environment, int width,
                     int height);
    void initialize_renderer(const tovel::protocol::v1::ViewportOpen& open, const sg_environment& environment,
                             int width, int height);
    void emit(const tovel::protocol::v1::ViewportMessage& message);
    void log_once(const std::string& key, const std::string& message);
    std::string current_authoring_address() const;
    void note_frame_drawn();

    bool renderer_started() const { return renderer_started_; }

private:
    void apply_shared_event(const tovel::protocol::v1::ViewportEvent& event);

    // The output-line callback behind JSON rendering; shared with the
    // renderer's callbacks, which outlive the adapter.
    std::shared_ptr<tovel::viewport::DetachableMessageSink> output_;

    std::mutex queue_mutex_;
    std::deque<tovel::viewport::TimedViewportEvent> pending_;
    bool held_ = false;  // guarded by queue_mutex_

    // Written by `open`, read by the asset fetchers from the content
    // client's threads; shared with them, since they may outlive the adapter.
    std::shared_ptr<tovel::viewport::AuthoringAddressSlot> authoring_address_ =
        std::make_shared<tovel::viewport::AuthoringAddressSlot>();

    bool renderer_started_ = false;
    std::string last_address_;
    std::string last_project_id_;
    std::string last_scene_;
    std::string last_workspace_;
    std::string last_token_;
    tovel::viewport::ContentMarkers markers_;
    std::chrono::steady_clock::time_point open_time_{};
    // Never reset.
    std::uint64_t frames_drawn_ = 0;
    std::uint64_t pointer_events_ = 0;
    std::uint64_t gesture_events_ = 0;

    std::mutex log_mutex_;
    std::set<std::string> logged_keys_;
};

} // namespace vorn::ipad
