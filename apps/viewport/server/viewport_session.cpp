#include "apps/viewport/server/viewport_session.hpp"

#include "apps/player/host_binding/renderer_host_binding.hpp"
#include "apps/viewport/server/authoring_address_slot.hpp"
#include "apps/viewport/server/content_progress.hpp"
#include "apps/viewport/server/frame_pacer.hpp"
#include "apps/viewport/server/surface_buffer.hpp"
#include "apps/viewport/server/viewport_event_application.hpp"
#include "apps/viewport/server/viewport_event_queue.hpp"
#include "client/runtime_binding/runtime_transport_binding.hpp"
#include "engine/interaction/authoring_connection.hpp"
#include "apps/viewport/server/viewport_renderer_config.hpp"
#include "engine/render/renderer_diagnostics.hpp"
#include "engine/render/varev_renderer.hpp"
#include "libs/varev/context.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovel::viewport {

namespace pb = tovel::protocol::v1;
using Clock = std::chrono::steady_clock;

namespace {

bool timing_enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("TOVEL_GIZMO_TIMING");
        if (value == nullptr) return false;
        const std::string text(value);
        return !(text.empty() || text == "0" || text == "false" || text == "FALSE");
    }();
    return enabled;
}

long long microseconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count() / 1000;
}

void log_timing_if_slow(const char* name, Clock::duration duration) {
    if (!timing_enabled() || duration < std::chrono::milliseconds(8)) return;
    std::cout << "Vorn viewport timing " << name << ' ' << microseconds(duration) << "us\n" << std::flush;
}

int side_from_wire(std::uint32_t value) { return clamp_surface_side(value < 2 ? 1 : static_cast<std::int64_t>(value)); }

struct AuthoringTarget {
    std::string address;
    std::string project_id;
    std::string scene;
    std::string workspace;
    std::string token;
};

class ViewportSession {
public:
    ViewportSession(grpc::ServerContext* context, ViewportStream* stream, const std::function<void()>& released)
        : context_(context), stream_(stream), released_(released), queue_(kMaxQueuedViewportEvents) {}

    void run() {
        reader_ = std::thread([this] { read_events(); });
        gl_ = varev_headless_context_create(nullptr);
        if (gl_ == nullptr) {
            pb::ViewportMessage message;
            message.mutable_status()->set_severity(pb::RuntimeSeverity(2));
            message.mutable_status()->set_message("OpenGL device creation failed");
            (void)stream_->Write(message);
        } else {
            last_frame_start_ = Clock::now();
            loop();
        }
        end();
    }

private:
    void read_events() {
        pb::ViewportEvent event;
        while (stream_->Read(&event)) {
            const bool simulation = event.has_simulation();
            queue_.push(event);
            // An idle session sleeps until its next tick: an event ends that
            // sleep, so what it changes is drawn at once.
            if (simulation || idle_.load()) pacer_.request_wake();
        }
        queue_.close();
    }

    bool write(const pb::ViewportMessage& message) {
        if (!stream_->Write(message)) running_ = false;
        return running_;
    }

    void loop() {
        while (running_) {
            bool closed = false;
            std::deque<TimedViewportEvent> batch = queue_.take(!opened_, closed);
            if (closed && batch.empty()) break;
            bool changes = false;
            for (TimedViewportEvent& queued : batch) {
                log_timing_if_slow("event-queue-age", Clock::now() - queued.queued_at);
                // An acknowledgement follows every frame and changes nothing drawn.
                changes = changes || !queued.event.has_frame_acknowledgement();
                if (!apply(queued)) break;
            }
            if (changes && renderer_started_) runtime::varev_renderer_request_frame();
            if (running_ && opened_) produce_frame();
        }
    }

