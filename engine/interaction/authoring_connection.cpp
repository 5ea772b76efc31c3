/*
 * Runs the background threads that feed the shared renderer state from an authoring address: a
 * runtime stream that reconnects until it is replaced or stopped, and a tool stream that runs once
 * per start. Each start raises a generation number and creates a new stop flag, and a thread may
 * touch the state only while its own flag is clear and its generation is the latest. Replaced
 * threads are set aside and joined later, so a new connection does not wait for the old one. The
 * remaining entry points write scope, token and status into the same state under its lock and pass
 * the scope and token on to the installed services.
 */
#include "engine/interaction/authoring_connection.hpp"

#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/instanced_prim_paths.hpp"
#include "engine/interaction/live_edit_patches.hpp"
#include "engine/interaction/runtime_connection_services.hpp"
#include "engine/interaction/runtime_stream_policy.hpp"
#include "engine/interaction/snapshot_loading.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace tovel::runtime {

namespace {

// `finished` is shared with the running thread, which sets it as its last step, so an owner can
// tell whether a join would have to wait.
struct StreamThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

// The stream threads and their flags. `mutex` serialises starts and
// shutdown; it is taken before the state mutex, never inside it, and the
// stream threads themselves never take it.
struct AuthoringStreams {
    std::mutex mutex;
    StreamThread runtime_thread;
    StreamThread tool_thread;
    // Replaced threads that are not yet joined. They must stay here while joinable, because
    // destroying a joinable std::thread terminates the process.
    std::vector<StreamThread> retired;
    // Null before the first start and after a shutdown, hence the null tests before each store.
    // Every start makes a new flag and leaves the old one set for the thread that still holds it.
    StreamStopFlag runtime_stop;
    StreamStopFlag tool_stop;
    // Generations only rise, on each start and each shutdown, so a thread with an older number can
    // never become current again.
    std::atomic<std::uint64_t> runtime_generation{0};
    std::atomic<std::uint64_t> tool_generation{0};
    std::atomic<bool> runtime_active{false};
    std::atomic<bool> tool_active{false};
};

// Never destroyed: a thread still running at process exit must not meet a
// destroyed std::thread (which would terminate the process).
AuthoringStreams& streams() {
    static AuthoringStreams* instance = new AuthoringStreams;
    return *instance;
}

// What a runtime stream thread keeps of the state at its start.
struct RuntimeStreamIdentity {
    std::string address;
    std::string scene;
    std::string workspace;
    std::string client_id;
    std::string runtime_instance_id;
    std::string project_id;
    RuntimeConnectedCallback on_connected;
};

void print_log_line(const std::string& client_id, const std::string& event) {
    if (!runtime_logs_enabled()) return;
    std::cout << "Varev renderer [" + client_id + "] " + event + "\n" << std::flush;
}

// Joins retired threads that have finished (never the calling thread).
// Caller holds streams().mutex.
void join_finished_retired_threads(AuthoringStreams& s) {
    const auto self = std::this_thread::get_id();
    std::erase_if(s.retired, [&](StreamThread& retired) {
        if (!retired.thread.joinable()) return true;
        // A thread cannot join itself, and an unfinished one would block the caller; both stay for
        // a later sweep. The acquire load pairs with the release store in `launch`.
        if (retired.thread.get_id() == self || !retired.finished->load(std::memory_order_acquire)) return false;
        retired.thread.join();
        return true;
    });
}

// Hands a thread over without waiting for it; it is joined once finished.
// Caller holds streams().mutex.
void retire_stream_thread_without_blocking(AuthoringStreams& s, StreamThread& thread) {
    // Nothing to hand over before the first start or after a shutdown.
    if (!thread.thread.joinable()) return;
    s.retired.push_back(std::move(thread));
    thread = {};
    // Sweeps happen only here, so a finished thread may stay in `retired` until the next
    // replacement or shutdown.
    join_finished_retired_threads(s);
}

// Starts `body` on a new thread and marks it finished once it returns. An exception that escaped
// `body` would terminate the process, so the stream functions catch what their transport call
// throws.
StreamThread launch(std::function<void()> body) {
    StreamThread launched;
    launched.finished = std::make_shared<std::atomic<bool>>(false);
    launched.thread = std::thread([finished = launched.finished, body = std::move(body)] {
        body();
        finished->store(true, std::memory_order_release);
    });
    return launched;
}

// An installed `wait_before_retry` takes over the whole wait. Otherwise this sleeps in slices of
// at most 25 ms and tests `cancelled` between them: a 60 ms delay becomes roughly 25, 25 and 10,
// and a cancel is noticed after about one slice.
void wait_before_next_attempt(const RuntimeConnectionServices& services, std::chrono::milliseconds delay,
                              const std::function<bool()>& cancelled) {
    if (services.wait_before_retry) {
        services.wait_before_retry(delay, cancelled);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + delay;
    while (!cancelled()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(25),
                                                                                  deadline - now));
    }
}

