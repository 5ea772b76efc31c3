// Gizmo commits and previews against the scripted project server: retries on
// a recording sleeper, cancellation after three refusals, preview coalescing.

#include "client/runtime_binding/runtime_transport_binding.hpp"
#include "client/transport/channels.hpp"
#include "client/transport/test_support/fake_project_server.hpp"
#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/gizmo_submission.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/interaction/snapshot_loading.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace tovel::runtime {
namespace {

namespace v1 = protocol::v1;
using namespace std::chrono_literals;

// The revision matters on refusals as well: the commit tests expect the next attempt, or the
// cancel, to use it as its base.
v1::RuntimeAck ack(bool accepted, std::uint64_t revision) {
    v1::RuntimeAck reply;
    reply.set_accepted(accepted);
    reply.set_revision(revision);
    reply.set_message(accepted ? "ok" : "stale base");
    return reply;
}

// SetUp leaves one entity, /World/Box at the origin, in a scene at revision 5. It does not start
// the submit workers, so a test can queue work, check the queue length and only then call
// start_gizmo_submit_workers().
class GizmoSubmission : public ::testing::Test {
protected:
    void SetUp() override {
        install_transport_runtime_connection_services();
        // Records the pause and returns at once, so retries run without real waiting. The hook
        // runs between two attempts, which lets a test change the server's answer before the next
        // one. It is called with mutex_ held, so it must not lock mutex_ itself.
        set_gizmo_commit_retry_sleeper([this](std::chrono::milliseconds pause) {
            std::lock_guard lock(mutex_);
            pauses_.push_back(pause);
            if (on_pause_) on_pause_(pause);
        });
        RuntimeAppState& state = renderer_state();
        std::lock_guard lock(state.mutex);
        // The state outlives a single test, so callbacks, flags and interaction data left by an
        // earlier one are reset before the scene is loaded.
        state.callbacks = {};
        state.host_submits_transform_commits = false;
        state.authoring_address = server_.address();
        state.client_id = "runtime-A";
        state.apply_authoring_previews = true;
        state.interaction = {};
        CookedSceneSnapshot scene;
        // Matches base_revision in final_move(), so a first attempt is not stale by construction;
        // refusals come only from the scripted answer.
        scene.revision = 5;
        scene.entities.push_back(tovel::test::cooked(
            1, {tovel::test::record_of(tovel::test::transform_at(0, 0, 0)), tovel::test::record_of(RenderShape{})},
            std::nullopt, "/World/Box"));
        load_cooked_snapshot_locked(state, scene);
    }
    void TearDown() override {
        // Workers stop first because they may still call the sleeper, which captures this fixture,
        // or talk to server_.
        stop_gizmo_submit_workers();
        set_gizmo_commit_retry_sleeper({});
        server_.shutdown();
        install_runtime_connection_services({});
        transport::shutdown_live_update_client();
    }

    // Two calls that differ only in x or session address the same entity and property, so the
    // later one can replace the earlier one in the queue.
    GizmoSubmitRequest final_move(float x, std::string session = "drag-1") {
        GizmoSubmitRequest request;
        request.authoring_address = server_.address();
        request.client_id = "runtime-A";
        request.scene_uri = "scenes/a.usda";
        request.entity_path = "/World/Box";
        request.base_revision = 5;
        request.property_name = "translation";
        request.values = {x, 0.0f, 0.0f};
        request.preview_session_id = std::move(session);
        request.final_commit = true;
        return request;
    }

