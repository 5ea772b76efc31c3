#pragma once

// One subscription of a runtime to the project server's update stream, run to
// its end on the calling thread: connect (with a deadline), subscribe to a
// scene and workspace, wait for the first snapshot under a watchdog, hand every
// snapshot, live edit and preview to the callbacks, answer runtime control
// requests, and say how the stream ended. Reconnecting is the caller's job:
// call again, choosing the pause from the result and the failure report.

#include "client/transport/runtime_control.hpp"
#include "engine/core/scene/cooked_scene.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tovel::transport {

struct RuntimeStreamOptions {
    std::int64_t connect_timeout_ms = 5000;          // below 1 counts as 1
    std::int64_t first_snapshot_timeout_ms = 15000;  // below 1 counts as 1
    std::string runtime_id;
    std::string runtime_instance_id;  // also stamped on control responses
    bool updates_only = false;        // no snapshot is expected
    std::string authorization;        // per-call token; empty = the process-wide one
    // Answers control requests; without one they are refused.
    std::function<RuntimeControlResponse(const RuntimeControlRequest&)> control_handler;
};

// How an attempt failed. `reason` is one of "network_unavailable",
// "scene_load_timeout", "revision_gap", "project_not_found",
// "project_access_denied", "server_error", "login_required", "request_failed".
struct StreamFailure {
    int code = 0;  // gRPC status code
    std::string reason;
    std::string message;
};

using SnapshotCallback = std::function<void(CookedSceneSnapshot)>;
// True when the patch was applied; false when it does not fit the loaded
// revision, which ends the stream so the caller can resynchronise.
using LiveEditCallback = std::function<bool(LiveEditPatch)>;
using PreviewCallback = std::function<void(AuthoringPreviewPatch)>;
using StreamFailureCallback = std::function<void(const StreamFailure&)>;
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// True when the attempt ended cleanly: stopped by the flag, or the server ended
// the stream with OK after a snapshot (or on an updates-only stream), with no
// refused live edit and no first-snapshot timeout. Callbacks run on the calling
// thread, one at a time, in message order. `on_preview`, `stop` and
// `on_failure` may be empty. An exception from a callback cancels the stream and
// is passed on once the watchdog has been joined.
bool stream_runtime_updates(const std::string& endpoint, const std::string& scene_uri,
                            const SnapshotCallback& on_snapshot, const LiveEditCallback& on_live_edit,
                            const PreviewCallback& on_preview, StopFlag stop, bool log_failures,
                            const StreamFailureCallback& on_failure, const std::string& workspace,
                            RuntimeStreamOptions options);

}  // namespace tovel::transport