    // False when the session's own answer could not be written: the rest of
    // the batch is skipped.
    bool apply(const TimedViewportEvent& queued) {
        const pb::ViewportEvent& event = queued.event;
        switch (event.event_case()) {
        case pb::ViewportEvent::kOpen:
            return handle_open(event.open());
        case pb::ViewportEvent::kResize:
            handle_resize(event.resize());
            return true;
        case pb::ViewportEvent::kSimulation:
            simulation_taken_at_ = Clock::now();
            (void)apply_viewport_event(event, host_);
            last_simulation_serial_ = event.simulation().command_serial();
            pending_first_frame_serial_ = last_simulation_serial_;
            if (timing_enabled()) {
                std::cout << "Vorn viewport timing simulation-event queue "
                          << microseconds(simulation_taken_at_ - queued.queued_at) << "us transition "
                          << microseconds(Clock::now() - simulation_taken_at_) << "us\n"
                          << std::flush;
            }
            return true;
        case pb::ViewportEvent::kAuth:
            target_.token = event.auth().token();
            runtime::varev_renderer_set_auth_token(target_.token);
            if (opened_ && !target_.address.empty() && !target_.scene.empty()) {
                runtime::varev_renderer_connect_to_authoring(target_.address, target_.scene, target_.workspace,
                                                             target_.project_id);
            }
            return true;
        case pb::ViewportEvent::kFrameAcknowledgement:
            for (SurfaceBuffer& buffer : buffers_) {
                if (buffer.surface_id == event.frame_acknowledgement().surface_id() &&
                    buffer.in_flight_frame == event.frame_acknowledgement().frame_index()) {
                    buffer.in_flight_frame = 0;
                    break;
                }
            }
            return true;
        default: {
            // Before the first open these act on the renderer's process-wide
            // state, which the renderer keeps when it starts.
            const std::optional<pb::ViewportMessage> answer = apply_viewport_event(event, host_);
            return !answer || write(*answer);
        }
        }
    }

    void handle_resize(const pb::ViewportResize& resize) {
        const int width = side_from_wire(resize.width_px());
        const int height = side_from_wire(resize.height_px());
        scale_ = resize.scale_factor() > 0.0 ? resize.scale_factor() : 1.0;
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        if (opened_ && rebuild_buffers(buffers_, width_, height_)) next_buffer_ = 0;
    }

    bool handle_open(const pb::ViewportOpen& open) {
        const bool reconnect = opened_ && (open.force_reload() || open.authoring_address() != target_.address ||
                                           open.project_id() != target_.project_id ||
                                           open.scene_uri() != target_.scene || open.workspace() != target_.workspace);
        width_ = side_from_wire(open.width_px());
        height_ = side_from_wire(open.height_px());
        scale_ = open.scale_factor() > 0.0 ? open.scale_factor() : 1.0;
        provider_address_->set(open.authoring_address());
        frame_acknowledgements_ = open.frame_acknowledgements();
        progress_scene_ = open.scene_uri();
        open_time_ = Clock::now();
        std::cout << "Vorn viewport e2e open scene=" << open.scene_uri() << " address=" << open.authoring_address()
                  << " size=" << width_ << "x" << height_ << " scale=" << scale_ << "\n"
                  << std::flush;
        if (!renderer_started_) {
            start_renderer(open);
        } else if (reconnect) {
            runtime::varev_renderer_set_auth_token(open.auth_token());
            runtime::varev_renderer_connect_to_authoring(open.authoring_address(), open.scene_uri(), open.workspace(),
                                                         open.project_id());
            target_ = {open.authoring_address(), open.project_id(), open.scene_uri(), open.workspace(),
                       open.auth_token()};
        } else if (open.auth_token() != target_.token) {
            target_.token = open.auth_token();
            runtime::varev_renderer_set_auth_token(target_.token);
        }
        const bool size_differs = std::any_of(buffers_.begin(), buffers_.end(), [this](const SurfaceBuffer& b) {
            return b.width != width_ || b.height != height_;
        });
        if ((buffers_.empty() || size_differs) && rebuild_buffers(buffers_, width_, height_)) next_buffer_ = 0;
        last_frame_start_ = Clock::now();
        pacer_.reset();
        pb::ViewportMessage ack;
        ack.mutable_resize_ack()->set_width_px(static_cast<std::uint32_t>(width_));
        ack.mutable_resize_ack()->set_height_px(static_cast<std::uint32_t>(height_));
        ack.mutable_resize_ack()->set_scale_factor(scale_);
        const bool written = write(ack);
        opened_ = true;
        markers_ = {};
        return written;
    }