    transport::testing::FakeProjectServer server_;
    std::mutex mutex_;
    std::vector<std::chrono::milliseconds> pauses_;
    // Optional; while it is empty the sleeper only records.
    std::function<void(std::chrono::milliseconds)> on_pause_;
};

// Attempt 1 goes out with base 5 and is refused with 7, then an 80 ms pause. Attempt 2 uses base 7
// and is refused again, then a 160 ms pause, during which the answer becomes accepted at 9.
// Attempt 3 succeeds.
TEST_F(GizmoSubmission, ARefusedBatchRetriesAfter80And160MsWithTheNewestRevision) {
    server_.answer("SubmitUsdDiff", ack(false, 7));
    // The server accepts from the third attempt on.
    on_pause_ = [this](std::chrono::milliseconds pause) {
        if (pause == 160ms) server_.answer("SubmitUsdDiff", ack(true, 9));
    };
    report_gizmo_commit_requests({final_move(1.0f), final_move(2.0f)});  // the second replaces the first
    // Checked before the workers start, since they would drain the queue.
    EXPECT_EQ(queued_gizmo_commits(), 1u);
    start_gizmo_submit_workers();
    ASSERT_TRUE(server_.wait_for_calls("SubmitUsdDiff", 3));
    // The wait only shows that the third request arrived. Stopping the workers comes before the
    // checks because pauses_ is read below without mutex_ and the known revision depends on the
    // last reply.
    stop_gizmo_submit_workers();
    const auto calls = server_.calls("SubmitUsdDiff");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].as<v1::UsdOperationDiff>().base_revision(), 5u) << "the snapshot's revision";
    EXPECT_EQ(calls[1].as<v1::UsdOperationDiff>().base_revision(), 7u) << "the revision the refusal reported";
    const auto last = calls[2].as<v1::UsdOperationDiff>();
    ASSERT_EQ(last.component_operations_size(), 1);
    EXPECT_EQ(last.component_operations(0).entity_path(), "/World/Box");
    EXPECT_EQ(last.component_operations(0).component_type(), "Transform");
    EXPECT_EQ(last.component_operations(0).property_name(), "translation");
    EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{80ms, 160ms}));
    // An accepted reply also moves the known revision, here from 7 to 9.
    EXPECT_EQ(gizmo_commit_known_revision(), 9u);
    EXPECT_TRUE(server_.calls("SubmitAuthoringPreview").empty());
}

TEST_F(GizmoSubmission, ThreeRefusalsCancelEachFinalPreviewOnTheServerAndLocally) {
    server_.answer("SubmitUsdDiff", ack(false, 8));
    {
        // This block releases the state lock before the workers run, because the local cancel has
        // to change the same interaction data.
        RuntimeAppState& state = renderer_state();
        std::lock_guard lock(state.mutex);
        for (const char* session : {"drag-1", "drag-2"}) {
            const AuthoringPreviewPatch patch = make_gizmo_preview_patch_locked(
                state, session, 5, 1, AuthoringPreviewPhase::end, "/World/Box", StableEntityId{1},
                tovel::test::transform_at(4, 0, 0));
            // Marks the session as held after its drag ended; the cancel must clear this entry as
            // well as the active preview.
            state.interaction.held_preview_sessions.insert(session);
            ASSERT_TRUE(apply_authoring_preview_locked(state, patch, PreviewApplySource::local));
        }
    }
    GizmoSubmitRequest other = final_move(4.0f, "drag-2");
    // A different property keeps this commit from replacing the first, so both stay queued, each
    // with its own preview session.
    other.property_name = "scale";
    report_gizmo_commit_requests({final_move(4.0f), other});
    start_gizmo_submit_workers();
    ASSERT_TRUE(server_.wait_for_calls("SubmitAuthoringPreview", 2));
    stop_gizmo_submit_workers();
    // Two commits but three calls, not six: both travel in one batch and are refused together.
    EXPECT_EQ(server_.calls("SubmitUsdDiff").size(), 3u);
    const auto cancels = server_.calls("SubmitAuthoringPreview");
    ASSERT_EQ(cancels.size(), 2u);
    EXPECT_EQ(cancels[0].as<v1::AuthoringPreviewPatch>().session_id(), "drag-1");
    EXPECT_EQ(cancels[0].as<v1::AuthoringPreviewPatch>().phase(), v1::AuthoringPreviewPatch::CANCEL);
    // The cancel is based on revision 8 from the refusals, not on the 5 the preview was made with.
    EXPECT_EQ(cancels[0].as<v1::AuthoringPreviewPatch>().base_revision(), 8u);
    EXPECT_EQ(cancels[1].as<v1::AuthoringPreviewPatch>().session_id(), "drag-2");
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    EXPECT_TRUE(state.interaction.active_previews.empty());
    EXPECT_TRUE(state.interaction.held_preview_sessions.empty());
    // The previews had moved the box to x = 4; with both gone it falls back to the snapshot's x =
    // 0.
    EXPECT_FLOAT_EQ(state.render_items.at(0).position[0], 0.0f) << "the committed transform is shown again";
}

