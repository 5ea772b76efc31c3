// The runtime and tool streams of the authoring connection against a scripted
// project server on 127.0.0.1. Reconnect delays go through a recording clock
// that the test releases, so no test sleeps through a delay.

#include "client/runtime_binding/runtime_transport_binding.hpp"
#include "client/transport/channels.hpp"
#include "client/transport/test_support/fake_project_server.hpp"
#include "client/wire/proto_convert.hpp"
#include "engine/interaction/authoring_connection.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace tovel::runtime {
namespace {

namespace v1 = protocol::v1;
using transport::testing::FakeProjectServer;
using transport::testing::StreamScript;
using namespace std::chrono_literals;

// Records every pause before a reconnect and holds the thread there until the
// test releases that wait (or the stream is stopped).
class RecordingRetryClock {
public:
    // Each call adds its delay first, so `index` is the number of this wait, counted from 1, and
    // stays fixed while the thread is held. With `released_` at 1 the first wait returns and the
    // second one holds.
    void wait(std::chrono::milliseconds delay, const std::function<bool()>& cancelled) {
        std::unique_lock lock(mutex_);
        delays_.push_back(delay);
        changed_.notify_all();
        const std::size_t index = delays_.size();
        // The stop flag is an atomic nobody signals: look at it between wake-ups.
        while (!cancelled() && released_ < index) changed_.wait_for(lock, 5ms);
    }
    // Returns true once at least `count` waits have begun, even if some have already been let go.
    // The 20 s limit turns a missing reconnect into a failed test instead of a hang.
    bool wait_for_waits(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return delays_.size() >= count; });
    }
    // `count` is a running total, not a number of further waits, and may run ahead of them: after
    // release(6) the first six waits return at once and the seventh holds. The maximum keeps a
    // smaller later call from taking a release back.
    void release(std::size_t count) {
        std::lock_guard lock(mutex_);
        released_ = std::max(released_, count);
        changed_.notify_all();
    }
    void release_all() { release(std::numeric_limits<std::size_t>::max()); }
    std::vector<std::chrono::milliseconds> delays() {
        std::lock_guard lock(mutex_);
        return delays_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::chrono::milliseconds> delays_;
    // The highest wait number that may pass; 0 holds the very first wait.
    std::size_t released_ = 0;
};

// One on_runtime_connected call, with the renderer's status text as it read at the moment of the
// call.
struct ConnectedCall {
    std::string address, scene, workspace, project_id, status;
};

// Host callbacks as a host would record them.
struct HostRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ConnectedCall> connected;
    std::vector<std::pair<std::string, std::string>> issues;

    // The predicate runs with `mutex` held, so it reads the record directly and must not lock it
    // again.
    template <class Predicate>
    bool wait(Predicate predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return predicate(*this); });
    }
};

// A scene with a single box: entity 1 at /World/Box, moved to `x`. move_command addresses the same
// id, so the box's position shows which message was applied last.
CookedSceneSnapshot scene(std::uint64_t revision, float x = 0.0f) {
    CookedSceneSnapshot snapshot;
    snapshot.revision = revision;
    snapshot.entities.push_back(tovel::test::cooked(
        1, {tovel::test::record_of(tovel::test::transform_at(x, 0, 0)), tovel::test::record_of(RenderShape{})},
        std::nullopt, "/World/Box"));
    return snapshot;
}

v1::RuntimeCommand snapshot_command(const CookedSceneSnapshot& snapshot) {
    v1::RuntimeCommand command;
    *command.mutable_load_snapshot() = transport::to_proto(snapshot);
    return command;
}

// A patch that moves entity 1 and is meant for a runtime standing at `base`. After a snapshot at
// revision 5, move_command(5, 6, 2.0f) fits, while a patch based on 3 does not.
v1::RuntimeCommand move_command(std::uint64_t base, std::uint64_t revision, float x) {
    LiveEditPatch patch;
    patch.base_revision = base;
    patch.revision = revision;
    patch.replace_components.push_back({StableEntityId{1}, tovel::test::record_of(tovel::test::transform_at(x, 0, 0))});
    v1::RuntimeCommand command;
    *command.mutable_live_edit() = transport::to_proto(patch);
    return command;
}