    void start_renderer(const pb::ViewportOpen& open) {
        runtime::VarevRendererConfig config = viewport_renderer_config(open, renderer_sink_,
                                                                       address_provider(provider_address_));
        sg_environment environment{};
        environment.defaults.color_format = SG_PIXELFORMAT_BGRA8;
        environment.defaults.depth_format = SG_PIXELFORMAT_DEPTH_STENCIL;
        environment.defaults.sample_count = 1;
        environment.gl.context = varev_headless_context_native(gl_);
        // The renderer's stream threads reach the authoring server through the
        // transport; the services must be in place before it starts.
        runtime::install_transport_runtime_connection_services();
        runtime::varev_renderer_init(config, environment, width_, height_);
        renderer_started_ = true;
        target_ = {open.authoring_address(), open.project_id(), open.scene_uri(), open.workspace(), open.auth_token()};
    }

    void produce_frame() {
        if (last_frame_.has_frame() && !runtime::varev_renderer_frame_due() &&
            last_frame_.frame().width_px() == static_cast<std::uint32_t>(width_) &&
            last_frame_.frame().height_px() == static_cast<std::uint32_t>(height_)) {
            repeat_last_frame_when_quiet();
            wait_while_idle();
            return;
        }
        SurfaceBuffer* buffer = nullptr;
        const std::size_t count = buffers_.size();
        for (std::size_t step = 0; step < count; ++step) {
            const std::size_t index = (next_buffer_ + step) % count;
            if (!frame_acknowledgements_ || buffers_[index].in_flight_frame == 0) {
                buffer = &buffers_[index];
                next_buffer_ = (index + 1) % count;
                break;
            }
        }
        // No buffers (their creation failed) or every buffer in flight: draw
        // nothing, but keep the frame pace instead of spinning.
        if (buffer == nullptr) {
            pacer_.wait_for_next_frame();
            return;
        }
        const Clock::time_point frame_start = Clock::now();
        sg_pass pass{};
        pass.attachments.colors[0] = buffer->color_view;
        pass.attachments.depth_stencil = buffer->depth_view;
        runtime::poll_game_controller_into_renderer();
        const double elapsed = std::chrono::duration<double>(frame_start - last_frame_start_).count();
        const float dt = static_cast<float>(std::clamp(elapsed, 1.0 / 240.0, 1.0 / 15.0));
        // The buffer's own size, which is the current size unless its
        // rebuild failed: the editor maps the surface at the size stated.
        runtime::varev_renderer_draw_to_pass(pass, buffer->width, buffer->height, dt);
        // The read into shared memory is also the wait for the GPU: the
        // editor never sees a half-drawn surface.
        (void)read_back_surface(*buffer);
        if (!report_progress(runtime::varev_renderer_render_stats())) return;
        log_timing_if_slow("draw-frame", Clock::now() - frame_start);

        ++frame_counter_;
        pb::ViewportMessage message;
        auto* frame = message.mutable_frame();
        frame->set_frame_index(frame_counter_);
        frame->set_surface_id(buffer->surface_id);
        frame->set_width_px(static_cast<std::uint32_t>(buffer->width));
        frame->set_height_px(static_cast<std::uint32_t>(buffer->height));
        frame->set_scale_factor(scale_);
        frame->set_pixel_format("BGRA8");
        frame->set_simulation_command_serial(last_simulation_serial_);
        if (pending_first_frame_serial_ != 0 && pending_first_frame_serial_ == last_simulation_serial_) {
            if (timing_enabled()) {
                std::cout << "Vorn viewport timing simulation-first-frame serial " << pending_first_frame_serial_
                          << " duration " << microseconds(Clock::now() - simulation_taken_at_) << "us\n"
                          << std::flush;
            }
            pending_first_frame_serial_ = 0;
        }
        const Clock::time_point write_start = Clock::now();
        if (!write(message)) return;
        if (frame_acknowledgements_) buffer->in_flight_frame = frame_counter_;
        last_frame_ = message;
        last_frame_sent_at_ = Clock::now();
        log_timing_if_slow("frame-write", Clock::now() - write_start);
        log_timing_if_slow("frame-total", Clock::now() - frame_start);
        pacer_.wait_for_next_frame();
        last_frame_start_ = frame_start;
    }

    // With no frame due, sleeps until the next tick, or less: an event from
    // the host or a request for a frame from the renderer's own threads (a
    // live edit from the stream, a finished load) wakes it, so what changed
    // is drawn at once and not up to a frame later.
    void wait_while_idle() {
        runtime::varev_renderer_arm_frame_waker(&waker_);
        idle_.store(true);
        // A request or an event that came before the arming is seen here.
        if (!runtime::varev_renderer_frame_due() && queue_.size() == 0) pacer_.wait_for_next_frame();
        idle_.store(false);
        runtime::varev_renderer_arm_frame_waker(nullptr);
    }