TEST_F(GizmoSubmission, QueuedPreviewsCoalescePerSessionAndATerminalOneIsNotOvertaken) {
    RuntimeAppState& state = renderer_state();
    // Takes the lock for building the patch only and drops it on return, so submit_gizmo_preview()
    // is called without it.
    const auto patch = [&](AuthoringPreviewPhase phase, std::uint64_t sequence, std::string session = "s") {
        std::lock_guard lock(state.mutex);
        return make_gizmo_preview_patch_locked(state, session, 5, sequence, phase, "/World/Box", StableEntityId{1},
                                               tovel::test::transform_at(1, 0, 0));
    };
    submit_gizmo_preview(patch(AuthoringPreviewPhase::update, 1));
    submit_gizmo_preview(patch(AuthoringPreviewPhase::update, 2));
    // Session "t" has its own slot, while update 2 of "s" replaced update 1: three submits leave
    // two entries.
    submit_gizmo_preview(patch(AuthoringPreviewPhase::update, 1, "t"));
    EXPECT_EQ(queued_gizmo_previews(), 2u);
    submit_gizmo_preview(patch(AuthoringPreviewPhase::end, 3));
    // Arrives after the end of "s" and has a higher sequence, yet must neither replace it nor be
    // sent; the server should see sequence 3 for "s".
    submit_gizmo_preview(patch(AuthoringPreviewPhase::update, 4));
    start_gizmo_submit_workers();
    ASSERT_TRUE(server_.wait_for_calls("SubmitAuthoringPreview", 2));
    stop_gizmo_submit_workers();
    const auto sent = server_.calls("SubmitAuthoringPreview");
    ASSERT_EQ(sent.size(), 2u);
    // The loop accepts the two sessions in either order; the flag makes the test fail if "s" was
    // never sent.
    bool saw_end = false;
    for (const auto& call : sent) {
        const auto message = call.as<v1::AuthoringPreviewPatch>();
        if (message.session_id() == "s") {
            EXPECT_EQ(message.phase(), v1::AuthoringPreviewPatch::END);
            EXPECT_EQ(message.sequence(), 3u);
            saw_end = true;
        }
    }
    EXPECT_TRUE(saw_end);
}

TEST_F(GizmoSubmission, AHostPreviewCallbackTakesEveryPatchAndAHostCommitterEveryCommit) {
    std::vector<bool> terminals;
    std::vector<std::string> commits;
    {
        RuntimeAppState& state = renderer_state();
        std::lock_guard lock(state.mutex);
        // The vectors are checked right after the submits with no workers started, so both
        // callbacks must run within the submitting call.
        state.callbacks.on_gizmo_preview = [&](const std::vector<std::uint8_t>& bytes, bool terminal) {
            EXPECT_FALSE(bytes.empty());
            terminals.push_back(terminal);
        };
        state.callbacks.on_transform_commit = [&](const std::string& path, const std::string& property, float, float,
                                                   float, const std::string& session, bool final_commit, bool) {
            commits.push_back(path + " " + property + " " + session + (final_commit ? " final" : " live"));
        };
        state.host_submits_transform_commits = true;
    }
    AuthoringPreviewPatch end;
    end.session_id = "s";
    end.phase = AuthoringPreviewPhase::end;
    submit_gizmo_preview(end);
    // The same session goes from end back to update and is still delivered, so patches handed to
    // the host are not coalesced.
    end.phase = AuthoringPreviewPhase::update;
    submit_gizmo_preview(end);
    GizmoSubmitRequest live = final_move(1.0f);
    live.final_commit = false;
    // Same entity and property, yet both reach the host in order, live before final, instead of
    // the second replacing the first.
    report_gizmo_commit_requests({live, final_move(2.0f)});
    EXPECT_EQ(terminals, (std::vector<bool>{true, false}));
    EXPECT_EQ(commits, (std::vector<std::string>{"/World/Box translation drag-1 live", "/World/Box translation drag-1 final"}));
    EXPECT_EQ(queued_gizmo_previews(), 0u);
    EXPECT_EQ(queued_gizmo_commits(), 0u);
}

}  // namespace
}  // namespace tovel::runtime