// Body of the runtime thread. Each pass of the loop is one connection attempt: read the token,
// stream until the transport returns, publish the outcome, then wait. The loop is left only when
// the thread is no longer current.
void run_runtime_stream(const RuntimeStreamIdentity& id, const StreamStopFlag& stop, std::uint64_t generation) {
    RuntimeAppState& state = renderer_state();
    AuthoringStreams& s = streams();
    // Handlers test this before taking the state lock, to drop stale work cheaply, and again while
    // holding it, because a new connect may have come in during the wait for the lock.
    const auto current = [&] {
        return !stop->load(std::memory_order_acquire) && s.runtime_generation.load() == generation;
    };
    // Counts ended attempts over the thread's whole life; a successful connection does not reset
    // it.
    int attempts = 0;
    while (current()) {
        RuntimeStreamAttempt attempt;
        attempt.address = id.address;
        attempt.scene = id.scene;
        attempt.workspace = id.workspace;
        attempt.runtime_id = id.client_id;
        attempt.runtime_instance_id = id.runtime_instance_id;
        {
            TimedStateLock lock(attempts == 0 ? "runtime-stream-token" : "runtime-stream-retry-status");
            if (!current()) break;
            // The first attempt leaves the status alone, since `begin_connection_locked` has just
            // set it.
            if (attempts > 0) {
                state.status_text = "Connecting to " + id.address;
                // `status_kind` changes only while there is nothing to draw; with a scene on
                // screen only the text reports the reconnect.
                if (state.render_items.empty()) state.status_kind = "connecting";
            }
            // Read at every attempt: a sign-out or a new sign-in reaches the
            // next attempt instead of the token captured when the thread began.
            attempt.bearer_token = state.auth_token;
        }
        if (attempts > 0) print_log_line(id.client_id, "reconnecting to " + id.address);

        RuntimeStreamFailure failure;
        // Belongs to one attempt, so `on_connected` is called again for the first snapshot after a
        // reconnect. The handlers below capture this and other locals by reference, so the
        // transport must not call them after it has returned.
        std::atomic<bool> snapshot_received{false};
        RuntimeStreamHandlers handlers;
        handlers.on_snapshot = [&](CookedSceneSnapshot snapshot) {
            if (!current()) return;
            const bool already_received = snapshot_received.exchange(true);
            performance_trace_instant("network", "Runtime snapshot received", snapshot.revision,
                                      snapshot.entities.size());
            {
                TimedStateLock lock("snapshot-apply");
                if (!current()) return;
                load_cooked_snapshot_locked(state, snapshot);
                print_log_line(id.client_id, "loaded snapshot revision " + std::to_string(snapshot.revision));
            }
            // Called after the state lock is released, so the callback may take that lock itself.
            if (!already_received && id.on_connected && current()) {
                id.on_connected(id.address, id.scene, id.workspace, id.project_id);
            }
        };
        handlers.on_live_edit = [&](LiveEditPatch patch) {
            if (!current()) return false;
            performance_trace_instant("network", "Live edit received", patch.base_revision, patch.revision);
            TimedStateLock lock("live-patch-apply");
            // A stale stream answers false, just as it does before the lock, and the patch is not
            // applied.
            if (!current()) return false;
            return apply_live_edit_patch_locked(state, patch);
        };
        handlers.on_preview = [&](AuthoringPreviewPatch patch) {
            if (!current()) return;
            TimedStateLock lock("authoring-preview-apply");
            if (!current() || !state.apply_authoring_previews) return;
            const bool changed = apply_authoring_preview_locked(state, patch, PreviewApplySource::remote);
            // Transforms are refreshed only when a cancel really changed something.
            if (changed && patch.phase == AuthoringPreviewPhase::cancel) refresh_runtime_transforms_locked(state);
        };
        handlers.on_failure = [&](const RuntimeStreamFailure& reported) { failure = reported; };
        // Neither stop nor generation is tested: the server waits for an answer.
        handlers.on_control = [](const VarevRuntimeControlRequest& request) {
            return varev_renderer_runtime_control(request);
        };

        // Fetched anew for each attempt, so a transport installed later is picked up by the next
        // retry.
        const RuntimeConnectionServices services = runtime_connection_services();
        bool ended_cleanly = false;
        if (!services.stream_runtime_updates) {
            // A missing transport counts as a failed attempt: it sets the status and is retried
            // like any other failure.
            failure = {0, "request_failed", "no runtime transport is installed"};
        } else {
            try {
                ended_cleanly = services.stream_runtime_updates(attempt, handlers, stop);
            } catch (const std::exception& error) {
                // A failing handler ends the attempt, never the thread.
                failure = {0, "request_failed", error.what()};
            } catch (...) {
                failure = {0, "request_failed", {}};
            }
        }
        // A stopped or replaced stream leaves here without writing a status, which by now belongs
        // to its successor.
        if (!current()) break;

        ConnectionIssueCallback on_issue;
        {
            TimedStateLock lock("runtime-stream-status");
            if (!current()) break;
            state.status_text = runtime_stream_status_text(ended_cleanly, failure);
            if (state.render_items.empty()) state.status_kind = ended_cleanly ? "disconnected" : "searching";
            // Copied under the lock and called after it, so the host callback does not run with
            // the state locked.
            on_issue = state.callbacks.on_connection_issue;
        }
        if (on_issue && runtime_stream_reports_issue(ended_cleanly, failure, snapshot_received.load())) {
            on_issue(runtime_stream_issue_reason(failure), failure.message);
        }
        ++attempts;
        // `attempts` is already raised, so the first retry asks for the delay of attempt 1. The
        // wait ends early once the thread is replaced or stopped.
        wait_before_next_attempt(services, runtime_stream_retry_delay(attempts, ended_cleanly, failure),
                                 [&] { return !current(); });
    }
    // A replaced thread sees a newer generation and leaves the flag to its successor.
    if (s.runtime_generation.load() == generation) s.runtime_active.store(false, std::memory_order_release);
}

