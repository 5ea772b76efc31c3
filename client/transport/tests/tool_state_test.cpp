/*
 * Checks the tool channel in both directions: stream_tool_state, which hands pushed selections,
 * stage changes and project changes to callbacks, and the submit functions that send such events
 * and previews to the server. Most stream tests queue a script and call watch, which blocks until
 * the stream ends and returns what the callbacks saw. The submit tests queue an answer where they
 * need one, make the call and then read the recorded request back from the server. Scripts and
 * answers have to be in place before the call that uses them.
 */
#include "client/transport/tool_state.hpp"

#include "client/transport/tests/transport_test_support.hpp"
#include "engine/core/ids/stable_id.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace tovel::transport::testing {
namespace {

using namespace std::chrono_literals;

// Everything one subscription delivered. Each kind has a list of its own, so order is checked
// within a kind but not between kinds.
struct ToolWatch {
    // True for a normal end or a stop, false when the stream failed.
    bool result = false;
    std::vector<ToolSelection> selections;
    std::vector<ToolStageChanged> stage_changes;
    std::vector<ToolProjectChanged> project_changes;
    std::string errors;
};

// Subscribes as client-7 on the calling thread and returns once the stream is over. A null stop
// means nothing outside can end it, so the script then has to end by itself. Standard error is
// captured throughout, so calls must not overlap.
ToolWatch watch(const std::string& endpoint, StopFlag stop, bool with_project_callback = true,
                const std::string& scene_uri = "scene://main", const std::string& workspace = "ws") {
    ToolWatch watched;
    ::testing::internal::CaptureStderr();
    // Handed over only if with_project_callback is set; otherwise an empty callback takes its
    // place and project changes have nowhere to go.
    const ToolProjectChangedCallback on_project = [&](const ToolProjectChanged& changed) {
        watched.project_changes.push_back(changed);
    };
    watched.result = stream_tool_state(
        endpoint, "client-7", [&](const ToolSelection& selection) { watched.selections.push_back(selection); },
        [&](const ToolStageChanged& changed) { watched.stage_changes.push_back(changed); },
        with_project_callback ? on_project : ToolProjectChangedCallback{}, std::move(stop), scene_uri, workspace);
    watched.errors = ::testing::internal::GetCapturedStderr();
    return watched;
}

class ToolStateTest : public TransportTest {};

TEST_F(ToolStateTest, PushedCommandsReachTheirCallbacksInOrder) {
    v1::ToolCommand single;  // only entity_path, no list, no id
    single.mutable_selection()->set_entity_path("/World/A");
    single.mutable_selection()->set_source_client_id("other");
    v1::ToolCommand listed;
    v1::ToolSelection& s = *listed.mutable_selection();
    s.set_entity_path("/World/B");
    s.mutable_entity_id()->set_value(99);
    s.set_revision(4);
    s.add_entity_paths("/World/B");
    s.add_entity_paths("/World/C");
    s.set_display_name("Ana");
    s.set_color("#ff0000");
    s.set_scene_uri("scene://main");
    s.set_workspace("ws");
    s.set_active_layer("edit.usda");
    v1::ToolCommand stage;
    stage.mutable_stage_changed()->set_revision(5);
    stage.mutable_stage_changed()->add_entity_paths("/World/D");
    stage.mutable_stage_changed()->set_source_client_id("other");
    v1::PrimOperation& operation = *stage.mutable_stage_changed()->add_prim_operations();
    // The kind is translated to PrimEditKind::add_payload on arrival.
    operation.set_kind(v1::PrimOperation::ADD_PAYLOAD);
    operation.set_prim_name("D");
    operation.add_initial_translation(1.0);
    operation.add_initial_translation(2.0);
    operation.add_initial_translation(3.0);
    v1::ToolCommand project;
    project.mutable_project_changed()->set_revision(6);
    project.mutable_project_changed()->set_source_client_id("other");
    project.mutable_project_changed()->add_domains("assets");

    FakeProjectServer server;
    // The empty command sits between two selections, so the second arrives only if the stream
    // carries on after skipping it.
    server.script_tool_stream({{send(single), send(v1::ToolCommand{}), send(listed), send(stage), send(project)}});
    const ToolWatch watched = watch(server.address(), nullptr);

    EXPECT_TRUE(watched.result);
    ASSERT_EQ(watched.selections.size(), 2u);
    // The sender filled only the single entity_path. It is delivered as a list of one, so
    // callbacks need to look at entity_paths alone.
    EXPECT_EQ(watched.selections[0].entity_paths, (std::vector<std::string>{"/World/A"}));
    // The message had no entity id, which is delivered as 0.
    EXPECT_EQ(watched.selections[0].entity_id, 0u);
    EXPECT_EQ(watched.selections[1].entity_id, 99u);
    EXPECT_EQ(watched.selections[1].revision, 4u);
    EXPECT_EQ(watched.selections[1].entity_paths, (std::vector<std::string>{"/World/B", "/World/C"}));
    EXPECT_EQ(watched.selections[1].display_name, "Ana");
    EXPECT_EQ(watched.selections[1].color, "#ff0000");
    EXPECT_EQ(watched.selections[1].active_layer, "edit.usda");
    ASSERT_EQ(watched.stage_changes.size(), 1u);
    EXPECT_EQ(watched.stage_changes[0].revision, 5u);
    EXPECT_EQ(watched.stage_changes[0].entity_paths, (std::vector<std::string>{"/World/D"}));
    ASSERT_EQ(watched.stage_changes[0].prim_operations.size(), 1u);
    EXPECT_EQ(watched.stage_changes[0].prim_operations[0].kind, PrimEditKind::add_payload);
    // The wire message carried three translation values, yet the delivered operation has none, so
    // a callback cannot read a position from it.
    EXPECT_FALSE(watched.stage_changes[0].prim_operations[0].initial_translation.has_value());
    ASSERT_EQ(watched.project_changes.size(), 1u);
    EXPECT_EQ(watched.project_changes[0].domains, (std::vector<std::string>{"assets"}));

    const auto subscriptions = server.calls("StreamToolState");
    ASSERT_EQ(subscriptions.size(), 1u);
    const auto event = subscriptions[0].as<v1::ToolEvent>();
    EXPECT_EQ(event.client_id(), "client-7");
    EXPECT_EQ(event.scene_uri(), "scene://main");
    EXPECT_EQ(event.workspace(), "ws");
    // The opening event only says who is listening and to what; it must not look like a selection
    // made by this client.
    EXPECT_FALSE(event.has_selection());
}

TEST_F(ToolStateTest, ProjectChangesWithoutACallbackAreSkipped) {
    v1::ToolCommand project;
    project.mutable_project_changed()->set_revision(1);
    v1::ToolCommand selection;
    selection.mutable_selection()->set_entity_path("/World/A");
    FakeProjectServer server;
    // The project change goes first, so receiving the selection shows that skipping it did not end
    // the stream.
    server.script_tool_stream({{send(project), send(selection)}});
    const ToolWatch watched = watch(server.address(), nullptr, false);
    EXPECT_TRUE(watched.result);
    EXPECT_EQ(watched.selections.size(), 1u);
}

TEST_F(ToolStateTest, StopEndsAnOpenStreamQuietly) {
    FakeProjectServer server;
    server.script_tool_stream({{hold_until_cancelled()}});
    // Shared with the stopper thread, which holds its own copy, so the flag lives as long as
    // either side needs it.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([stop] {
        std::this_thread::sleep_for(150ms);
        stop->store(true);
    });
    const auto started = std::chrono::steady_clock::now();
    const ToolWatch watched = watch(server.address(), stop);
    // Measured before the join, so it covers the stream call alone. The stop comes after 150 ms,
    // which leaves about 850 ms for the stream to notice it.
    const auto took = std::chrono::steady_clock::now() - started;
    stopper.join();
    EXPECT_TRUE(watched.result);
    EXPECT_LT(took, 1s);
    EXPECT_EQ(watched.errors.find("StreamToolState failed"), std::string::npos);
}

