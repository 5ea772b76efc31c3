/*
 * Turns command lines into viewport events, queues them under a lock and applies them to the
 * process-wide renderer on the thread that calls pump. The first open starts the renderer; a later
 * one reconnects it, or only renews its token, when something differs from the values remembered
 * from before. Acknowledgements, answers and progress markers leave as JSON lines through one
 * shared sink. The queue and the log keys have a mutex each; the remembered values and counters
 * have none and rely on pump and note_frame_drawn running on one thread.
 */
#include "apps/viewport/inprocess/viewport_inprocess_adapter.hpp"

#include "apps/viewport/inprocess/fixed_text.hpp"

#include "apps/viewport/lines/viewport_command_line.hpp"
#include "apps/viewport/lines/viewport_json_line.hpp"
#include "apps/viewport/server/viewport_event_application.hpp"
#include "apps/viewport/server/viewport_renderer_config.hpp"
#include "client/runtime_binding/runtime_transport_binding.hpp"
#include "engine/interaction/authoring_connection.hpp"
#include "engine/render/renderer_diagnostics.hpp"
#include "engine/render/varev_renderer.hpp"

#include <algorithm>
#include <iostream>
#include <optional>

namespace vorn::ipad {

namespace pb = tovel::protocol::v1;
using Clock = std::chrono::steady_clock;

namespace {

// The host's log: standard error, one line per message.
void log_line(const std::string& message) { std::cerr << message << '\n' << std::flush; }

// Sizes read as signed 32-bit values: 0 and anything above 2147483647 become 1.
int open_side(std::uint32_t value) {
    const auto side = static_cast<std::int32_t>(value);
    return side < 1 ? 1 : side;
}

// The word serves the log only; a kind without a case of its own is logged as a move.
const char* pointer_kind_word(pb::ViewportPointerEvent::Kind kind) {
    switch (kind) {
    case pb::ViewportPointerEvent::DOWN: return "down";
    case pb::ViewportPointerEvent::UP: return "up";
    default: return "move";
    }
}

const char* gesture_kind_word(pb::ViewportCameraGesture::Kind kind) {
    switch (kind) {
    case pb::ViewportCameraGesture::PAN: return "pan";
    case pb::ViewportCameraGesture::ZOOM: return "zoom";
    case pb::ViewportCameraGesture::TURN_TABLE: return "turntable";
    default: return "orbit";
    }
}

} // namespace

ViewportInProcessAdapter::ViewportInProcessAdapter(OutputLine on_output_line)
    : output_(std::make_shared<tovel::viewport::DetachableMessageSink>(
          [line = std::move(on_output_line)](const pb::ViewportMessage& message) {
              const std::string text = tovel::client::viewport_message_to_json_line(message);
              // A message without JSON text is dropped, and so is every message when the host gave
              // no callback.
              if (!text.empty() && line) line(text);
          })) {}

ViewportInProcessAdapter::~ViewportInProcessAdapter() { output_->detach(); }

void ViewportInProcessAdapter::submit_line(const std::string& line) {
    pb::ViewportEvent event;
    std::string error;
    if (!tovel::client::viewport_event_from_line(line, event, error)) {
        // The error is part of the key, so each distinct error is logged once; a line refused
        // without an error text is dropped silently.
        if (!error.empty()) log_once("parse:" + error, "Vorn viewport: ignored line (" + error + ")");
        return;
    }
    bool full = false;
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        // Tested before the event is added: with 4095 waiting it is taken, with 4096 it is
        // dropped, whatever its kind.
        full = pending_.size() >= kMaxQueuedEvents;
        if (!full) tovel::viewport::coalesce_viewport_event(pending_, event, Clock::now());
    }
    // A host that submits faster than the view pumps loses lines, never memory.
    if (full) log_once("queue-full", "Vorn viewport: queue full");
}

void ViewportInProcessAdapter::hold(bool held) {
    const std::lock_guard<std::mutex> lock(queue_mutex_);
    // Set under the lock that pump swaps under, so a hold falls before or after the taking of a
    // batch, never in the middle of it.
    held_ = held;
}