void run_tool_stream(const std::string& address, const std::string& client_id, const StreamStopFlag& stop,
                     std::uint64_t generation) {
    RuntimeAppState& state = renderer_state();
    AuthoringStreams& s = streams();
    const auto current = [&] {
        return !stop->load(std::memory_order_acquire) && s.tool_generation.load() == generation;
    };
    ToolStreamHandlers handlers;
    // Other clients' selections reach the renderer through the host's
    // remote-selection entry; the event itself changes nothing here.
    handlers.on_selection = [] {};
    handlers.on_stage_changed = [&](const std::vector<ToolPrimChange>& changes) {
        // An empty change list returns before taking the state lock.
        if (changes.empty() || !current()) return;
        TimedStateLock lock("tool-stage-changes");
        if (!current()) return;
        apply_tool_prim_changes(state.instanced_prim_paths, changes);
    };
    const RuntimeConnectionServices services = runtime_connection_services();
    // With no tool transport installed the thread falls straight through and clears its active
    // flag.
    if (services.stream_tool_state) {
        try {
            services.stream_tool_state(address, client_id, handlers, stop);
        } catch (...) {
            // The tool stream has no retry loop; its end is its report.
        }
    }
    // Clearing the flag lets a later `start_tool_stream_if_needed(false)` start a new stream after
    // this one has ended by itself.
    if (s.tool_generation.load() == generation) s.tool_active.store(false, std::memory_order_release);
}

// The "connect" column of the scene reset table, with the connect's own steps.
void begin_connection_locked(RuntimeAppState& state, const std::string& address, const std::string& scene,
                             const std::string& workspace) {
    // Must compare before the assignments below, or the values would always be equal. Reconnecting
    // to the same scene and workspace keeps the paths, even at another address.
    if (scene != state.scene_uri || workspace != state.workspace) state.instanced_prim_paths.clear();
    state.authoring_address = address;
    state.scene_uri = scene;
    state.workspace = workspace;
    state.connect_started_at = std::chrono::steady_clock::now();
    state.world.begin_scene_establishment();
    state.status_text = "Connecting to " + address;
    state.awaiting_first_snapshot = true;
    if (state.render_items.empty()) state.status_kind = "connecting";
    reset_scene_state_for_connect_locked(state);
}

}  // namespace

