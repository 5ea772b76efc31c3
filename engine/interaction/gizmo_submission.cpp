/*
 * Sends gizmo previews and final transform commits to the authoring service from background
 * threads, so the interaction code does not wait for the network. Four preview threads share a
 * queue that keeps the newest patch per session, and one commit thread takes all waiting commits
 * as a single batch. A host callback can take the previews over, and a host flag keeps commits out
 * of the queue. A batch refused after its retries has its previews cancelled on the server and
 * erased locally. The queues start closed, so start_gizmo_submit_workers must run before anything
 * is sent, and stopping drops waiting previews but still sends waiting commits.
 */
#include "engine/interaction/gizmo_submission.hpp"

#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/interaction/runtime_connection_services.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace tovel::runtime {

namespace {

// A waiting patch with the address read when it was submitted, so the sender needs no state lock.
struct PreviewSubmit {
    std::string authoring_address;
    AuthoringPreviewPatch patch;
};

// True for the phases that close a session, after which none of its earlier patches may arrive.
bool terminal(AuthoringPreviewPhase phase) {
    return phase == AuthoringPreviewPhase::end || phase == AuthoringPreviewPhase::cancel;
}

// Two independent halves, each guarded by its own mutex. Where lifecycle_mutex is needed as well,
// it is taken first; the worker threads do not take it, so they can be joined while it is held.
struct GizmoQueues {
    std::mutex preview_mutex;
    std::condition_variable preview_changed;
    std::deque<PreviewSubmit> previews;
    // Sends per session that have not returned yet. An entry is erased when it reaches zero, so
    // finding the key means something is in flight.
    std::map<std::string, int> previews_in_flight;
    // Sessions whose end or cancel is being sent; their other patches wait until it returns.
    std::set<std::string> terminal_in_flight;
    bool previews_closed = true;
    std::vector<std::thread> preview_threads;

    std::mutex commit_mutex;
    std::condition_variable commit_changed;
    std::deque<GizmoSubmitRequest> commits;
    // Newest revision learned from a commit answer or set from outside; 0 means none is known, and
    // the request's own base is used.
    std::uint64_t known_revision = 0;
    bool commits_closed = true;
    std::thread commit_thread;
    // Replaces the real sleep between commit attempts when set. Guarded by commit_mutex.
    std::function<void(std::chrono::milliseconds)> retry_sleeper;