// The stream ends with `end` once its steps have run: OK is a clean end and any other status a
// failure. A script whose last step is hold_until_cancelled stays open until the client goes.
StreamScript script(std::vector<transport::testing::StreamStep> steps, grpc::Status end = grpc::Status::OK) {
    return {std::move(steps), std::move(end)};
}

// Runs the real transport against the scripted server and replaces just the wait before a retry. A
// held wait keeps the stream thread still between two attempts, which gives the tests a steady
// point at which to read the state.
class AuthoringStream : public ::testing::Test {
protected:
    void SetUp() override {
        RuntimeConnectionServices services = make_transport_runtime_connection_services();
        services.wait_before_retry = [clock = &clock_](std::chrono::milliseconds delay,
                                                       const std::function<bool()>& cancelled) {
            clock->wait(delay, cancelled);
        };
        install_runtime_connection_services(std::move(services));
        // The renderer state is shared by the whole process, so what an earlier test left in these
        // fields is cleared before a stream starts.
        RuntimeAppState& state = renderer_state();
        std::lock_guard lock(state.mutex);
        state.callbacks = {};
        state.callbacks.on_runtime_connected = [host = &host_](const std::string& address, const std::string& scene,
                                                                const std::string& workspace,
                                                                const std::string& project_id) {
            // The host may call back into the renderer: the state lock is free here.
            std::string status;
            {
                // The state lock is released before the host's mutex is taken, so this callback
                // never holds both. It would deadlock here if the renderer called it with the
                // state lock held.
                std::lock_guard state_lock(renderer_state().mutex);
                status = renderer_state().status_text;
            }
            std::lock_guard lock(host->mutex);
            host->connected.push_back({address, scene, workspace, project_id, status});
            host->changed.notify_all();
        };
        state.callbacks.on_connection_issue = [host = &host_](const std::string& reason, const std::string& message) {
            std::lock_guard lock(host->mutex);
            host->issues.emplace_back(reason, message);
            host->changed.notify_all();
        };
        state.tool_mode = false;
        state.apply_authoring_previews = false;
        state.interaction = {};
        state.auth_token.clear();
        state.client_id = "runtime-A";
        state.instanced_prim_paths.clear();
    }

    // The clock is released first so that no stream thread stays in a wait while it is being
    // stopped. The streams end before the server and the services go, as their threads use both.
    void TearDown() override {
        clock_.release_all();
        stop_authoring_streams();
        server_.shutdown();
        install_runtime_connection_services({});
        transport::shutdown_live_update_client();
    }

    // The result is returned by value, so what the caller compares is a copy taken under the lock.
    // `read` must not lock the state mutex itself.
    template <class Read>
    auto read_state(Read read) {
        std::lock_guard lock(renderer_state().mutex);
        return read(renderer_state());
    }

    // Waits (bounded) until the state shows what the predicate asks for.
    template <class Predicate>
    bool state_becomes(Predicate predicate) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            // The lock is taken anew for each look, which lets the stream thread apply messages in
            // between.
            if (read_state(predicate)) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    FakeProjectServer server_;
    RecordingRetryClock clock_;
    HostRecord host_;
};