// Replaces any running runtime stream without waiting for it. The streams mutex is held to the
// end, so two connects cannot mix their steps.
void start_runtime_stream(std::string address, std::string scene, std::string workspace) {
    AuthoringStreams& s = streams();
    RuntimeAppState& state = renderer_state();
    std::lock_guard streams_lock(s.mutex);
    if (s.runtime_stop) s.runtime_stop->store(true, std::memory_order_release);
    // Raised before the state lock is taken below. An old handler that already holds that lock
    // finishes its write before the reset; one that gets the lock afterwards fails its `current()`
    // test.
    const std::uint64_t generation = ++s.runtime_generation;
    retire_stream_thread_without_blocking(s, s.runtime_thread);
    // The transport is given only the flag, not the generation, so clearing and reusing the old
    // flag would let the old transport run on.
    StreamStopFlag stop = std::make_shared<std::atomic<bool>>(false);
    s.runtime_stop = stop;
    s.runtime_active.store(true, std::memory_order_release);

    RuntimeStreamIdentity id;
    std::string log_line;
    {
        std::lock_guard lock(state.mutex);
        begin_connection_locked(state, address, scene, workspace);
        // Filled by position: six strings in a row, so two swapped values would still compile.
        // Taken under the same lock as the reset, so the identity matches the state the connect
        // has just set.
        id = {address, scene, workspace, state.client_id, state.client_instance_id, state.project_id,
              state.callbacks.on_runtime_connected};
        log_line = "connecting to " + address + " scene " + scene + " workspace " +
                   (workspace.empty() ? std::string("main") : workspace) +
                   (state.tool_mode ? " (tool)" : " (player)") +
                   (state.simulation_playing ? " simulation=playing" : " simulation=paused");
    }
    print_log_line(id.client_id, log_line);
    // The lambda owns copies of the identity and the flag, which therefore outlive a later
    // replacement of `runtime_stop`.
    s.runtime_thread = launch([id = std::move(id), stop, generation] { run_runtime_stream(id, stop, generation); });
}

// With `restart` a running tool stream is replaced; without it a stream is started only if none is
// active.
void start_tool_stream_if_needed(bool restart) {
    AuthoringStreams& s = streams();
    RuntimeAppState& state = renderer_state();
    std::lock_guard streams_lock(s.mutex);
    std::string address;
    std::string client_id;
    {
        std::lock_guard lock(state.mutex);
        // Outside tool mode nothing happens, even with `restart`; a tool stream that is already
        // running is left as it is.
        if (!state.tool_mode) return;
        address = state.authoring_address;
        client_id = state.client_id;
    }
    if (restart) {
        if (s.tool_stop) s.tool_stop->store(true, std::memory_order_release);
        retire_stream_thread_without_blocking(s, s.tool_thread);
        s.tool_active.store(true, std::memory_order_release);
    } else {
        bool expected = false;
        // Tests and claims the flag in one step; if it was already true, the running stream stays.
        if (!s.tool_active.compare_exchange_strong(expected, true)) return;
        // The last stream may have ended by itself and still be unjoined. Assigning over a
        // joinable std::thread would terminate the process, so it is retired first.
        if (s.tool_thread.thread.joinable()) retire_stream_thread_without_blocking(s, s.tool_thread);
    }
    const std::uint64_t generation = ++s.tool_generation;
    StreamStopFlag stop = std::make_shared<std::atomic<bool>>(false);
    s.tool_stop = stop;
    s.tool_thread = launch([address = std::move(address), client_id = std::move(client_id), stop, generation] {
        run_tool_stream(address, client_id, stop, generation);
    });
}

// Stops both streams and waits for current and retired threads alike. The handles are moved out
// under the mutex and joined after its release, so the mutex is not held for as long as a stream
// takes to end.
void stop_authoring_streams() {
    AuthoringStreams& s = streams();
    std::vector<StreamThread> to_join;
    {
        std::lock_guard streams_lock(s.mutex);
        ++s.runtime_generation;
        ++s.tool_generation;
        if (s.runtime_stop) s.runtime_stop->store(true, std::memory_order_release);
        if (s.tool_stop) s.tool_stop->store(true, std::memory_order_release);
        to_join.push_back(std::move(s.runtime_thread));
        to_join.push_back(std::move(s.tool_thread));
        for (StreamThread& retired : s.retired) to_join.push_back(std::move(retired));
        s.runtime_thread = {};
        s.tool_thread = {};
        s.retired.clear();
    }
    const auto self = std::this_thread::get_id();
    for (StreamThread& thread : to_join) {
        if (!thread.thread.joinable()) continue;
        // When a stream thread itself makes this call, joining would be a self-join. Detaching
        // lets its handle be destroyed, and the thread leaves at its next `current()` test.
        if (thread.thread.get_id() == self) {
            thread.thread.detach();
        } else {
            thread.thread.join();
        }
    }
    {
        std::lock_guard streams_lock(s.mutex);
        // The ended threads saw a raised generation and did not clear these flags, so it is done
        // here.
        s.runtime_active.store(false, std::memory_order_release);
        s.tool_active.store(false, std::memory_order_release);
        s.runtime_stop.reset();
        s.tool_stop.reset();
    }
    const RuntimeConnectionServices services = runtime_connection_services();
    // Comes after the joins, when no joined thread can still be inside a transport call.
    if (services.shutdown_live_update_client) services.shutdown_live_update_client();
}