    // Serialises starting and stopping the threads.
    std::mutex lifecycle_mutex;
};

// Never destroyed, like the stream bookkeeping: a thread alive at exit must
// not meet a destroyed std::thread.
GizmoQueues& queues() {
    static GizmoQueues* instance = new GizmoQueues;
    return *instance;
}

// Adds to both lists together, so that entry i of entity_paths names the entity of entry i in
// replace_components.
void append_entity(AuthoringPreviewPatch& patch, const std::string& path, StableEntityId id, const Transform& transform) {
    patch.entity_paths.push_back(path);
    patch.replace_components.push_back({id, {component_type_id_of<Transform>(), encode_transform_payload(transform)}});
}

// Fills in everything but the entities. The caller holds the state lock because client, scene and
// workspace are read from the state.
AuthoringPreviewPatch patch_header_locked(const RuntimeAppState& state, std::string session, std::uint64_t base,
                                          std::uint64_t sequence, AuthoringPreviewPhase phase) {
    AuthoringPreviewPatch patch;
    patch.session_id = std::move(session);
    patch.source_client_id = state.client_id;
    patch.scene_uri = state.scene_uri;
    patch.workspace = state.workspace;
    patch.base_revision = base;
    patch.sequence = sequence;
    patch.phase = phase;
    return patch;
}

void log_slow(const char* name, std::chrono::steady_clock::time_point started) {
    log_timing_if_slow(name, "duration",
                       std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
}

// The first request a sender may take: nothing of its session's END or
// CANCEL is in flight, and a terminal patch waits for every earlier send.
std::deque<PreviewSubmit>::iterator eligible_preview(GizmoQueues& q) {
    // With an update of session A in flight and A's end at the front, the end is passed over and a
    // patch of session B behind it can go. Two updates of A may be in flight at once, since
    // neither is terminal.
    return std::find_if(q.previews.begin(), q.previews.end(), [&](const PreviewSubmit& request) {
        const std::string& session = request.patch.session_id;
        if (q.terminal_in_flight.contains(session)) return false;
        return !terminal(request.patch.phase) || !q.previews_in_flight.contains(session);
    });
}

// Body of a preview thread: take an eligible patch, mark its session as in flight, send without
// the lock, then clear the mark. Taking and marking happen under one lock, so no other thread can
// see the patch gone but its session unmarked.
void run_gizmo_preview_submit_worker() {
    GizmoQueues& q = queues();
    for (;;) {
        PreviewSubmit request;
        {
            std::unique_lock lock(q.preview_mutex);
            std::deque<PreviewSubmit>::iterator found;
            // When the queue is closed the search is skipped and `found` stays unset, so the
            // closed check must come before its use. Otherwise the iterator remains valid because
            // the lock is held from the search to the erase.
            q.preview_changed.wait(lock, [&] { return q.previews_closed || (found = eligible_preview(q)) != q.previews.end(); });
            if (q.previews_closed) return;
            request = std::move(*found);
            q.previews.erase(found);
            ++q.previews_in_flight[request.patch.session_id];
            if (terminal(request.patch.phase)) q.terminal_in_flight.insert(request.patch.session_id);
        }
        // Fetched for each patch, so a change of services takes effect with the next send.
        const RuntimeConnectionServices services = runtime_connection_services();
        const auto started = std::chrono::steady_clock::now();
        if (services.submit_authoring_preview) services.submit_authoring_preview(request.authoring_address, request.patch);
        log_slow("gizmo-preview-rpc", started);
        {
            std::lock_guard lock(q.preview_mutex);
            const std::string& session = request.patch.session_id;
            if (--q.previews_in_flight[session] <= 0) q.previews_in_flight.erase(session);
            if (terminal(request.patch.phase)) q.terminal_in_flight.erase(session);
        }
        // A finished send can make a waiting end or cancel eligible, so waiting threads must look
        // again even though nothing was queued.
        q.preview_changed.notify_all();
    }
}

// Undoes the previews held for a refused batch, which would otherwise keep showing poses the
// server did not accept. The cancel is sent directly from the commit thread, before the state lock
// is taken, so the lock is not held during the call.
void cancel_refused_previews(const std::vector<GizmoSubmitRequest>& batch, const AuthoringEditResult& last,
                             const RuntimeConnectionServices& services) {
    for (const GizmoSubmitRequest& request : batch) {
        if (!request.final_commit || request.preview_session_id.empty()) continue;
        AuthoringPreviewPatch cancel;
        cancel.session_id = request.preview_session_id;
        cancel.source_client_id = request.client_id;
        cancel.scene_uri = request.scene_uri;
        cancel.workspace = request.workspace;
        // The refusal may report a newer revision than the drag began with: base 10 refused at
        // revision 12 cancels against 12, and a reported 0 falls back to 10.
        cancel.base_revision = last.revision != 0 ? last.revision : request.base_revision;
        cancel.phase = AuthoringPreviewPhase::cancel;
        if (services.submit_authoring_preview) services.submit_authoring_preview(request.authoring_address, cancel);
        RuntimeAppState& state = renderer_state();
        TimedStateLock lock("gizmo-cancel-preview");
        erase_preview_session_locked(state, request.preview_session_id);
        clear_preview_physics_suspension_locked(state, request.preview_session_id);
        // Must follow the erase, so that the transforms are computed without the cancelled
        // preview.
        refresh_runtime_transforms_locked(state);
    }
}

// Sends the batch as one call, so its operations share one answer. The batch must not be empty,
// because address, client, workspace and scene come from its first request.
void send_commit_batch(GizmoQueues& q, const std::vector<GizmoSubmitRequest>& batch, std::uint64_t base_revision) {
    std::vector<TransformCommitOperation> operations;
    operations.reserve(batch.size());
    for (const GizmoSubmitRequest& request : batch) {
        operations.push_back({request.entity_path, request.property_name, request.values});
    }
    const GizmoSubmitRequest& first = batch.front();
    const RuntimeConnectionServices services = runtime_connection_services();
    std::function<void(std::chrono::milliseconds)> sleeper;
    {
        std::lock_guard lock(q.commit_mutex);
        // Copied so that it can be called without commit_mutex; a pause must not block threads
        // that queue commits.
        sleeper = q.retry_sleeper;
    }
    AuthoringEditResult result;
    // Up to three attempts, with pauses of 80 ms and 160 ms between them, so a refused batch
    // spends 240 ms waiting besides the calls.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            const std::chrono::milliseconds pause(attempt == 1 ? 80 : 160);
            if (sleeper) {
                sleeper(pause);
            } else {
                std::this_thread::sleep_for(pause);
            }
        }
        const auto started = std::chrono::steady_clock::now();
        result = services.submit_transform_operations
                     ? services.submit_transform_operations(first.authoring_address, base_revision, operations,
                                                            first.client_id, first.workspace, first.scene_uri,
                                                            first.client_id)
                     : AuthoringEditResult{false, 0, "no authoring transport is installed"};
        log_slow("gizmo-final-commit-batch-rpc", started);
        if (result.accepted) break;
        // The next attempt builds on the revision the refusal reported. Base 10 refused with
        // revision 12 is tried again on 12; a refusal with revision 0 repeats the same base.
        if (result.revision != 0) base_revision = result.revision;
    }
    // A refusal's revision is kept too, so the next batch starts from it instead of repeating the
    // conflict.
    if (result.revision != 0) {
        std::lock_guard lock(q.commit_mutex);
        q.known_revision = result.revision;
    }
    if (!result.accepted) cancel_refused_previews(batch, result, services);
}