TEST_F(AuthoringStream, EverySnapshotAttemptConnectsOnceAndACleanEndWaits3000) {
    // Two snapshots, then a clean end. The second script serves the reconnect, since each attempt
    // takes the next script in order.
    server_.script_runtime_stream(script({transport::testing::send(snapshot_command(scene(3))),
                                          transport::testing::send(snapshot_command(scene(4)))}));
    server_.script_runtime_stream(script({transport::testing::send(snapshot_command(scene(7)))}));
    varev_renderer_connect_to_authoring(server_.address(), "scenes/a.usda", "ws-1", "project-1");

    // Once the first wait has begun, the first attempt is over and its thread is held, so the
    // counts and the status below can no longer move.
    ASSERT_TRUE(clock_.wait_for_waits(1));
    {
        std::lock_guard lock(host_.mutex);
        ASSERT_EQ(host_.connected.size(), 1u) << "two snapshots of one attempt connect once";
        EXPECT_EQ(host_.connected[0].address, server_.address());
        EXPECT_EQ(host_.connected[0].scene, "scenes/a.usda");
        EXPECT_EQ(host_.connected[0].workspace, "ws-1");
        EXPECT_EQ(host_.connected[0].project_id, "project-1");
        // The status was recorded inside the callback, so this shows that it is set before the
        // host hears of the connection.
        EXPECT_EQ(host_.connected[0].status, "Connected");
    }
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.status_text; }), "Disconnected");
    // The later of the two snapshots, 3 and then 4, is the one in place.
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.applied_revision; }), 4u);
    EXPECT_EQ(clock_.delays(), std::vector<std::chrono::milliseconds>{3000ms});

    // Lets just the first wait pass; the second attempt's clean end then stops at wait 2.
    clock_.release(1);
    ASSERT_TRUE(host_.wait([](HostRecord& h) { return h.connected.size() == 2; })) << "the reconnect connects again";
    ASSERT_TRUE(clock_.wait_for_waits(2));
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.applied_revision; }), 7u);
    EXPECT_TRUE(host_.issues.empty());

    const auto requests = server_.calls("StreamUpdates");
    ASSERT_GE(requests.size(), 2u);
    const auto first = requests[0].as<v1::LoadSceneRequest>();
    EXPECT_EQ(first.scene_uri(), "scenes/a.usda");
    EXPECT_EQ(first.workspace(), "ws-1");
    EXPECT_EQ(first.runtime_id(), "runtime-A");
    EXPECT_FALSE(first.updates_only()) << "every attempt asks for a full snapshot";
}

TEST_F(AuthoringStream, AStalePatchShowsOutOfSyncAndTheGapResynchronisesAtOnceFromAFreshSnapshot) {
    // Snapshot 5 and the patch from 5 to 6 fit. The patch from 3 to 4 does not, as the runtime
    // stands at 6. The server then keeps the stream open, so it is the client that must end it.
    server_.script_runtime_stream(script({transport::testing::send(snapshot_command(scene(5))),
                                          transport::testing::send(move_command(5, 6, 2.0f)),
                                          transport::testing::send(move_command(3, 4, 9.0f)),
                                          transport::testing::hold_until_cancelled()}));
    server_.script_runtime_stream(
        script({transport::testing::send(snapshot_command(scene(9, -1.0f))), transport::testing::hold_until_cancelled()}));
    varev_renderer_connect_to_authoring(server_.address(), "scenes/a.usda", "", "project-1");

    // Even a delay of zero goes through the clock, which holds the runtime between the gap and the
    // fresh snapshot, where the next lines look at it.
    ASSERT_TRUE(clock_.wait_for_waits(1));
    EXPECT_EQ(clock_.delays()[0], 0ms) << "a revision gap reconnects at once";
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.status_text; }), "Resynchronizing");
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.applied_revision; }), 6u) << "the fitting patch applied";
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.world.entity_registry.transform(StableEntityId{1})->translation[0]; }),
              2.0f)
        << "the stale patch changed nothing";
    EXPECT_TRUE(host_.issues.empty()) << "a revision gap is not a connection issue";

    clock_.release(1);
    ASSERT_TRUE(host_.wait([](HostRecord& h) { return h.connected.size() == 2; }));
    // Revision 9 and x = -1 occur only in the second script's snapshot, so they can come neither
    // from the old world nor from the dropped patch, which had x = 9.
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.applied_revision; }), 9u);
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.status_text; }), "Connected");
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.world.entity_registry.transform(StableEntityId{1})->translation[0]; }),
              -1.0f);
}