TEST_F(ToolStateTest, ThrowingCallbackCancelsTheStream) {
    v1::ToolCommand selection;
    selection.mutable_selection()->set_entity_path("/World/A");
    FakeProjectServer server;
    server.script_tool_stream({{send(selection), hold_until_cancelled()}});
    // Stays false throughout, so the held stream can end early only because of the exception.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto started = std::chrono::steady_clock::now();
    // Calls the stream directly instead of through watch, so the exception leaves no capture of
    // standard error open.
    EXPECT_THROW(stream_tool_state(
                     server.address(), "c", [](const ToolSelection&) { throw std::runtime_error("bad selection"); },
                     [](const ToolStageChanged&) {}, nullptr, stop, "", ""),
                 std::runtime_error);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(ToolStateTest, FailedStreamsReportOneLineAndFalse) {
    FakeProjectServer server;
    // No steps, only a final status, so the stream fails before any command is delivered.
    server.script_tool_stream({{}, grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "not yours")});
    const ToolWatch refused = watch(server.address(), nullptr, true, "", "");
    EXPECT_FALSE(refused.result);
    EXPECT_NE(refused.errors.find("StreamToolState failed: not yours\n"), std::string::npos);

    const ToolWatch unreachable = watch("127.0.0.1:" + std::to_string(closed_port()), nullptr);
    EXPECT_FALSE(unreachable.result);
    // Only the label is checked here, because the rest of the line is not text that the test
    // supplied.
    EXPECT_NE(unreachable.errors.find("StreamToolState failed: "), std::string::npos);
}