// Body of the single commit thread. Since it sends one batch at a time, commits queued meanwhile
// gather into the next batch, which can start from the revision the previous answer gave.
void run_gizmo_commit_submit_worker() {
    GizmoQueues& q = queues();
    for (;;) {
        std::vector<GizmoSubmitRequest> batch;
        std::uint64_t base_revision = 0;
        {
            std::unique_lock lock(q.commit_mutex);
            q.commit_changed.wait(lock, [&] { return !q.commits.empty() || q.commits_closed; });
            // A closed queue still sends what it holds before the thread ends.
            if (q.commits.empty()) return;
            batch.assign(std::make_move_iterator(q.commits.begin()), std::make_move_iterator(q.commits.end()));
            // The moved-from requests are still in the deque and must go before the lock is
            // released.
            q.commits.clear();
            // Requests carry the revision from the start of their drag, which an earlier commit
            // may have outdated, so the known one goes first.
            base_revision = q.known_revision != 0 ? q.known_revision : batch.front().base_revision;
        }
        send_commit_batch(q, batch, base_revision);
    }
}

}  // namespace

// One entity under a session id chosen by the caller; used for the local previews, where each
// target has its own session.
AuthoringPreviewPatch make_gizmo_preview_patch_locked(const RuntimeAppState& state, const std::string& session,
                                                     std::uint64_t base_revision, std::uint64_t sequence,
                                                     AuthoringPreviewPhase phase, const std::string& entity_path,
                                                     StableEntityId id, const Transform& transform) {
    AuthoringPreviewPatch patch = patch_header_locked(state, session, base_revision, sequence, phase);
    append_entity(patch, entity_path, id, transform);
    return patch;
}

// Several entities under the drag's own session id, for the server. Entries without a path are
// left out, so the patch can end up with no entities.
AuthoringPreviewPatch make_gizmo_preview_patch_locked(const RuntimeAppState& state, std::uint64_t base_revision,
                                                     std::uint64_t sequence, AuthoringPreviewPhase phase,
                                                     const std::vector<GizmoPreviewEntry>& entries) {
    AuthoringPreviewPatch patch =
        patch_header_locked(state, state.interaction.gizmo_drag_session_id, base_revision, sequence, phase);
    for (const GizmoPreviewEntry& entry : entries) {
        if (!entry.entity_path.empty()) append_entity(patch, entry.entity_path, entry.id, entry.transform);
    }
    return patch;
}

// Hands the patch to the host callback if there is one, otherwise to the preview queue. It takes
// the state lock to read the callback and address and releases it before calling out, so the
// caller must not hold that lock.
void submit_gizmo_preview(const AuthoringPreviewPatch& patch) {
    GizmoPreviewCallback callback;
    std::string address;
    {
        RuntimeAppState& state = renderer_state();
        TimedStateLock lock("gizmo-preview-callback", StateAccess::reads);
        callback = state.callbacks.on_gizmo_preview;
        address = state.authoring_address;
    }
    if (callback) {
        // The callback takes unsigned bytes, so the encoded std::byte data is viewed as such and
        // copied into a new vector.
        const std::vector<std::byte> bytes = encode_authoring_preview(patch);
        const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
        callback(std::vector<std::uint8_t>(first, first + bytes.size()), terminal(patch.phase));
        return;
    }
    GizmoQueues& q = queues();
    {
        std::lock_guard lock(q.preview_mutex);
        // At most one patch per session waits. If update 6 arrives while update 5 is still queued,
        // 6 takes its place in line and 5 is not sent. A queued end or cancel is not replaced by a
        // later update, which would leave the session open.
        const auto queued = std::find_if(q.previews.begin(), q.previews.end(), [&](const PreviewSubmit& request) {
            return request.patch.session_id == patch.session_id;
        });
        if (queued == q.previews.end()) {
            q.previews.push_back({address, patch});
        } else if (!(terminal(queued->patch.phase) && !terminal(patch.phase))) {
            *queued = {address, patch};
        }
    }
    q.preview_changed.notify_all();
}