TEST_F(AuthoringStream, FailuresBackOffFrom750To2000AndReachTheHostOnlyBeforeASnapshot) {
    const grpc::Status down(grpc::StatusCode::UNAVAILABLE, "server down");
    // Seven failing attempts in all: the first delivers a snapshot before it fails, the other six
    // fail with nothing sent.
    server_.script_runtime_stream(script({transport::testing::send(snapshot_command(scene(2)))}, down));
    for (int i = 0; i < 6; ++i) server_.script_runtime_stream(script({}, down));
    varev_renderer_connect_to_authoring(server_.address(), "scenes/a.usda", "", "");
    // Given ahead of time, so the first six waits pass without the test stepping them. The seventh
    // holds, which leaves no eighth attempt to disturb the checks.
    clock_.release(6);
    ASSERT_TRUE(clock_.wait_for_waits(7));
    // The delay grows by 250 ms with each failure and stops at 2000 ms: 750 + 5 x 250 = 2000 for
    // the sixth, and the seventh stays there.
    EXPECT_EQ(clock_.delays(),
              (std::vector<std::chrono::milliseconds>{750ms, 1000ms, 1250ms, 1500ms, 1750ms, 2000ms, 2000ms}));
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.status_text; }), "Connection failed: server down");
    std::lock_guard lock(host_.mutex);
    ASSERT_EQ(host_.issues.size(), 6u) << "the attempt that had a snapshot is not reported";
    for (const auto& [reason, message] : host_.issues) {
        EXPECT_EQ(reason, "network_unavailable");
        EXPECT_EQ(message, "server down");
    }
}

TEST_F(AuthoringStream, ASignOutReachesTheNextAttempt) {
    const grpc::Status refused(grpc::StatusCode::UNAVAILABLE, "try again");
    server_.script_runtime_stream(script({}, refused));
    server_.script_runtime_stream(script({transport::testing::hold_until_cancelled()}));
    varev_renderer_set_auth_token("token-1");
    varev_renderer_connect_to_authoring(server_.address(), "scenes/a.usda", "", "");
    ASSERT_TRUE(clock_.wait_for_waits(1));
    // The sign-out happens while the thread is held between attempts, so it surely comes after the
    // first request and before the second.
    varev_renderer_set_auth_token("");
    clock_.release(1);
    ASSERT_TRUE(server_.wait_for_calls("StreamUpdates", 2));
    const auto calls = server_.calls("StreamUpdates");
    // Comparing the whole list also shows that the header was sent exactly once.
    EXPECT_EQ(calls[0].authorization, std::vector<std::string>{"Bearer token-1"});
    EXPECT_TRUE(calls[1].authorization.empty()) << "the signed-out attempt carries no token";
}

TEST_F(AuthoringStream, OfTwoQuickConnectsOnlyTheNewestApplies) {
    // The first connect's attempt is held at its start; a snapshot it delivers
    // after the second connect must be dropped by the generation test.
    std::mutex gate_mutex;
    std::condition_variable gate_changed;
    bool first_started = false;
    bool first_released = false;
    RuntimeConnectionServices services = make_transport_runtime_connection_services();
    // Kept before the entry is replaced, so the second connect can still use the real transport.
    // The replacement holds its own copy.
    const auto real_stream = services.stream_runtime_updates;
    const std::string stale_address = "127.0.0.1:1";
    services.stream_runtime_updates = [&, real_stream](const RuntimeStreamAttempt& attempt,
                                                       const RuntimeStreamHandlers& handlers, StreamStopFlag stop) {
        // The address tells the two connects apart; the stale one is never dialled, because its
        // attempt is played out below.
        if (attempt.address != stale_address) return real_stream(attempt, handlers, stop);
        std::unique_lock lock(gate_mutex);
        first_started = true;
        gate_changed.notify_all();
        // The stop flag is ignored on purpose: this attempt must still deliver its snapshot after
        // the second connect has retired it. Only the gate lets it go on.
        gate_changed.wait(lock, [&] { return first_released; });
        // Revision 50 is higher than the 8 of the real scene, so a plain comparison of revisions
        // would not drop it, and it would show in the checks if it were applied.
        handlers.on_snapshot(scene(50, 50.0f));
        return true;
    };
    // The table was built anew, without the fixture's entry, so the recording clock has to be put
    // in again.
    services.wait_before_retry = [this](std::chrono::milliseconds delay, const std::function<bool()>& cancelled) {
        clock_.wait(delay, cancelled);
    };
    install_runtime_connection_services(services);
    server_.script_runtime_stream(script({transport::testing::send(snapshot_command(scene(8, 8.0f))),
                                          transport::testing::hold_until_cancelled()}));

    varev_renderer_connect_to_authoring(stale_address, "scenes/a.usda", "", "old");
    {
        std::unique_lock lock(gate_mutex);
        // The first attempt must be inside the replaced service before the second connect;
        // otherwise it might be retired before it had anything to deliver.
        ASSERT_TRUE(gate_changed.wait_for(lock, 20s, [&] { return first_started; }));
    }
    // This call has to return while the first attempt is still blocked, as the gate opens only
    // further down. A connect that joined the old thread would hang here.
    varev_renderer_connect_to_authoring(server_.address(), "scenes/b.usda", "", "new");
    ASSERT_TRUE(host_.wait([](HostRecord& h) { return h.connected.size() == 1; }));
    {
        std::lock_guard lock(gate_mutex);
        first_released = true;
        gate_changed.notify_all();
    }
    stop_authoring_streams();  // joins the retired first thread: its snapshot has been handled
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.applied_revision; }), 8u);
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.scene_uri; }), "scenes/b.usda");
    std::lock_guard lock(host_.mutex);
    ASSERT_EQ(host_.connected.size(), 1u);
    EXPECT_EQ(host_.connected[0].project_id, "new");
}