TEST_F(ToolStateTest, SelectionsAreSentWithTheirPrimaryPathAndStableId) {
    FakeProjectServer server;
    server.answer("SubmitToolEvent", ack(true, 8, "ok"));
    set_authorization_bearer_token("process-token");
    // The empty first path is dropped, leaving /World/A and /World/B. The first one left becomes
    // entity_path, and entity_id is derived from it.
    const SubmitEditResult result = submit_tool_selection(server.address(), "client-7", {"", "/World/A", "/World/B"},
                                                          3, "", "", "scene://main", "", "edit.usda");
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.revision, 8u);
    (void)submit_tool_selection(server.address(), "client-7", std::string(), 4, "Ana", "#fff", "", "", "");

    const auto calls = server.calls("SubmitToolEvent");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].authorization, (std::vector<std::string>{"Bearer process-token"}));
    // Selections go out with no deadline, unlike the project changes and previews in the next
    // test.
    EXPECT_FALSE(calls[0].deadline_left.has_value());
    const auto first = calls[0].as<v1::ToolEvent>();
    EXPECT_EQ(first.client_id(), "client-7");
    EXPECT_EQ(first.scene_uri(), "scene://main");
    EXPECT_TRUE(first.workspace().empty());
    const auto& selection = first.selection();
    EXPECT_EQ(std::vector<std::string>(selection.entity_paths().begin(), selection.entity_paths().end()),
              (std::vector<std::string>{"/World/A", "/World/B"}));
    EXPECT_EQ(selection.entity_path(), "/World/A");
    // Recomputed from the path with the same function the engine uses, so both sides agree on the
    // id without asking the server.
    EXPECT_EQ(selection.entity_id().value(), make_stable_entity_id("/World/A").value);
    EXPECT_EQ(selection.revision(), 3u);
    EXPECT_EQ(selection.source_client_id(), "client-7");
    EXPECT_EQ(selection.active_layer(), "edit.usda");

    // The second call passed an empty string, which means nothing is selected: no paths, an empty
    // primary path and id 0. The event is still sent, with its name and color, so that others
    // learn of the cleared selection.
    const auto second = calls[1].as<v1::ToolEvent>();
    const auto& empty = second.selection();
    EXPECT_EQ(empty.entity_paths_size(), 0);
    EXPECT_EQ(empty.entity_path(), "");
    EXPECT_EQ(empty.entity_id().value(), 0u);
    EXPECT_EQ(empty.display_name(), "Ana");
    EXPECT_EQ(empty.color(), "#fff");
}