// The result says whether the renderer has started, not whether an event was applied: a held
// adapter still returns true once it runs.
bool ViewportInProcessAdapter::pump(const sg_environment& environment, int width, int height) {
    std::deque<tovel::viewport::TimedViewportEvent> batch;
    {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        // The swap empties the queue in one short step, so the events are applied without the lock
        // and submit_line is not blocked while an open starts the renderer. Lines that come
        // meanwhile wait for the next pump.
        if (!held_) batch.swap(pending_);
    }
    for (const auto& queued : batch) apply_event(queued.event, environment, width, height);
    // Any event may change what is drawn (the renderer asks for its own
    // changes); without one an idle view draws nothing.
    if (!batch.empty() && renderer_started_) tovel::runtime::varev_renderer_request_frame();
    return renderer_started_;
}

void ViewportInProcessAdapter::apply_event(const pb::ViewportEvent& event, const sg_environment& environment,
                                           int width, int height) {
    switch (event.event_case()) {
    case pb::ViewportEvent::kOpen: {
        const pb::ViewportOpen& open = event.open();
        // Set before the renderer is started or reconnected: asset fetches read the address from
        // this slot and could otherwise still see the previous one.
        authoring_address_->set(open.authoring_address());
        // Markers and clock start over with every open, even one that needs no reconnect, so
        // note_frame_drawn reports progress measured from here.
        markers_ = {};
        open_time_ = Clock::now();
        const int open_width = open_side(open.width_px());
        const int open_height = open_side(open.height_px());
        log_line("Vorn viewport e2e open scene=" + open.scene_uri() + " address=" + open.authoring_address() +
                 " size=" + std::to_string(open_width) + "x" + std::to_string(open_height));
        if (!renderer_started_) {
            // The drawable's size wins, side by side, and the open's size stands in for a side
            // that is not positive. An open of 800x600 with a 0x0 drawable starts at 800x600; with
            // a 1600x1200 drawable it starts at that, while the acknowledgement below still says
            // 800x600.
            initialize_renderer(open, environment, width > 0 ? width : open_width, height > 0 ? height : open_height);
        } else if (open.force_reload() || open.authoring_address() != last_address_ ||
                   open.project_id() != last_project_id_ || open.scene_uri() != last_scene_ ||
                   open.workspace() != last_workspace_) {
            // The token goes first, so that the new one is in place when the connection is made.
            tovel::runtime::varev_renderer_set_auth_token(open.auth_token());
            tovel::runtime::varev_renderer_connect_to_authoring(open.authoring_address(), open.scene_uri(),
                                                                open.workspace(), open.project_id());
        } else if (open.auth_token() != last_token_) {
            // Same scene and address with another token: the token is handed over and no reconnect
            // is asked for.
            tovel::runtime::varev_renderer_set_auth_token(open.auth_token());
        }
        // Stored only after the comparisons above, which need the previous values; a later auth
        // event reconnects with these.
        last_address_ = open.authoring_address();
        last_project_id_ = open.project_id();
        last_scene_ = open.scene_uri();
        last_workspace_ = open.workspace();
        last_token_ = open.auth_token();
        // Every open is acknowledged, also one that changed nothing. A width of 0, a height of 600
        // and a scale of 0 are answered with 1x600 and 1.0.
        pb::ViewportMessage ack;
        ack.mutable_resize_ack()->set_width_px(static_cast<std::uint32_t>(open_width));
        ack.mutable_resize_ack()->set_height_px(static_cast<std::uint32_t>(open_height));
        ack.mutable_resize_ack()->set_scale_factor(open.scale_factor() > 0.0 ? open.scale_factor() : 1.0);
        emit(ack);
        return;
    }
    case pb::ViewportEvent::kResize:
        // Nothing is resized here: the drawing loop passes its pixel size along with each frame.
        log_once("resize", "Vorn viewport: resize handled by the view's own layout");
        return;
    case pb::ViewportEvent::kClose:
        log_once("close", "Vorn viewport: close ignored (in-process viewport lives with the app)");
        return;
    case pb::ViewportEvent::kFrameAcknowledgement:
        log_once("frame-ack", "Vorn viewport: frame-ack has no in-process equivalent");
        return;
    case pb::ViewportEvent::kAuth:
        // Remembered as well, so that a later open carrying this token does not count as a change.
        last_token_ = event.auth().token();
        tovel::runtime::varev_renderer_set_auth_token(last_token_);
        // A reconnect needs an address and a scene from an earlier open; without them the token is
        // only handed over.
        if (renderer_started_ && !last_address_.empty() && !last_scene_.empty()) {
            tovel::runtime::varev_renderer_connect_to_authoring(last_address_, last_scene_, last_workspace_,
                                                                last_project_id_);
        }
        return;
    case pb::ViewportEvent::kPointer: {
        // Input logs are thinned: the first three, then every 500th.
        const pb::ViewportPointerEvent& pointer = event.pointer();
        ++pointer_events_;
        if (pointer_events_ < 4 || pointer_events_ % 500 == 0) {
            log_line(std::string("Vorn viewport pointer kind=") + pointer_kind_word(pointer.kind()) +
                     " x=" + fixed_text(pointer.x_px(), 1) + " y=" + fixed_text(pointer.y_px(), 1) +
                     " button=" + std::to_string(static_cast<std::int32_t>(pointer.button())) + " (n=" +
                     std::to_string(pointer_events_) + ")");
        }
        // Only the log is thinned; every pointer event is applied.
        apply_shared_event(event);
        return;
    }
    case pb::ViewportEvent::kGesture: {
        // The first three, then every 200th.
        const pb::ViewportCameraGesture& gesture = event.gesture();
        ++gesture_events_;
        if (gesture_events_ < 4 || gesture_events_ % 200 == 0) {
            log_line(std::string("Vorn viewport gesture kind=") + gesture_kind_word(gesture.kind()) +
                     " dx=" + fixed_text(gesture.delta_x_px(), 2) + " dy=" + fixed_text(gesture.delta_y_px(), 2) +
                     " (n=" + std::to_string(gesture_events_) + ")");
        }
        apply_shared_event(event);
        return;
    }
    case pb::ViewportEvent::EVENT_NOT_SET:
        log_once("unhandled", "Vorn viewport: unhandled viewport event type");
        return;
    default:
        apply_shared_event(event);
        return;
    }
}