// Hands token and scope to whichever services are installed. It does not write `state.auth_token`,
// which is where stream attempts read their token.
void publish_startup_token_and_scope(const std::string& token, const std::string& project_id,
                                     const std::string& scene, const std::string& workspace,
                                     const std::string& client_id) {
    const RuntimeConnectionServices services = runtime_connection_services();
    if (services.set_authorization_bearer_token) services.set_authorization_bearer_token(token);
    if (services.set_native_asset_bearer_token) services.set_native_asset_bearer_token(token, {});
    if (services.set_native_asset_request_scope) {
        services.set_native_asset_request_scope(project_id, scene, workspace, client_id);
    }
}

// A value that differs from one read earlier means that the runtime stream has since been started
// anew or stopped.
std::uint64_t runtime_stream_generation() { return streams().runtime_generation.load(); }
bool runtime_stream_active() { return streams().runtime_active.load(std::memory_order_acquire); }
bool tool_stream_active() { return streams().tool_active.load(std::memory_order_acquire); }

void varev_renderer_connect_to_authoring(const std::string& address, const std::string& scene,
                                         const std::string& workspace, const std::string& project_id) {
    RuntimeAppState& state = renderer_state();
    {
        std::lock_guard lock(state.mutex);
        // Set before `start_runtime_stream`, which copies it into the thread's identity. Scene and
        // workspace are left to that call, because it compares them with the old values first.
        state.project_id = project_id;
        // Published under the state mutex: the native client's mutex comes second.
        const RuntimeConnectionServices services = runtime_connection_services();
        if (services.set_native_asset_request_scope) {
            services.set_native_asset_request_scope(project_id, scene, workspace, state.client_id);
        }
    }
    // The state lock must be released by now: both starts take the streams mutex first and then
    // the state mutex.
    start_runtime_stream(address, scene, workspace);
    // Comes second because the tool stream takes its address from the state that the runtime start
    // has just written.
    start_tool_stream_if_needed(true);
}

// Changes the scope in the state without starting a stream; a running runtime thread keeps the
// identity it began with. Unlike a connect, a change of project alone also clears the prim paths.
void varev_renderer_set_runtime_scope(const std::string& project_id, const std::string& scene,
                                      const std::string& workspace) {
    RuntimeAppState& state = renderer_state();
    std::string instance_id;
    {
        TimedStateLock lock("runtime-scope");
        if (project_id != state.project_id || scene != state.scene_uri || workspace != state.workspace) {
            state.instanced_prim_paths.clear();
        }
        state.project_id = project_id;
        state.scene_uri = scene;
        state.workspace = workspace;
        instance_id = state.client_instance_id;
    }
    performance_trace_set_scope(project_id, workspace, scene, instance_id);
}

// Stores the token for the next stream attempt and passes it to the services after releasing the
// state lock. A stream that is already open is not restarted.
void varev_renderer_set_auth_token(const std::string& token, const std::string& issued_for) {
    RuntimeAppState& state = renderer_state();
    {
        TimedStateLock lock("auth-token");
        state.auth_token = token;
    }
    const RuntimeConnectionServices services = runtime_connection_services();
    if (services.set_authorization_bearer_token) services.set_authorization_bearer_token(token);
    if (services.set_native_asset_bearer_token) services.set_native_asset_bearer_token(token, issued_for);
}

void varev_renderer_set_connection_status(const std::string& text) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("connection-status");
    state.status_text = text;
    // With nothing to draw, the same text also becomes the status kind.
    if (state.render_items.empty()) state.status_kind = text;
}

void varev_renderer_set_ui_safe_area(float left, float top, float right, float bottom) {
    // Negative, infinite and NaN insets become 0, so (-3, NaN, 12, 8) is stored as {0, 0, 12, 8}.
    const auto sane = [](float value) { return std::isfinite(value) && value > 0.0f ? value : 0.0f; };
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("ui-safe-area");
    state.safe_area_insets = {sane(left), sane(top), sane(right), sane(bottom)};
}

}  // namespace tovel::runtime