TEST_F(ToolStateTest, ProjectChangesAndPreviewsWaitAtMostTenSeconds) {
    FakeProjectServer server;
    server.answer("SubmitAuthoringPreview", ack(true, 2, "previewed"));
    // The empty domain in the middle is dropped, so the server sees only assets and scripts.
    const SubmitEditResult changed =
        submit_tool_project_changed(server.address(), "client-7", 9, {"assets", "", "scripts"}, "", "");
    AuthoringPreviewPatch patch;
    patch.session_id = "drag-1";
    patch.sequence = 3;
    // The client's own enum value must arrive as the protobuf value END.
    patch.phase = AuthoringPreviewPhase::end;
    const SubmitEditResult previewed = submit_authoring_preview(server.address(), patch);
    EXPECT_TRUE(previewed.accepted);
    EXPECT_EQ(previewed.message, "previewed");
    EXPECT_FALSE(changed.accepted);  // the default answer

    const auto event = server.calls("SubmitToolEvent").at(0);
    const auto project = event.as<v1::ToolEvent>();
    EXPECT_EQ(std::vector<std::string>(project.project_changed().domains().begin(),
                                       project.project_changed().domains().end()),
              (std::vector<std::string>{"assets", "scripts"}));
    EXPECT_EQ(project.project_changed().source_client_id(), "client-7");
    const auto preview = server.calls("SubmitAuthoringPreview").at(0);
    EXPECT_EQ(preview.as<v1::AuthoringPreviewPatch>().session_id(), "drag-1");
    EXPECT_EQ(preview.as<v1::AuthoringPreviewPatch>().phase(), v1::AuthoringPreviewPatch::END);
    // Both calls are held to the same limit. deadline_left is what remained of it on the server's
    // side, so the lower bound of 8 s leaves up to 2 s for a slow machine.
    for (const auto& call : {event, preview}) {
        ASSERT_TRUE(call.deadline_left.has_value()) << call.method;
        EXPECT_GT(*call.deadline_left, 8s);
        EXPECT_LE(*call.deadline_left, 10500ms);  // the wire rounds the timeout up a little
    }
}

TEST_F(ToolStateTest, SubmissionFailuresWriteTheirLabel) {
    FakeProjectServer server;
    server.answer("SubmitToolEvent", grpc::Status(grpc::StatusCode::INTERNAL, "tool state down"));
    server.answer("SubmitAuthoringPreview", grpc::Status(grpc::StatusCode::UNAVAILABLE, "preview down"));
    ::testing::internal::CaptureStderr();
    const auto selection = submit_tool_selection(server.address(), "c", "/World/A", 1, "", "", "", "", "");
    const auto project = submit_tool_project_changed(server.address(), "c", 1, {"a"}, "", "");
    // A default patch with no session is still sent; the client does not turn it away, and the
    // error comes from the server.
    const auto preview = submit_authoring_preview(server.address(), AuthoringPreviewPatch{});
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // All three report failure through the result and do not throw: not accepted, and revision 0.
    for (const auto* result : {&selection, &project, &preview}) {
        EXPECT_FALSE(result->accepted);
        EXPECT_EQ(result->revision, 0u);
    }
    EXPECT_EQ(preview.message, "preview down");
    EXPECT_NE(errors.find("SubmitToolEvent failed: tool state down\n"), std::string::npos);
    // Selections and project changes use the same SubmitToolEvent call, so the longer label is
    // what tells their log lines apart.
    EXPECT_NE(errors.find("SubmitToolEvent project invalidation failed: tool state down\n"), std::string::npos);
    EXPECT_NE(errors.find("SubmitAuthoringPreview failed: preview down\n"), std::string::npos);
}

}  // namespace
}  // namespace tovel::transport::testing