TEST_F(AuthoringStream, PreviewsOnTheStreamAreAppliedOnlyWhileAccepted) {
    AuthoringPreviewPatch preview;
    preview.session_id = "drag-1";
    // A different client from the fixture's runtime-A, so the preview is not the runtime's own.
    preview.source_client_id = "runtime-B";
    preview.sequence = 1;
    preview.replace_components.push_back({StableEntityId{1}, tovel::test::record_of(tovel::test::transform_at(3, 0, 0))});
    std::uint64_t revision = 10;
    // The first pass runs at snapshot 20 and ends at 21, the second at 30 and 31. Rising numbers
    // keep the second wait from being met by the first pass's revision.
    for (const bool accepted : {false, true}) {
        revision += 10;
        preview.base_revision = revision;
        v1::RuntimeCommand command;
        *command.mutable_authoring_preview() = transport::to_proto(preview);
        {
            std::lock_guard lock(renderer_state().mutex);
            renderer_state().apply_authoring_previews = accepted;
            renderer_state().interaction = {};
        }
        // The live edit after the preview fits, so its arrival shows the preview was handled first.
        server_.script_runtime_stream(script({transport::testing::send(snapshot_command(scene(revision))),
                                              transport::testing::send(command),
                                              transport::testing::send(move_command(revision, revision + 1, 0.0f)),
                                              transport::testing::hold_until_cancelled()}));
        // From the second pass on, this connect also replaces the stream the previous pass left
        // open.
        varev_renderer_connect_to_authoring(server_.address(), "scenes/a.usda", "", "");
        ASSERT_TRUE(state_becomes([&](RuntimeAppState& s) { return s.applied_revision == revision + 1; }));
        EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.interaction.active_previews.size(); }), accepted ? 1u : 0u);
    }
    // The flag belongs to the shared renderer state, so it is switched off again for whoever runs
    // next.
    std::lock_guard lock(renderer_state().mutex);
    renderer_state().apply_authoring_previews = false;
}