    // While nothing changes no frame is drawn, but the host's watchdog takes
    // a silent stream for a stalled one: the last frame is named again once a
    // second (same index and surface, which still holds it, so the host
    // neither copies nor repaints it).
    void repeat_last_frame_when_quiet() {
        if (Clock::now() - last_frame_sent_at_ < kQuietFrameRepeat) return;
        SurfaceBuffer* shown = nullptr;
        for (SurfaceBuffer& buffer : buffers_) {
            if (buffer.surface_id == last_frame_.frame().surface_id()) shown = &buffer;
        }
        if (shown == nullptr || (frame_acknowledgements_ && shown->in_flight_frame != 0)) return;
        if (!write(last_frame_)) return;
        if (frame_acknowledgements_) shown->in_flight_frame = last_frame_.frame().frame_index();
        last_frame_sent_at_ = Clock::now();
    }

    // The content markers: a stdout line and a status message each. False
    // when a status could not be written.
    bool report_progress(const runtime::VarevRenderStats& stats) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - open_time_).count();
        for (const std::string& text : due_content_markers(markers_, stats, elapsed, frame_counter_ + 1, progress_scene_)) {
            std::cout << "Vorn viewport e2e " << text << "\n" << std::flush;
            pb::ViewportMessage message;
            message.mutable_status()->set_severity(pb::RuntimeSeverity(0));
            message.mutable_status()->set_message(text);
            if (!write(message)) return false;
        }
        return true;
    }

    // The reader touches only the stream, the queue and the pacer, so the
    // renderer and the buffers go first; cancelling the call then ends the
    // reader's read, and it is joined before the queue and pacer go.
    void end() {
        queue_.stop();
        for (SurfaceBuffer& buffer : buffers_) destroy_buffer(buffer);
        buffers_.clear();
        if (renderer_started_) runtime::varev_renderer_shutdown();
        renderer_sink_->detach();
        if (gl_ != nullptr) varev_headless_context_destroy(gl_);
        gl_ = nullptr;
        if (released_) released_();
        context_->TryCancel();
        reader_.join();
    }

    grpc::ServerContext* context_;
    ViewportStream* stream_;
    std::function<void()> released_;
    ViewportEventQueue queue_;
    ViewportRendererHost host_;
    FramePacer pacer_;
    std::atomic<bool> idle_{false};
    const runtime::VarevFrameWaker waker_{[](void* pacer) { static_cast<FramePacer*>(pacer)->request_wake(); },
                                          &pacer_};
    std::thread reader_;
    varev_headless_context* gl_ = nullptr;

    int width_ = 640;
    int height_ = 360;
    double scale_ = 1.0;
    bool opened_ = false;
    bool running_ = true;
    bool renderer_started_ = false;
    bool frame_acknowledgements_ = false;
    AuthoringTarget target_;
    // What the renderer's callbacks write through; cut off when the session ends.
    std::shared_ptr<DetachableMessageSink> renderer_sink_ = std::make_shared<DetachableMessageSink>(
        [this](const pb::ViewportMessage& message) { (void)write(message); });
    // The address of the latest open, for the asset fetchers.
    std::shared_ptr<AuthoringAddressSlot> provider_address_ = std::make_shared<AuthoringAddressSlot>();
    std::uint64_t frame_counter_ = 0;
    std::size_t next_buffer_ = 0;
    std::uint64_t last_simulation_serial_ = 0;
    std::uint64_t pending_first_frame_serial_ = 0;
    Clock::time_point simulation_taken_at_{};
    Clock::time_point last_frame_start_{};
    std::string progress_scene_;
    Clock::time_point open_time_{};
    ContentMarkers markers_;
    std::vector<SurfaceBuffer> buffers_;
    static constexpr Clock::duration kQuietFrameRepeat = std::chrono::seconds(1);
    pb::ViewportMessage last_frame_;
    Clock::time_point last_frame_sent_at_{};
};

} // namespace

grpc::Status run_viewport_session(grpc::ServerContext* context, ViewportStream* stream,
                                  const std::function<void()>& released) {
    ViewportSession session(context, stream, released);
    session.run();
    return grpc::Status::OK;
}

} // namespace tovel::viewport