// The events both hosts share; before the first open they act on the
// renderer's process-wide state.
void ViewportInProcessAdapter::apply_shared_event(const pb::ViewportEvent& event) {
    tovel::viewport::ViewportRendererHost host;
    const std::optional<pb::ViewportMessage> answer = tovel::viewport::apply_viewport_event(event, host);
    // An event may have no answer, and then nothing is sent.
    if (answer) emit(*answer);
}

void ViewportInProcessAdapter::initialize_renderer(const pb::ViewportOpen& open, const sg_environment& environment,
                                                   int width, int height) {
    sg_environment described = environment;
    // These two formats repeat the ones the drawing loop asks for when it resizes its target.
    // Change them together, since pipelines must match the formats of the pass they draw in.
    described.defaults.color_format = SG_PIXELFORMAT_BGRA8;
    described.defaults.depth_format = SG_PIXELFORMAT_DEPTH_STENCIL;
    described.defaults.sample_count = 1;
    const tovel::runtime::VarevRendererConfig config = tovel::viewport::viewport_renderer_config(
        open, output_, tovel::viewport::address_provider(authoring_address_));
    // The renderer's stream threads need the transport before it starts.
    tovel::runtime::install_transport_runtime_connection_services();
    tovel::runtime::varev_renderer_init(config, described, std::max(width, 1), std::max(height, 1));
    // Never cleared, so the renderer is started once per adapter and each later open takes one of
    // the other branches.
    renderer_started_ = true;
}

void ViewportInProcessAdapter::emit(const pb::ViewportMessage& message) { output_->send(message); }

void ViewportInProcessAdapter::log_once(const std::string& key, const std::string& message) {
    {
        const std::lock_guard<std::mutex> lock(log_mutex_);
        // The insert tests and marks the key in one step under the lock, so two threads with the
        // same key write one line. The writing itself happens after the lock is released.
        if (!logged_keys_.insert(key).second) return;
    }
    log_line(message);
}

std::string ViewportInProcessAdapter::current_authoring_address() const { return authoring_address_->get(); }

void ViewportInProcessAdapter::note_frame_drawn() {
    ++frames_drawn_;
    // Once both markers are out for the current open, a frame costs no more than the count and
    // this test.
    if (markers_.real_content_sent && markers_.all_meshes_sent) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - open_time_).count();
    // The elapsed time starts over with each open, while the frame count runs on for the adapter's
    // whole life.
    for (const std::string& text : tovel::viewport::due_content_markers(
             markers_, tovel::runtime::varev_renderer_render_stats(), elapsed, frames_drawn_, last_scene_)) {
        log_line("Vorn viewport e2e " + text);
        pb::ViewportMessage message;
        message.mutable_status()->set_severity(pb::RuntimeSeverity(0));
        message.mutable_status()->set_message(text);
        emit(message);
    }
}

} // namespace vorn::ipad