TEST_F(AuthoringStream, ControlRequestsOnTheStreamAreAnsweredByTheRuntime) {
    v1::RuntimeCommand control;
    control.mutable_runtime_control()->set_request_id("control-1");
    // Matches the client id set in SetUp, which the runtime sends as its runtime id when it opens
    // the stream.
    control.mutable_runtime_control()->set_runtime_id("runtime-A");
    control.mutable_runtime_control()->set_kind(v1::RUNTIME_CONTROL_PAUSE);
    server_.script_runtime_stream(script({transport::testing::send(snapshot_command(scene(11))),
                                          transport::testing::send(control),
                                          transport::testing::await_control_answer("control-1"),
                                          transport::testing::hold_until_cancelled()}));
    varev_renderer_connect_to_authoring(server_.address(), "scenes/a.usda", "", "");
    // The request arrives on the stream, but the answer comes back as a call of its own, tied to
    // the request by its id.
    ASSERT_TRUE(server_.wait_for_calls("SubmitRuntimeControlResponse", 1));
    const auto answer = server_.calls("SubmitRuntimeControlResponse")[0].as<v1::RuntimeControlResponse>();
    EXPECT_EQ(answer.request_id(), "control-1");
    EXPECT_TRUE(answer.accepted());
    EXPECT_EQ(answer.message(), "runtime paused");
    // The answer carries the revision of the scene in place, here the 11 of the snapshot sent
    // before the request.
    EXPECT_EQ(answer.revision(), 11u);
    EXPECT_TRUE(read_state([](RuntimeAppState& s) { return s.simulation_stopped; }));
    // SetUp does not reset the pause, so without these lines later tests in the process would
    // start paused.
    std::lock_guard lock(renderer_state().mutex);
    renderer_state().simulation_stopped = false;
    renderer_state().world.set_runtime_paused(false);
}

TEST_F(AuthoringStream, ToolStreamPrunesADeletedPrimsInstancedPathsButKeepsASiblingSharingItsPrefix) {
    {
        std::lock_guard lock(renderer_state().mutex);
        // Set before the connect, along with the scene and workspace: the mode decides whether a
        // tool stream starts, and a different scene would empty the set before the delete arrives.
        renderer_state().tool_mode = true;
        renderer_state().scene_uri = "scenes/a.usda";
        renderer_state().workspace = "";
    }
    // The runtime stream sends no snapshot, which leaves the tool stream's delete as the cause of
    // the pruning.
    server_.script_runtime_stream(script({transport::testing::hold_until_cancelled()}));
    v1::ToolCommand command;
    v1::PrimOperation& operation = *command.mutable_stage_changed()->add_prim_operations();
    operation.set_kind(v1::PrimOperation::DELETE);
    operation.set_source_path("/World/Tree");
    server_.script_tool_stream(script({transport::testing::send(command), transport::testing::hold_until_cancelled()}));

    // Same scene and workspace: the connect keeps the set.
    {
        std::lock_guard lock(renderer_state().mutex);
        renderer_state().instanced_prim_paths = {"/World/Tree", "/World/Tree/Leaf", "/World/Trees", "/World/Rock"};
    }
    varev_renderer_connect_to_authoring(server_.address(), "scenes/a.usda", "", "");
    // Four paths become two: /World/Tree and /World/Tree/Leaf go. /World/Trees stays because the
    // match has to end at a path separator, not merely share the leading text.
    EXPECT_TRUE(state_becomes([](RuntimeAppState& s) { return s.instanced_prim_paths.size() == 2; }));
    EXPECT_EQ(read_state([](RuntimeAppState& s) { return s.instanced_prim_paths; }),
              (std::set<std::string>{"/World/Rock", "/World/Trees"}));
    {
        std::lock_guard lock(renderer_state().mutex);
        renderer_state().tool_mode = false;
    }
}

TEST_F(AuthoringStream, PlayerModeStartsNoToolStreamAndAnotherSceneClearsInstancedPaths) {
    server_.script_runtime_stream(script({transport::testing::hold_until_cancelled()}));
    {
        std::lock_guard lock(renderer_state().mutex);
        // SetUp has switched tool mode off, and this scene differs from the one connected to
        // below, which is what empties the set.
        renderer_state().scene_uri = "scenes/a.usda";
        renderer_state().instanced_prim_paths = {"/World/Tree"};
    }
    varev_renderer_connect_to_authoring(server_.address(), "scenes/other.usda", "", "");
    EXPECT_FALSE(tool_stream_active());
    EXPECT_TRUE(read_state([](RuntimeAppState& s) { return s.instanced_prim_paths.empty(); }));
    // Waits until the runtime stream has reached the server, so the empty list below is read from
    // a connection that is really running.
    ASSERT_TRUE(server_.wait_for_calls("StreamUpdates", 1));
    EXPECT_TRUE(server_.calls("StreamToolState").empty());
}

}  // namespace
}  // namespace tovel::runtime