// Reports live and final requests to the host callback, then queues the final ones unless the host
// submits commits itself. Requests without an entity path are skipped in both steps. The callback
// runs without the state lock and before anything is queued.
void report_gizmo_commit_requests(const std::vector<GizmoSubmitRequest>& requests) {
    TransformCommitCallback callback;
    bool host_commits = false;
    {
        RuntimeAppState& state = renderer_state();
        TimedStateLock lock("gizmo-commit-callback", StateAccess::reads);
        callback = state.callbacks.on_transform_commit;
        host_commits = state.host_submits_transform_commits;
    }
    for (const GizmoSubmitRequest& r : requests) {
        if (r.entity_path.empty() || !callback) continue;
        callback(r.entity_path, r.property_name, r.values[0], r.values[1], r.values[2], r.preview_session_id, r.final_commit,
                 r.duplicate_requested);
    }
    if (host_commits) return;
    GizmoQueues& q = queues();
    bool queued_any = false;
    {
        std::lock_guard lock(q.commit_mutex);
        for (const GizmoSubmitRequest& request : requests) {
            if (!request.final_commit || request.entity_path.empty()) continue;
            // A repeated commit of the same session, entity and property replaces the waiting
            // values in place. Requests that differ in property, such as the two of one drag
            // result, stay separate.
            const auto same = std::find_if(q.commits.begin(), q.commits.end(), [&](const GizmoSubmitRequest& queued) {
                return queued.preview_session_id == request.preview_session_id &&
                       queued.entity_path == request.entity_path && queued.property_name == request.property_name;
            });
            if (same == q.commits.end()) {
                q.commits.push_back(request);
            } else {
                *same = request;
            }
            queued_any = true;
        }
    }
    if (queued_any) q.commit_changed.notify_all();
}

// Drops commits still waiting in the queue and sets the base for later batches; revision 0 makes
// them use their requests' own base.
void reset_gizmo_commit_submit_state(std::uint64_t revision) {
    GizmoQueues& q = queues();
    std::lock_guard lock(q.commit_mutex);
    q.commits.clear();
    q.known_revision = revision;
}

std::uint64_t gizmo_commit_known_revision() {
    GizmoQueues& q = queues();
    std::lock_guard lock(q.commit_mutex);
    return q.known_revision;
}

void set_gizmo_commit_known_revision(std::uint64_t revision) {
    GizmoQueues& q = queues();
    std::lock_guard lock(q.commit_mutex);
    q.known_revision = revision;
}

// Opens each queue before starting its threads, since a thread that finds its queue closed and
// empty ends at once. Calling it again while the threads run does nothing.
void start_gizmo_submit_workers() {
    GizmoQueues& q = queues();
    std::lock_guard lifecycle(q.lifecycle_mutex);
    // The commit thread stands for the whole set: it is started last here and joined last when
    // stopping.
    if (q.commit_thread.joinable()) return;
    {
        std::lock_guard lock(q.preview_mutex);
        q.previews_closed = false;
    }
    for (int i = 0; i < 4; ++i) q.preview_threads.emplace_back(run_gizmo_preview_submit_worker);
    {
        std::lock_guard lock(q.commit_mutex);
        q.commits_closed = false;
    }
    q.commit_thread = std::thread(run_gizmo_commit_submit_worker);
}

// The senders are joined, not left to finish on their own: a refused commit
// batch takes the state lock and edits the previews, which shutdown empties
// without that lock, and a sender still running at the next start-up would
// take work from the reopened queues beside the new threads.
void stop_gizmo_submit_workers() {
    // The caller must not hold the state lock: the commit thread may need it to cancel refused
    // previews, and the join would then not return.
    GizmoQueues& q = queues();
    std::lock_guard lifecycle(q.lifecycle_mutex);
    {
        std::lock_guard lock(q.preview_mutex);
        q.previews_closed = true;
        // Waiting previews are dropped, whereas waiting commits are left for the commit thread to
        // send before it ends.
        q.previews.clear();
    }
    q.preview_changed.notify_all();
    for (std::thread& thread : q.preview_threads) thread.join();
    // Joined threads are removed so that the next start adds four new ones to an empty list.
    q.preview_threads.clear();
    {
        std::lock_guard lock(q.commit_mutex);
        q.commits_closed = true;
    }
    q.commit_changed.notify_all();
    if (q.commit_thread.joinable()) q.commit_thread.join();
}

// Takes effect with the next batch, since a running one uses its own copy. An empty function
// brings back the real sleep.
void set_gizmo_commit_retry_sleeper(std::function<void(std::chrono::milliseconds)> sleeper) {
    GizmoQueues& q = queues();
    std::lock_guard lock(q.commit_mutex);
    q.retry_sleeper = std::move(sleeper);
}

// Counts waiting patches, not those being sent, so 0 does not mean that all sends have finished.
std::size_t queued_gizmo_previews() {
    GizmoQueues& q = queues();
    std::lock_guard lock(q.preview_mutex);
    return q.previews.size();
}

// Likewise leaves out the batch the commit thread has already taken.
std::size_t queued_gizmo_commits() {
    GizmoQueues& q = queues();
    std::lock_guard lock(q.commit_mutex);
    return q.commits.size();
}

}  // namespace tovel::runtime
