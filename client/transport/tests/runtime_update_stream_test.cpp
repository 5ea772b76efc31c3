/*
 * Runs stream_runtime_updates one attempt at a time and checks its boolean result, its callbacks,
 * the failure it reports, its standard error output and whether the channel for the endpoint is
 * kept. Most tests queue a script on a FakeProjectServer, adjust the result of quick_setup and
 * hand both to run_attempt, which blocks until the stream is over and returns an Attempt to
 * inspect. Scripts have to be queued before the attempt starts. Channel identity is read through
 * detail::make_channel before and after the attempt. The last test covers the logging switch alone
 * and needs no server.
 */
#include "client/transport/runtime_update_stream.hpp"

#include "client/transport/tests/transport_test_support.hpp"
#include "client/transport/transport_detail.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovel::transport::testing {
namespace {

using namespace std::chrono_literals;

// One stream attempt with everything it handed out recorded.
struct Attempt {
    // True when the stream ended normally or was stopped. Each test that expects false also
    // expects exactly one entry in failures.
    bool result = false;
    // All three kinds of callback append to this one list, so comparing it checks the order across
    // kinds and not just within one.
    std::vector<std::string> events;  // "snapshot:<rev>", "live:<rev>", "preview:<session>"
    std::vector<StreamFailure> failures;
    // Kept whole because events holds only the revision; the large-message test compares payload
    // bytes from here.
    std::vector<CookedSceneSnapshot> snapshots;
    std::string errors;  // standard error
};

struct AttemptSetup {
    RuntimeStreamOptions options;
    // Null unless a test wants to stop the stream. It is a shared pointer, so copies of the setup
    // still see a store made through the original.
    StopFlag stop;
    // Makes the live-edit callback return false, which ends the stream with a revision gap.
    bool refuse_live_edits = false;
    bool with_preview_callback = true;
    std::string workspace = "ws-main";
    // Runs inside the snapshot callback once the snapshot is recorded, so it can start work while
    // the stream is open, or throw through the stream call.
    std::function<void()> after_snapshot;
};

// Runs one stream to its end on the calling thread. Standard error is captured for the whole call,
// and GoogleTest allows one such capture at a time. When a callback throws, the capture stays open
// and the caller has to collect it before the next run_attempt.
Attempt run_attempt(const std::string& endpoint, AttemptSetup setup) {
    Attempt attempt;
    ::testing::internal::CaptureStderr();
    // Built in every case, but passed on only if with_preview_callback is set; otherwise the
    // stream gets an empty callback.
    const PreviewCallback on_preview = [&](AuthoringPreviewPatch patch) {
        attempt.events.push_back("preview:" + patch.session_id);
    };
    attempt.result = stream_runtime_updates(
        endpoint, "scene://main",
        [&](CookedSceneSnapshot snapshot) {
            // The revision is read here because the next step moves the snapshot away.
            attempt.events.push_back("snapshot:" + std::to_string(snapshot.revision));
            attempt.snapshots.push_back(std::move(snapshot));
            if (setup.after_snapshot) {
                setup.after_snapshot();
            }
        },
        [&](LiveEditPatch patch) {
            // The edit is recorded before the answer is given, so a refused edit still shows up in
            // events.
            attempt.events.push_back("live:" + std::to_string(patch.revision));
            return !setup.refuse_live_edits;
        },
        setup.with_preview_callback ? on_preview : PreviewCallback{}, setup.stop, true,
        [&](const StreamFailure& failure) { attempt.failures.push_back(failure); }, setup.workspace,
        std::move(setup.options));
    attempt.errors = ::testing::internal::GetCapturedStderr();
    return attempt;
}

// Three seconds per phase bounds a hung test. Tests about timeouts lower one of the two limits so
// that it is clear which one ran out.
AttemptSetup quick_setup() {
    AttemptSetup setup;
    setup.options.connect_timeout_ms = 3000;
    setup.options.first_snapshot_timeout_ms = 3000;
    return setup;
}

// The newline must follow the text directly, so a message with anything appended does not match.
// Text before it on the same line is accepted.
bool has_line(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

class RuntimeUpdateStreamTest : public TransportTest {};

TEST_F(RuntimeUpdateStreamTest, StopSetOnEntryReturnsAtOnceWithoutConnecting) {
    AttemptSetup setup = quick_setup();
    // The flag is already true before the call, so this covers the check on entry; later tests set
    // it during connecting and on an open stream.
    setup.stop = std::make_shared<std::atomic<bool>>(true);
    // Dialling a closed port would end in network_unavailable, so a true result with no failures
    // shows that the flag won over the connection.
    const auto endpoint = "127.0.0.1:" + std::to_string(closed_port());
    const auto started = std::chrono::steady_clock::now();
    const Attempt attempt = run_attempt(endpoint, setup);
    EXPECT_TRUE(attempt.result);
    EXPECT_TRUE(attempt.failures.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// Covers two ways of not connecting: a port that is closed, and a listener that leaves the
// connection pending until the time limit.
TEST_F(RuntimeUpdateStreamTest, UnreachableServersReportNetworkUnavailableAndDropTheChannel) {
    SilentListener silent;
    const std::string closed = "127.0.0.1:" + std::to_string(closed_port());
    // The seconds in the text are whole seconds, rounded down, never 0.
    const struct {
        std::string endpoint;
        // 300 ms is 0 whole seconds and is raised to 1, 1200 ms gives 1 and 2100 ms gives 2.
        std::int64_t timeout_ms;
        std::string seconds;
    } cases[] = {{closed, 300, "1"}, {silent.address(), 1200, "1"}, {closed, 2100, "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint + " " + std::to_string(c.timeout_ms));
        // Holding the old channel through the attempt keeps it alive, so a new channel cannot take
        // over its address and compare equal by chance.
        const auto channel_before = detail::make_channel(c.endpoint);
        AttemptSetup setup = quick_setup();
        setup.options.connect_timeout_ms = c.timeout_ms;
        const Attempt attempt = run_attempt(c.endpoint, setup);
        EXPECT_FALSE(attempt.result);
        ASSERT_EQ(attempt.failures.size(), 1u);
        const std::string message = "Vorn could not establish its secure realtime connection within " + c.seconds +
                                    " seconds. Retrying with a fresh connection.";
        // 14 is the gRPC code UNAVAILABLE. It is expected for both endpoints, even where the
        // connection merely stayed pending until the limit.
        EXPECT_EQ(attempt.failures[0].code, 14);
        EXPECT_EQ(attempt.failures[0].reason, "network_unavailable");
        EXPECT_EQ(attempt.failures[0].message, message);
        EXPECT_TRUE(has_line(attempt.errors, "StreamUpdates failed: " + message)) << attempt.errors;
        EXPECT_NE(detail::make_channel(c.endpoint), channel_before) << "the next attempt must build a fresh channel";
    }
}

// Here the connection succeeds and only the data is missing, so the second limit applies and the
// reason differs from that of an unreachable server.
TEST_F(RuntimeUpdateStreamTest, SilentStreamTimesOutWaitingForTheFirstSnapshot) {
    FakeProjectServer server;
    server.script_runtime_stream({{hold_until_cancelled()}});
    const auto channel_before = detail::make_channel(server.address());
    AttemptSetup setup = quick_setup();
    // 200 ms is below one second, so the message below says 1, by the same rounding as the connect
    // timeout.
    setup.options.first_snapshot_timeout_ms = 200;
    const auto started = std::chrono::steady_clock::now();
    const Attempt attempt = run_attempt(server.address(), setup);
    // The bound is below the 3000 ms connect limit, so the attempt must have ended by the 200 ms
    // snapshot limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_FALSE(attempt.result);
    ASSERT_EQ(attempt.failures.size(), 1u);
    const std::string message =
        "Vorn connected, but the server did not send the scene within 1 seconds. Retrying from a fresh stream.";
    // 4 is the gRPC code DEADLINE_EXCEEDED.
    EXPECT_EQ(attempt.failures[0].code, 4);
    EXPECT_EQ(attempt.failures[0].reason, "scene_load_timeout");
    EXPECT_EQ(attempt.failures[0].message, message);
    EXPECT_TRUE(has_line(attempt.errors, "StreamUpdates failed: " + message)) << attempt.errors;
    // The channel is replaced although it did connect, because a silent stream counts against the
    // connection too.
    EXPECT_NE(detail::make_channel(server.address()), channel_before);
}

TEST_F(RuntimeUpdateStreamTest, DeliversEveryCommandInOrderAndSkipsEmptyOnes) {
    FakeProjectServer server;
    server.script_runtime_stream({{
        send(live_edit_command(0, 1)),  // before any snapshot: still handed over
        send(snapshot_command(3)),
        send(v1::RuntimeCommand{}),  // no case set
        send(live_edit_command(3, 4)),
        send(preview_command("drag-1", 1)),
        send(live_edit_command(4, 5)),
    }});
    AttemptSetup setup = quick_setup();
    setup.options.runtime_id = "runtime-A";
    setup.options.runtime_instance_id = "instance-1";
    const Attempt attempt = run_attempt(server.address(), setup);

    // The script ends without an error status after a snapshot was delivered, which makes this a
    // normal end.
    EXPECT_TRUE(attempt.result);
    EXPECT_TRUE(attempt.failures.empty());
    // Each live entry shows the second argument of live_edit_command, so (3, 4) becomes live:4.
    // The command with no case set leaves no entry and does not break the stream.
    EXPECT_EQ(attempt.events,
              (std::vector<std::string>{"live:1", "snapshot:3", "live:4", "preview:drag-1", "live:5"}));
    EXPECT_EQ(attempt.errors.find("StreamUpdates failed"), std::string::npos);

    const auto streams = server.calls("StreamUpdates");
    ASSERT_EQ(streams.size(), 1u);
    const auto request = streams[0].as<v1::LoadSceneRequest>();
    EXPECT_EQ(request.scene_uri(), "scene://main");
    EXPECT_EQ(request.workspace(), "ws-main");
    EXPECT_EQ(request.runtime_id(), "runtime-A");
    EXPECT_EQ(request.runtime_instance_id(), "instance-1");
    // The setup asked for no revision, updates-only mode or capabilities, so these stay at their
    // protobuf defaults. The has_ check tells an absent capabilities message from an empty one.
    EXPECT_EQ(request.requested_revision(), 0u);
    EXPECT_FALSE(request.updates_only());
    EXPECT_FALSE(request.has_capabilities());
    // With no token configured the call carries no authorization entry at all, rather than an
    // empty bearer value.
    EXPECT_TRUE(streams[0].authorization.empty());
}

TEST_F(RuntimeUpdateStreamTest, PreviewsWithoutACallbackAreSkipped) {
    FakeProjectServer server;
    // The preview comes first, so the snapshot can arrive only if the stream carries on after
    // skipping it.
    server.script_runtime_stream({{send(preview_command("drag-1", 1)), send(snapshot_command(2))}});
    AttemptSetup setup = quick_setup();
    setup.with_preview_callback = false;
    const Attempt attempt = run_attempt(server.address(), setup);
    EXPECT_TRUE(attempt.result);
    EXPECT_EQ(attempt.events, (std::vector<std::string>{"snapshot:2"}));
}

// The snapshot puts the receiver at revision 1, and the edit leads from 7 to 8, so its base was
// never seen. The callback's false is what reports this; the stream call then ends the attempt
// itself.
TEST_F(RuntimeUpdateStreamTest, RefusedLiveEditEndsTheStreamWithARevisionGap) {
    FakeProjectServer server;
    server.script_runtime_stream({{
        send(snapshot_command(1)),
        send(live_edit_command(7, 8)),
        pause_for(100ms),
        send(snapshot_command(9)),
        hold_until_cancelled(),
    }});
    const auto channel_before = detail::make_channel(server.address());
    AttemptSetup setup = quick_setup();
    setup.refuse_live_edits = true;
    const Attempt attempt = run_attempt(server.address(), setup);

    EXPECT_FALSE(attempt.result);
    // The server goes on to send snapshot 9 after a pause. Its absence here shows that nothing is
    // delivered once an edit has been refused.
    EXPECT_EQ(attempt.events, (std::vector<std::string>{"snapshot:1", "live:8"}));
    ASSERT_EQ(attempt.failures.size(), 1u);
    // The client ended the stream on its own, so there is no gRPC error to report and the code
    // stays 0.
    EXPECT_EQ(attempt.failures[0].code, 0);
    EXPECT_EQ(attempt.failures[0].reason, "revision_gap");
    EXPECT_EQ(attempt.failures[0].message,
              "Runtime update revision gap detected; resynchronizing from an authoritative snapshot.");
    // A gap reaches the failure callback but is not written to standard error as a failed stream.
    EXPECT_EQ(attempt.errors.find("StreamUpdates failed"), std::string::npos);
    EXPECT_EQ(detail::make_channel(server.address()), channel_before) << "a gap says nothing about the connection";
}

TEST_F(RuntimeUpdateStreamTest, UpdatesOnlyStreamNeverWaitsForASnapshot) {
    FakeProjectServer server;
    // The 300 ms pause is six times the 50 ms snapshot limit set below. If that limit applied to
    // this mode, live:3 would not arrive.
    server.script_runtime_stream({{send(live_edit_command(1, 2)), pause_for(300ms), send(live_edit_command(2, 3))}});
    AttemptSetup setup = quick_setup();
    setup.options.updates_only = true;
    setup.options.first_snapshot_timeout_ms = 50;
    const Attempt attempt = run_attempt(server.address(), setup);
    // Ending without any snapshot is a normal end in this mode; without updates_only it is
    // reported as a failure, as the next test shows.
    EXPECT_TRUE(attempt.result);
    EXPECT_TRUE(attempt.failures.empty());
    EXPECT_EQ(attempt.events, (std::vector<std::string>{"live:2", "live:3"}));
    EXPECT_TRUE(server.calls("StreamUpdates").at(0).as<v1::LoadSceneRequest>().updates_only());
}

TEST_F(RuntimeUpdateStreamTest, StreamThatEndsWithoutASnapshotIsALoadTimeout) {
    FakeProjectServer server;
    // A preview does not count as the first snapshot, so delivering one does not make the attempt
    // a success.
    server.script_runtime_stream({{send(preview_command("p", 1))}});
    const auto channel_before = detail::make_channel(server.address());
    const Attempt attempt = run_attempt(server.address(), quick_setup());
    EXPECT_FALSE(attempt.result);
    ASSERT_EQ(attempt.failures.size(), 1u);
    const std::string message =
        "Vorn connected, but the scene stream ended before sending its first snapshot. Retrying.";
    // The server closed the stream without an error, so the code is 0 although the attempt failed.
    // The same reason carries code 4 when the time limit ran out instead.
    EXPECT_EQ(attempt.failures[0].code, 0);
    EXPECT_EQ(attempt.failures[0].reason, "scene_load_timeout");
    EXPECT_EQ(attempt.failures[0].message, message);
    EXPECT_TRUE(has_line(attempt.errors, "StreamUpdates failed: " + message));
    EXPECT_NE(detail::make_channel(server.address()), channel_before);
}

TEST_F(RuntimeUpdateStreamTest, FailedStatusesAreReportedByReason) {
    const struct {
        grpc::Status status;
        // True sends a snapshot before the status, which shows that a failure late in the stream
        // is classified and reported like an early one.
        bool after_snapshot;
        std::string reason;
        // An empty status text is replaced by the code, as in gRPC status 16. Binary details are
        // appended in parentheses, as in bad scene (detail-bytes).
        std::string message;
        // Follows the status code, not the reason: INTERNAL and DATA_LOSS both give server_error,
        // but only INTERNAL drops the channel.
        bool drops_channel;
    } cases[] = {
        {grpc::Status(grpc::StatusCode::UNAUTHENTICATED, ""), false, "login_required", "gRPC status 16", false},
        {grpc::Status(grpc::StatusCode::NOT_FOUND, "no such project"), false, "project_not_found", "no such project",
         false},
        {grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "denied"), true, "project_access_denied", "denied", false},
        {grpc::Status(grpc::StatusCode::INTERNAL, "broke"), false, "server_error", "broke", true},
        {grpc::Status(grpc::StatusCode::DATA_LOSS, "lost"), false, "server_error", "lost", false},
        {grpc::Status(grpc::StatusCode::UNAVAILABLE, "going away"), false, "network_unavailable", "going away", true},
        {grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "bad scene", "detail-bytes"), false, "request_failed",
         "bad scene (detail-bytes)", false},
        {grpc::Status(grpc::StatusCode::UNKNOWN, "odd"), true, "request_failed", "odd", false},
    };
    // One server serves all cases, so they share an address. An earlier case may have replaced the
    // channel, which is why channel_before is read again for each.
    FakeProjectServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason + ": " + c.message);
        StreamScript script;
        if (c.after_snapshot) {
            script.steps.push_back(send(snapshot_command(1)));
        }
        // When no snapshot step was added, this status is the first thing the client gets from the
        // stream.
        script.end = c.status;
        server.script_runtime_stream(script);
        const auto channel_before = detail::make_channel(server.address());
        const Attempt attempt = run_attempt(server.address(), quick_setup());
        EXPECT_FALSE(attempt.result);
        ASSERT_EQ(attempt.failures.size(), 1u);
        EXPECT_EQ(attempt.failures[0].code, static_cast<int>(c.status.error_code()));
        EXPECT_EQ(attempt.failures[0].reason, c.reason);
        EXPECT_EQ(attempt.failures[0].message, c.message);
        EXPECT_TRUE(has_line(attempt.errors, "StreamUpdates failed: " + c.message));
        // Comparing two booleans checks both directions: a channel that should survive must still
        // be the same one.
        EXPECT_EQ(detail::make_channel(server.address()) != channel_before, c.drops_channel);
    }
}

TEST_F(RuntimeUpdateStreamTest, StopWhileOpenEndsQuietlyAndCleanly) {
    FakeProjectServer server;
    server.script_runtime_stream({{send(snapshot_command(1)), hold_until_cancelled()}});
    AttemptSetup setup = quick_setup();
    setup.stop = std::make_shared<std::atomic<bool>>(false);
    // Declared out here because the thread starts inside the callback but has to be joined after
    // the attempt has returned.
    std::thread stopper;
    setup.after_snapshot = [&] {
        // Started from the snapshot callback, the delay runs only once the stream is open, so the
        // stop cannot land during connecting. The lambda takes its own copy of the shared flag.
        stopper = std::thread([stop = setup.stop] {
            std::this_thread::sleep_for(100ms);
            stop->store(true);
        });
    };
    const auto started = std::chrono::steady_clock::now();
    const Attempt attempt = run_attempt(server.address(), setup);
    stopper.join();
    // The server holds the stream until it is cancelled, so an end within this bound comes from
    // the stop and not from the server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(attempt.result);
    EXPECT_TRUE(attempt.failures.empty());
    EXPECT_EQ(attempt.errors.find("StreamUpdates failed"), std::string::npos);
}

// A stream stopped while its channel still connects to an address that never
// answers ends then, not when the connect timeout (here ten minutes) runs out:
// closing a viewport must not wait for it. Waits are on events; the deadlines
// only turn a hang into a failure.
TEST_F(RuntimeUpdateStreamTest, StopWhileConnectingEndsTheAttemptCleanly) {
    // A listener that never accepts: the connection stays pending.
    SilentListener listener;
    const std::string endpoint = listener.address();

    // Owned jointly by the test and the attempt's thread. If the test gives up and returns, the
    // detached thread can go on using it without touching the test's stack.
    struct Shared {
        StopFlag stop = std::make_shared<std::atomic<bool>>(false);
        std::promise<bool> result;
        std::atomic<int> failures{0};
    };
    const auto shared = std::make_shared<Shared>();
    // The future is taken before the thread starts, so the test never reaches for the promise
    // while the thread is fulfilling it.
    std::future<bool> ended = shared->result.get_future();
    std::thread attempt([shared, endpoint] {
        RuntimeStreamOptions options;
        options.connect_timeout_ms = 600000;
        options.first_snapshot_timeout_ms = 600000;
        // Called directly instead of through run_attempt: the callbacks capture nothing or only
        // the shared block, so none of them refers to a local that may be gone.
        const bool result = stream_runtime_updates(
            endpoint, "scene://main", [](CookedSceneSnapshot) {}, [](LiveEditPatch) { return true; }, {},
            shared->stop, false, [shared](const StreamFailure&) { ++shared->failures; }, "main", std::move(options));
        shared->result.set_value(result);
    });

    // Waiting for the dial makes sure the stop arrives while connecting. Set earlier, it could be
    // seen on entry, which is a different path.
    const bool dialled = listener.wait_until_dialled();
    shared->stop->store(true);
    if (!dialled || ended.wait_for(60s) != std::future_status::ready) {
        // Has to come before FAIL, which returns from the test: destroying a std::thread that is
        // still joinable terminates the process.
        attempt.detach();  // it holds only what it shares
        FAIL() << (dialled ? "the attempt went on connecting after its stop" : "the channel never dialled");
    }
    attempt.join();
    EXPECT_TRUE(ended.get());
    EXPECT_EQ(shared->failures.load(), 0);
}

TEST_F(RuntimeUpdateStreamTest, SnapshotAboveTheDefaultMessageLimitArrivesIntact) {
    // 5 * 1024 * 1024 is 5242880 bytes, above gRPC's default receive limit of 4 MiB, or 4194304
    // bytes. Without a raised limit on the client's channel the message would be rejected.
    constexpr std::size_t kPayload = 5 * 1024 * 1024;
    FakeProjectServer server;
    const v1::RuntimeCommand big = snapshot_command(11, "/World/Big", kPayload);
    server.script_runtime_stream({{send(big)}});
    const Attempt attempt = run_attempt(server.address(), quick_setup());
    EXPECT_TRUE(attempt.result);
    EXPECT_TRUE(attempt.failures.empty());
    ASSERT_EQ(attempt.snapshots.size(), 1u);
    const auto& payload = attempt.snapshots[0].entities.at(0).components.at(0).payload;
    // Must be an ASSERT, since the memcmp below reads kPayload bytes and would run past a shorter
    // payload.
    ASSERT_EQ(payload.size(), kPayload);
    const std::string& sent = big.load_snapshot().entities(0).components(0).payload();
    EXPECT_EQ(std::memcmp(payload.data(), sent.data(), kPayload), 0);
}

TEST_F(RuntimeUpdateStreamTest, ThrowingCallbackCancelsTheStreamAndPassesTheExceptionOn) {
    FakeProjectServer server;
    server.script_runtime_stream({{send(snapshot_command(1)), hold_until_cancelled()}});
    // Scripts are used up one per stream in the order they were queued, so this one is for the
    // second attempt.
    server.script_runtime_stream({{send(snapshot_command(2))}});
    AttemptSetup setup = quick_setup();
    setup.after_snapshot = [] { throw std::runtime_error("world refused the snapshot"); };
    const auto started = std::chrono::steady_clock::now();
    // The exception leaves run_attempt by way of stream_runtime_updates, which has to cancel the
    // held call on the way out or the test would hang.
    EXPECT_THROW((void)run_attempt(server.address(), setup), std::runtime_error);
    ::testing::internal::GetCapturedStderr();  // run_attempt was left before it could collect it
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the held stream must have been cancelled";
    // The next attempt on the same channel works.
    EXPECT_TRUE(run_attempt(server.address(), quick_setup()).result);
}

// --- control requests ---

struct ControlCase {
    std::string name;
    // Null stands for a runtime that installed no handler. Requests are still answered then, with
    // accepted false.
    std::function<RuntimeControlResponse(const RuntimeControlRequest&)> handler;
    bool accepted;
    std::string message;
};

TEST_F(RuntimeUpdateStreamTest, ControlRequestsAreAnsweredWithTheRequestsIdentity) {
    const ControlCase cases[] = {
        {"handler", [](const RuntimeControlRequest&) {
             RuntimeControlResponse response;
             // The handler fills in identity fields of its own. The checks below expect those of
             // the request or the stream, so a handler cannot answer under another identity.
             response.request_id = "forged";
             response.runtime_id = "forged";
             response.scene_uri = "forged";
             response.accepted = true;
             response.message = "done";
             response.json = "{\"ok\":true}";
             response.revision = 5;
             response.tick = 9;
             // The zero byte in the middle would cut the capsule short if it were handled as a C
             // string anywhere on the way.
             response.capsule = {std::byte{1}, std::byte{0}, std::byte{2}};
             return response;
         },
         true, "done"},
        {"none", nullptr, false, "this runtime does not expose control/introspection"},
        {"std-exception", [](const RuntimeControlRequest&) -> RuntimeControlResponse {
             throw std::runtime_error("capture exploded");
         },
         false, "runtime control failed: capture exploded"},
        {"other-exception", [](const RuntimeControlRequest&) -> RuntimeControlResponse { throw 17; }, false,
         "runtime control failed with an unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case keeps the recorded answers apart, so the count of two below
        // belongs to this case alone.
        FakeProjectServer server;
        server.script_runtime_stream({{
            send(control_command("r1")),
            await_control_answer("r1"),
            send(control_command("r2", "scene://other", "ws-other")),
            await_control_answer("r2"),
            send(snapshot_command(1)),
        }});
        AttemptSetup setup = quick_setup();
        setup.options.control_handler = c.handler;
        setup.options.runtime_instance_id = "instance-from-options";
        setup.options.authorization = "per-call-token";
        const Attempt attempt = run_attempt(server.address(), setup);
        // True in all four cases: a missing or throwing handler is told to the server in the
        // answer and does not end the stream.
        EXPECT_TRUE(attempt.result);

        const auto answers = server.calls("SubmitRuntimeControlResponse");
        // The script waits for the answer to r1 before it sends r2, so the recorded order is fixed
        // and indexing is reliable.
        ASSERT_EQ(answers.size(), 2u);
        const auto first = answers[0].as<v1::RuntimeControlResponse>();
        const auto second = answers[1].as<v1::RuntimeControlResponse>();
        EXPECT_EQ(answers[0].authorization, (std::vector<std::string>{"Bearer per-call-token"}));
        EXPECT_EQ(first.request_id(), "r1");
        // This setup sets no runtime id in its options, so the value comes from the request.
        EXPECT_EQ(first.runtime_id(), "runtime-A");
        EXPECT_EQ(first.runtime_instance_id(), "instance-from-options");
        EXPECT_EQ(first.scene_uri(), "scene://main");  // the stream's, the request named none
        EXPECT_EQ(first.workspace(), "ws-main");
        EXPECT_EQ(second.request_id(), "r2");
        // A scene and workspace named in the request win over those of the stream, which only fill
        // the gaps.
        EXPECT_EQ(second.scene_uri(), "scene://other");
        EXPECT_EQ(second.workspace(), "ws-other");
        EXPECT_EQ(first.accepted(), c.accepted);
        EXPECT_EQ(first.message(), c.message);
        if (c.accepted) {
            EXPECT_EQ(first.json(), "{\"ok\":true}");
            EXPECT_EQ(first.revision(), 5u);
            EXPECT_EQ(first.tick(), 9u);
            // The explicit length of 3 is needed: built from the bare literal, the string would
            // stop at the zero byte and hold one character.
            EXPECT_EQ(first.capsule(), std::string("\x01\x00\x02", 3));
        } else {
            // A refused request carries nothing but the message; the result fields stay empty or
            // zero.
            EXPECT_TRUE(first.json().empty());
            EXPECT_TRUE(first.capsule().empty());
            EXPECT_EQ(first.revision(), 0u);
        }
    }
}

TEST_F(RuntimeUpdateStreamTest, ControlHandlerSeesEveryFieldOfTheRequest) {
    v1::RuntimeCommand command;
    v1::RuntimeControlRequest& wire = *command.mutable_runtime_control();
    wire.set_request_id("q");
    wire.set_runtime_id("rt");
    wire.set_runtime_instance_id("in");
    wire.set_project_id("project-1234567");
    wire.set_scene_uri("s");
    wire.set_workspace("w");
    wire.set_kind(v1::RUNTIME_CONTROL_STEP);
    wire.add_entity_ids()->set_value(11);
    wire.add_entity_ids()->set_value(12);
    wire.set_path_prefix("/World");
    wire.add_require_components("Body");
    wire.set_include_disabled(true);
    wire.set_max_entities(3);
    wire.set_step_count(4);
    wire.set_fixed_delta_seconds(0.5);
    // Two bytes, the first of them zero, so the length is given here as well. They must arrive as
    // the std::byte values 0 and 0xff.
    wire.set_capsule(std::string("\x00\xff", 2));
    wire.set_tick(77);
    wire.set_observation_mode(1);
    // Zero and false are set explicitly here and on the next line, and must reach the handler as
    // zero and false.
    wire.set_settle_frames(0);
    wire.set_wait_for_assets(false);
    wire.set_asset_timeout_ms(9);
    wire.set_minimum_revision(13);
    wire.set_profile_max_events(10);
    wire.add_profile_categories("lua");
    wire.set_profile_label("L");

    FakeProjectServer server;
    server.script_runtime_stream({{send(command), await_control_answer("q"), send(snapshot_command(1))}});
    // Optional, so that a handler that never ran can be told from one that received a request full
    // of defaults.
    std::optional<RuntimeControlRequest> seen;
    AttemptSetup setup = quick_setup();
    setup.options.control_handler = [&](const RuntimeControlRequest& request) {
        seen = request;
        // An empty answer is enough to release the waiting script, because the request id is
        // filled in outside the handler.
        return RuntimeControlResponse{};
    };
    EXPECT_TRUE(run_attempt(server.address(), setup).result);

    RuntimeControlRequest expected;
    expected.request_id = "q";
    expected.runtime_id = "rt";
    expected.runtime_instance_id = "in";
    expected.project_id = "project-1234567";
    expected.scene_uri = "s";
    expected.workspace = "w";
    // The kind reaches the handler as a plain number, 7 for RUNTIME_CONTROL_STEP.
    expected.kind = 7;
    expected.entity_ids = {11, 12};
    expected.path_prefix = "/World";
    expected.require_components = {"Body"};
    expected.include_disabled = true;
    expected.max_entities = 3;
    expected.step_count = 4;
    expected.fixed_delta_seconds = 0.5;
    expected.capsule = {std::byte{0}, std::byte{0xff}};
    expected.tick = 77;
    expected.observation_mode = 1;
    expected.settle_frames = 0;
    expected.wait_for_assets = false;
    expected.asset_timeout_ms = 9;
    expected.minimum_revision = 13;
    expected.profile_max_events = 10;
    expected.profile_categories = {"lua"};
    expected.profile_label = "L";
    ASSERT_TRUE(seen.has_value());
    // Compares whole objects. A field added later needs a non-default value both on the wire
    // message and in expected, or losing it would go unnoticed.
    EXPECT_EQ(*seen, expected);
}

// --- authorization ---

TEST_F(RuntimeUpdateStreamTest, StreamAndItsControlAnswersCarryTheProcessTokenUnlessOverridden) {
    FakeProjectServer server;
    // This token applies to the whole process and is used by calls whose options carry none. The
    // second attempt below sets its own and overrides it.
    set_authorization_bearer_token("process-token");
    server.script_runtime_stream({{send(control_command("r1")), await_control_answer("r1"), send(snapshot_command(1))}});
    server.script_runtime_stream({{send(snapshot_command(1))}});
    EXPECT_TRUE(run_attempt(server.address(), quick_setup()).result);
    AttemptSetup explicit_token = quick_setup();
    explicit_token.options.authorization = "mine";
    EXPECT_TRUE(run_attempt(server.address(), explicit_token).result);

    const auto streams = server.calls("StreamUpdates");
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].authorization, (std::vector<std::string>{"Bearer process-token"}));
    EXPECT_EQ(streams[1].authorization, (std::vector<std::string>{"Bearer mine"}));
    // The control request belongs to the first stream, so its answer carries that stream's token.
    EXPECT_EQ(server.calls("SubmitRuntimeControlResponse").at(0).authorization,
              (std::vector<std::string>{"Bearer process-token"}));
}

