/*
 * Runs one attempt at the server's update stream on the calling thread and hands each incoming
 * command to a callback. Control goes from the token check through connecting and opening the call
 * to a blocking read loop, and the outcome is sorted out at the end. A watchdog thread cancels the
 * call when the stop flag is set or the first snapshot is late, because a blocked read cannot look
 * at either. The two threads share one StreamCall. Nothing is retried here: the result and the
 * failure callback leave that to the caller.
 */
#include "client/transport/runtime_update_stream.hpp"

#include "client/transport/transport_detail.hpp"
#include "client/wire/proto_convert.hpp"
#include "protocol/tovel_runtime.grpc.pb.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <iostream>
#include <optional>
#include <thread>

namespace tovel::transport {
namespace v1 = protocol::v1;

namespace {

using SteadyClock = std::chrono::steady_clock;
// Bounds how long the watchdog can overlook a stop request.
constexpr auto kWatchdogPoll = std::chrono::milliseconds(20);

// Uses the steady clock, so changes to the wall clock do not distort the timings. Fractions are
// cut off.
std::int64_t whole_ms_since(SteadyClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// For message texts only; the waits themselves use milliseconds. 500 gives 1, 2999 gives 2.
std::int64_t whole_seconds_at_least_one(std::int64_t ms) { return std::max<std::int64_t>(1, ms / 1000); }

// The switch is tested in here, so callers build the text even when logging is off.
void timing_line(const std::string& line) {
    if (detail::runtime_stream_logs()) {
        std::cerr << line + "\n" << std::flush;
    }
}

// Gives callers a short reason in place of a gRPC code. Codes without a case of their own,
// CANCELLED and UNKNOWN among them, become "request_failed".
std::string reason_for_status(grpc::StatusCode code) {
    switch (code) {
    case grpc::StatusCode::DEADLINE_EXCEEDED:
    case grpc::StatusCode::UNAVAILABLE:
        return "network_unavailable";
    case grpc::StatusCode::NOT_FOUND:
        return "project_not_found";
    case grpc::StatusCode::PERMISSION_DENIED:
        return "project_access_denied";
    case grpc::StatusCode::INTERNAL:
    case grpc::StatusCode::DATA_LOSS:
        return "server_error";
    case grpc::StatusCode::UNAUTHENTICATED:
        return "login_required";
    default:
        return "request_failed";
    }
}

// Makes sure the message is never empty: status 14 without text reads "gRPC status 14". Details,
// if present, follow in parentheses.
StreamFailure failure_from_status(const grpc::Status& status) {
    StreamFailure failure;
    failure.code = static_cast<int>(status.error_code());
    failure.reason = reason_for_status(status.error_code());
    failure.message = status.error_message().empty() ? "gRPC status " + std::to_string(failure.code)
                                                     : status.error_message();
    if (!status.error_details().empty()) {
        failure.message += " (" + status.error_details() + ")";
    }
    return failure;
}

// State shared by the reading thread and its watchdog.
struct StreamCall {
    // A ClientContext serves a single call, so every attempt makes a new StreamCall. It has to
    // outlive both the reader and the watchdog, which may cancel through it.
    grpc::ClientContext context;
    std::mutex done_mutex;
    std::condition_variable done_changed;
    bool done = false;  // under done_mutex
    std::atomic<bool> snapshot_received{false};
    std::atomic<bool> timed_out{false};
    // Written before the watchdog starts and only read after that, so it needs no lock.
    SteadyClock::time_point first_snapshot_deadline;
    StopFlag stop;

    // A null flag means that the caller gave no way to stop the stream.
    bool stop_requested() const { return stop && stop->load(); }

    // Wakes the watchdog at once, so ending a stream never waits out a poll slice.
    void finish() {
        {
            // Set under the mutex so that the change cannot fall between the watchdog's test of
            // `done` and its wait, where the notification would be missed.
            std::lock_guard lock(done_mutex);
            done = true;
        }
        done_changed.notify_all();
    }
};

// The stop flag is a plain shared atomic that nobody signals, so it is still
// looked at every poll slice; the end of the call, though, wakes the watchdog
// through the condition variable.
void run_watchdog(StreamCall& call) {
    // The mutex is held except while waiting, so finish() gets through during a wait or after the
    // watchdog has returned.
    std::unique_lock lock(call.done_mutex);
    while (!call.done) {
        // Tested before the deadline, so a stop that coincides with a late snapshot is not
        // recorded as a timeout.
        if (call.stop_requested()) {
            // Cancelling makes the blocked Read return false, which lets the reading thread leave
            // its loop.
            call.context.TryCancel();
            return;
        }
        // Applies to the first snapshot only; once that has arrived, a quiet stream may last
        // indefinitely.
        if (!call.snapshot_received.load() && SteadyClock::now() >= call.first_snapshot_deadline) {
            call.timed_out.store(true);
            call.context.TryCancel();
            return;
        }
        auto wake = SteadyClock::now() + kWatchdogPoll;
        // Shortens the last slice to end at the deadline: with 5 ms left it waits 5 ms, not 20.
        if (!call.snapshot_received.load()) wake = std::min(wake, call.first_snapshot_deadline);
        call.done_changed.wait_until(lock, wake);
    }
}

// Turns a missing or throwing handler into a response with `accepted` false and an explanation, so
// one bad control request does not end the stream.
RuntimeControlResponse produce_control_response(const RuntimeStreamOptions& options,
                                                const RuntimeControlRequest& request) {
    RuntimeControlResponse response;
    if (!options.control_handler) {
        response.message = "this runtime does not expose control/introspection";
        return response;
    }
    try {
        return options.control_handler(request);
    } catch (const std::exception& error) {
        response = {};
        response.message = std::string("runtime control failed: ") + error.what();
    } catch (...) {
        response = {};
        response.message = "runtime control failed with an unknown exception";
    }
    return response;
}

// Runs on the reading thread, so a slow handler delays the updates behind it. The stream flows
// only from server to client, which is why the answer goes out as a separate unary call on the
// same stub.
void answer_control_request(v1::RuntimeUpdateService::Stub& stub, const detail::NormalizedEndpoint& endpoint,
                            const v1::RuntimeControlRequest& wire, const std::string& scene_uri,
                            const std::string& workspace, const RuntimeStreamOptions& options) {
    const RuntimeControlRequest request = detail::from_wire(wire);
    RuntimeControlResponse response = produce_control_response(options, request);
    // The identity always names the request that was asked, whatever the handler set.
    response.request_id = request.request_id;
    response.runtime_id = request.runtime_id;
    // This runtime's own instance id wins over the one in the request, which is used only if the
    // options name none.
    response.runtime_instance_id =
        options.runtime_instance_id.empty() ? request.runtime_instance_id : options.runtime_instance_id;
    // Blank scene and workspace fields are filled from the stream that the request arrived on.
    response.scene_uri = request.scene_uri.empty() ? scene_uri : request.scene_uri;
    response.workspace = request.workspace.empty() ? workspace : request.workspace;

    // Neither the ack nor the call's status is looked at: an answer that cannot be delivered is
    // dropped and reading goes on.
    v1::RuntimeAck ignored;
    (void)detail::call_unary(endpoint, options.authorization, std::nullopt, ignored,
                             [&](grpc::ClientContext* context, v1::RuntimeAck* reply) {
                                 return stub.SubmitRuntimeControlResponse(context, detail::to_wire(response), reply);
                             });
}

}  // namespace

// Blocks until the attempt is over, and the callbacks run on the calling thread. True means that
// the stream was stopped or ended normally after its snapshot. Exceptions from the callbacks reach
// the caller after clean-up.
bool stream_runtime_updates(const std::string& endpoint, const std::string& scene_uri,
                            const SnapshotCallback& on_snapshot, const LiveEditCallback& on_live_edit,
                            const PreviewCallback& on_preview, StopFlag stop, bool log_failures,
                            const StreamFailureCallback& on_failure, const std::string& workspace,
                            RuntimeStreamOptions options) {
    const auto start = SteadyClock::now();
    // The failure callback is called whether or not a log line is written; `log_failures` affects
    // only the line.
    const auto report = [&](const StreamFailure& failure, bool write_line) {
        if (write_line && log_failures) {
            std::cerr << "StreamUpdates failed: " + failure.message + "\n" << std::flush;
        }
        if (on_failure) {
            on_failure(failure);
        }
    };

    // A stop that is already set counts as a normal end, before any callback or connection.
    if (stop && stop->load()) {
        return true;
    }
    const detail::NormalizedEndpoint normalized = detail::normalize_endpoint(endpoint);
    auto call = std::make_unique<StreamCall>();
    call->stop = stop;
    // Decided before connecting: a token that may not travel to this endpoint
    // ends the attempt without touching the network.
    if (grpc::Status refused = detail::apply_authorization(call->context, options.authorization, normalized);
        !refused.ok()) {
        report(failure_from_status(refused), true);
        return false;
    }

    const std::shared_ptr<grpc::Channel> channel = detail::make_channel(normalized);
    if (!detail::wait_until_connected(*channel, options.connect_timeout_ms, [&] { return call->stop_requested(); })) {
        if (call->stop_requested()) return true;  // stopped while connecting: not a failure
        // Takes the channel that never became ready out of the cache, so the next attempt starts
        // with a new one.
        detail::invalidate_cached_channel(endpoint, channel);
        StreamFailure failure;
        failure.code = static_cast<int>(grpc::StatusCode::UNAVAILABLE);
        failure.reason = "network_unavailable";
        failure.message = "Vorn could not establish its secure realtime connection within " +
                          std::to_string(whole_seconds_at_least_one(options.connect_timeout_ms)) +
                          " seconds. Retrying with a fresh connection.";
        report(failure, true);
        return false;
    }
    timing_line("Vorn runtime stream: channel connected in " + std::to_string(whole_ms_since(start)) +
                " ms scene=" + scene_uri + " workspace=" + workspace);

    const std::unique_ptr<v1::RuntimeUpdateService::Stub> stub = v1::RuntimeUpdateService::NewStub(channel);
    v1::LoadSceneRequest request;
    request.set_scene_uri(scene_uri);
    request.set_requested_revision(0);
    request.set_workspace(workspace);
    request.set_runtime_id(options.runtime_id);
    request.set_runtime_instance_id(options.runtime_instance_id);
    request.set_updates_only(options.updates_only);

    // An updates-only stream expects no snapshot. Setting the flag in advance switches off the
    // watchdog's deadline and lets a normal end count as success below.
    call->snapshot_received.store(options.updates_only);
    // Counted from here, so time spent on connecting does not reduce the time allowed for the
    // snapshot.
    call->first_snapshot_deadline =
        SteadyClock::now() + std::chrono::milliseconds(std::max<std::int64_t>(1, options.first_snapshot_timeout_ms));
    // From here on each way out has to go through stop_watchdog: destroying a thread that is still
    // joinable terminates the program.
    std::thread watchdog([&call = *call] { run_watchdog(call); });
    const auto stop_watchdog = [&] {
        call->finish();
        if (watchdog.joinable()) {
            watchdog.join();
        }
    };

    bool revision_gap = false;
    grpc::Status status;
    std::unique_ptr<grpc::ClientReader<v1::RuntimeCommand>> reader;
    try {
        reader = stub->StreamUpdates(&call->context, request);
        timing_line("Vorn runtime stream: RPC opened at " + std::to_string(whole_ms_since(start)) + " ms");
        v1::RuntimeCommand command;
        // Blocks until a command arrives, and returns false when the stream ends or is cancelled.
        while (reader->Read(&command)) {
            // A command that was read after the stop request is discarded, so no callback starts
            // for it.
            if (call->stop_requested()) {
                break;
            }
            switch (command.command_case()) {
            case v1::RuntimeCommand::kLoadSnapshot: {
                // Set before decoding, so that a large scene which arrived in time is not
                // cancelled while it is being converted.
                call->snapshot_received.store(true);
                const auto convert_start = SteadyClock::now();
                CookedSceneSnapshot snapshot = from_proto(command.load_snapshot());
                const auto decode_ms = whole_ms_since(convert_start);
                timing_line("Vorn runtime stream: snapshot received at " + std::to_string(whole_ms_since(start)) +
                            " ms decodeMs=" + std::to_string(decode_ms) + " revision=" +
                            std::to_string(snapshot.revision) + " entities=" +
                            std::to_string(snapshot.entities.size()) + " assets=" +
                            std::to_string(snapshot.assets.size()));
                on_snapshot(std::move(snapshot));
                break;
            }
            case v1::RuntimeCommand::kLiveEdit:
                timing_line("Vorn runtime stream: live edit received at " + std::to_string(whole_ms_since(start)) +
                            " ms revision=" + std::to_string(command.live_edit().revision()));
                // False from the callback means that the edit does not follow on from the client's
                // revision, so reading on would be pointless. The call is cancelled first, because
                // Finish would otherwise wait for the server to end the stream.
                if (!on_live_edit(from_proto(command.live_edit()))) {
                    call->context.TryCancel();
                    revision_gap = true;
                }
                break;
            case v1::RuntimeCommand::kAuthoringPreview:
                // Previews are optional; the snapshot and live edit callbacks are called without a
                // test and must be set.
                if (on_preview) {
                    on_preview(from_proto(command.authoring_preview()));
                }
                break;
            case v1::RuntimeCommand::kRuntimeControl:
                answer_control_request(*stub, normalized, command.runtime_control(), scene_uri, workspace, options);
                break;
            case v1::RuntimeCommand::COMMAND_NOT_SET:
                break;
            }
            // The `break` inside the switch leaves only the switch, so this second test is what
            // ends the loop.
            if (revision_gap) {
                break;
            }
        }
        status = reader->Finish();
    } catch (...) {
        // A throwing callback: the call is cancelled and finished so gRPC can
        // release it, and the watchdog is joined before the exception leaves.
        call->context.TryCancel();
        // Null if opening the stream was itself what threw.
        if (reader) {
            (void)reader->Finish();
        }
        stop_watchdog();
        throw;
    }
    // Joined before the flags are read, so `timed_out` can no longer change.
    stop_watchdog();

    // The caller may set the flag at any moment; it is read once so that the tests below agree
    // with each other.
    const bool stopped = call->stop_requested();
    const bool snapshot = call->snapshot_received.load();
    const bool timed_out = call->timed_out.load();

    // An OK status is on the list because a stream that ends normally without any snapshot is
    // suspicious too. A definite answer such as PERMISSION_DENIED shows that the connection works,
    // so its channel stays cached.
    const bool connection_suspect =
        timed_out || status.ok() || status.error_code() == grpc::StatusCode::UNKNOWN ||
        status.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED ||
        status.error_code() == grpc::StatusCode::INTERNAL || status.error_code() == grpc::StatusCode::UNAVAILABLE;
    if (!revision_gap && !snapshot && !stopped && connection_suspect) {
        detail::invalidate_cached_channel(endpoint, channel);
    }

    // Comes before the status test: the call was cancelled on purpose, and its status would
    // otherwise be reported as a failed request. Code 0 marks a failure that is not a gRPC error,
    // and no log line is written.
    if (revision_gap && !stopped) {
        report({0, "revision_gap",
                "Runtime update revision gap detected; resynchronizing from an authoritative snapshot."},
               false);
        return false;
    }
    // Also ahead of the status test, because the watchdog's cancellation would hide the real
    // cause.
    if (timed_out && !stopped) {
        report({static_cast<int>(grpc::StatusCode::DEADLINE_EXCEEDED), "scene_load_timeout",
                "Vorn connected, but the server did not send the scene within " +
                    std::to_string(whole_seconds_at_least_one(options.first_snapshot_timeout_ms)) +
                    " seconds. Retrying from a fresh stream."},
               true);
        return false;
    }
    // A requested stop is a normal end and is not reported, whatever the status. If a gap or
    // timeout came first the result is still false, without a call to the failure callback.
    if (stopped) {
        return !revision_gap && !timed_out;
    }
    if (!status.ok()) {
        report(failure_from_status(status), true);
        return false;
    }
    if (snapshot) {
        return true;
    }
    // Reached with an OK status but no snapshot. The reason is the same as for a real timeout, and
    // code 0 tells the two apart.
    report({0, "scene_load_timeout",
            "Vorn connected, but the scene stream ended before sending its first snapshot. Retrying."},
           true);
    return false;
}

}  // namespace tovel::transport