TEST_F(RuntimeUpdateStreamTest, TokenIsWithheldFromPlainRemoteEndpoints) {
    AttemptSetup setup = quick_setup();
    setup.options.authorization = "secret-session";
    const auto started = std::chrono::steady_clock::now();
    // A documentation-only address: the attempt must end without trying to reach it.
    const Attempt attempt = run_attempt("grpc://192.0.2.7:50051", setup);
    // The connect limit is 3000 ms, so ending within a second shows the attempt did not wait for a
    // connection.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_FALSE(attempt.result);
    ASSERT_EQ(attempt.failures.size(), 1u);
    // 16 is the gRPC code UNAUTHENTICATED, here set by the client without an answer from any
    // server.
    EXPECT_EQ(attempt.failures[0].code, 16);
    EXPECT_EQ(attempt.failures[0].reason, "login_required");
    EXPECT_NE(attempt.errors.find("StreamUpdates failed: "), std::string::npos);
    // Neither the log line nor the message may repeat the token, since both can end up in front of
    // a user or in a saved log.
    EXPECT_EQ(attempt.errors.find("secret-session"), std::string::npos);
    EXPECT_EQ(attempt.failures[0].message.find("secret-session"), std::string::npos);
}

TEST_F(RuntimeUpdateStreamTest, TimingLinesFollowTheEnvironmentSwitch) {
    if (!detail::runtime_stream_logs()) {
        GTEST_SKIP() << "TOVEL_RUNTIME_LOGS is off in this process";
    }
    FakeProjectServer server;
    server.script_runtime_stream({{send(snapshot_command(6)), send(live_edit_command(6, 7))}});
    const Attempt attempt = run_attempt(server.address(), quick_setup());
    EXPECT_TRUE(attempt.result);
    // The measured times vary, so only the fixed text on either side of them is matched.
    EXPECT_NE(attempt.errors.find("Vorn runtime stream: channel connected in "), std::string::npos);
    EXPECT_NE(attempt.errors.find(" ms scene=scene://main workspace=ws-main\n"), std::string::npos);
    EXPECT_NE(attempt.errors.find("Vorn runtime stream: RPC opened at "), std::string::npos);
    EXPECT_NE(attempt.errors.find(" revision=6 entities=1 assets=0\n"), std::string::npos);
    EXPECT_NE(attempt.errors.find("Vorn runtime stream: live edit received at "), std::string::npos);
    EXPECT_NE(attempt.errors.find(" ms revision=7\n"), std::string::npos);
}

TEST(RuntimeStreamLogSwitch, OnlyUnsetEmptyAndZeroAreOff) {
    const struct {
        // Null stands for a variable that is not set, which counts as off just like the empty
        // string.
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}, {"false", true}};
    for (const auto& c : cases) {
        // The value is compared as text and not parsed, so 00 and false both switch the logs on.
        EXPECT_EQ(detail::runtime_logs_switch_on(c.value), c.on) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
}  // namespace tovel::transport::testing
