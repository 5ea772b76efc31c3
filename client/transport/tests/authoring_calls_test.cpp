/*
 * Drives the authoring and runtime-control calls against a fake project server and checks both
 * ends of each exchange. A test usually scripts a reply per method name with answer(), makes the
 * call, compares the returned value, then reads the recorded request back through calls() and
 * inspects the decoded protobuf message. Requests may go through a long-lived ComponentEditSession
 * or a one-shot function, and both are expected to behave alike on the wire. Failures are expected
 * as ordinary return values, so many tests check the message and revision as well as the accepted
 * flag.
 */
#include "client/transport/authoring_calls.hpp"

#include "client/transport/tests/transport_test_support.hpp"
#include "client/transport/transport_detail.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tovel::transport::testing {
namespace {

using namespace std::chrono_literals;

// GoogleTest builds a new fixture object for each test, so scripted replies and recorded calls
// start afresh. The bearer token set through set_authorization_bearer_token is not held here, so a
// test that depends on a token sets it itself.
class AuthoringCallsTest : public TransportTest {
protected:
    FakeProjectServer server;
    // The first three values are expected back on the wire as scene_uri, source_client_id and
    // edit_layer_identifier. They are all different, so a mix-up between two of them shows up in
    // the comparisons.
    AuthoringScope scope{"scene://main", "client-7", "edit.usda", ""};
};

// Builds an accepted ack at revision 21 with two created prims. Two entries with different ids let
// a test check both the pairing of path with id and the order of the list.
v1::RuntimeAck ack_with_created_prims() {
    v1::RuntimeAck reply = ack(true, 21, "applied");
    auto* first = reply.add_created_prims();
    first->set_entity_path("/World/Cube");
    first->set_entity_id(1001);
    auto* second = reply.add_created_prims();
    second->set_entity_path("/World/Cube_1");
    second->set_entity_id(1002);
    return reply;
}

// Follows one batch all the way: two operations go out against base revision 20, the scripted ack
// answers with revision 21, and each part of the ack must surface in the result.
TEST_F(AuthoringCallsTest, SessionSubmitsComponentBatchesAndReadsTheAck) {
    server.answer("SubmitUsdDiff", ack_with_created_prims());
    ComponentEditSession session(server.address());
    // Stopping here keeps a connection problem from appearing as a string of confusing mismatches
    // further down.
    ASSERT_TRUE(session.wait_until_ready(3000));
    ComponentEditOperation first;
    first.entity_path = "/World/A";
    first.component_type = "Light";
    // The second operation copies the first and changes only its kind, so the kind alone tells the
    // two apart in the recorded request.
    ComponentEditOperation second = first;
    second.kind = ComponentEditKind::remove;
    const SubmitEditResult result = session.submit(20, {first, second}, "ana", "ws", scope);

    EXPECT_TRUE(result.accepted);
    // The revision comes from the server's ack, not from the caller: 20 was passed in and 21 is
    // expected back.
    EXPECT_EQ(result.revision, 21u);
    EXPECT_EQ(result.message, "applied");
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping.
    // Without them the commas inside the initializer would split the macro argument.
    EXPECT_EQ(result.created_prims,
              (std::vector<CreatedPrimIdentity>{{"/World/Cube", 1001}, {"/World/Cube_1", 1002}}));
    // at(0) throws when nothing was recorded, which fails the test cleanly where operator[] on an
    // empty vector would be undefined behaviour.
    const auto diff = server.calls("SubmitUsdDiff").at(0).as<v1::UsdOperationDiff>();
    EXPECT_EQ(diff.author(), "ana");
    EXPECT_EQ(diff.base_revision(), 20u);
    EXPECT_EQ(diff.workspace(), "ws");
    EXPECT_EQ(diff.scene_uri(), "scene://main");
    EXPECT_EQ(diff.source_client_id(), "client-7");
    EXPECT_EQ(diff.edit_layer_identifier(), "edit.usda");
    ASSERT_EQ(diff.component_operations_size(), 2);
    // Index 1 must hold the removal, which shows that the batch keeps the order in which the
    // caller listed it.
    EXPECT_EQ(diff.component_operations(1).kind(), v1::ComponentOperation::REMOVE);
    // Sizes cannot be negative, so a sum of zero proves that each of the three other lists is
    // empty.
    EXPECT_EQ(diff.prim_operations_size() + diff.operation_trace_size() + diff.usd_property_operations_size(), 0);
}

// An empty component batch is turned down locally, through the session and through the one-shot
// alike. The result repeats the base revision it was given, 33 or 34, so the caller's notion of
// the current revision is not disturbed.
TEST_F(AuthoringCallsTest, EmptyComponentBatchIsRefusedWithoutACall) {
    ComponentEditSession session(server.address());
    // The vector type is spelled out because submit also accepts a single operation, and a bare {}
    // could then stand for either argument.
    const SubmitEditResult direct = session.submit(33, std::vector<ComponentEditOperation>{}, "ana", "", scope);
    const SubmitEditResult one_shot = submit_component_operations(server.address(), 34, {}, "ana", "", scope);
    EXPECT_FALSE(direct.accepted);
    EXPECT_EQ(direct.revision, 33u);
    EXPECT_EQ(direct.message, "no component operations");
    EXPECT_EQ(one_shot.revision, 34u);
    EXPECT_EQ(one_shot.message, "no component operations");
    // A later call proves the server is reachable, so nothing was lost in flight.
    (void)session.submit_history(1, false, "ana", "", scope);
    // Waiting for the later call comes first. Checking for the absence of SubmitUsdDiff before
    // anything had arrived would prove little.
    ASSERT_TRUE(server.wait_for_calls("SubmitUndo", 1));
    EXPECT_TRUE(server.calls("SubmitUsdDiff").empty());
}

// Seven one-shot functions share the SubmitUsdDiff method, so the test tells them apart by which
// operation list is filled. Each call must fill its own list and leave the other five empty.
TEST_F(AuthoringCallsTest, EachOneShotSendsExactlyItsOperations) {
    server.answer("SubmitUsdDiff", ack(true, 2, "ok"));
    UsdPropertyEditOperation property;
    property.prim_path = "/World/A";
    property.property_name = "radius";
    property.number_values = {0.5};
    // The positional values are kind, name, asset kind, source URI and store URI, in that order.
    // Reordering the struct's members would change their meaning here without a compile error for
    // the strings.
    AssetEditOperation asset{AssetEditKind::remove, "wood", "texture", "", ""};
    LayerEditOperation layer;
    layer.kind = LayerEditKind::mute;
    layer.identifier = "l.usda";
    PrimEditOperation prim;
    prim.prim_name = "Cube";
    ComponentEditOperation component;
    component.property_name = "p";

    EXPECT_TRUE(submit_usd_property_operation(server.address(), 1, property, "ana", "", scope).accepted);
    EXPECT_TRUE(submit_asset_operation(server.address(), 1, asset, "ana", "", scope).accepted);
    EXPECT_TRUE(submit_layer_operation(server.address(), 1, layer, "ana", "", scope).accepted);
    EXPECT_TRUE(submit_prim_operation(server.address(), 1, prim, "ana", "", scope).accepted);
    // Unlike an empty component batch, an empty prim batch is sent and accepted. It accounts for
    // the all-zero row in the expected table.
    EXPECT_TRUE(submit_prim_operations(server.address(), 1, {}, "ana", "", scope).accepted);
    EXPECT_TRUE(submit_operation_trace(server.address(), 1, {"a", "", "c"}, "ana", "", scope).accepted);
    EXPECT_TRUE(submit_component_operation(server.address(), 1, component, "ana", "", scope).accepted);

    const auto calls = server.calls("SubmitUsdDiff");
    // This has to be a fatal check, because the loop below uses the call index to read the
    // expected table, which has seven rows.
    ASSERT_EQ(calls.size(), 7u);
    // Reduces a diff to six list sizes in a fixed column order: properties, assets, layers, prims,
    // trace lines, components. The expected rows rely on exactly this order.
    const auto counts = [](const v1::UsdOperationDiff& d) {
        return std::vector<int>{d.usd_property_operations_size(), d.asset_operations_size(),
                                d.layer_operations_size(),        d.prim_operations_size(),
                                d.operation_trace_size(),         d.component_operations_size()};
    };
    // Row i belongs to the i-th call made above. The sixth call sends three trace lines, so its
    // row is {0, 0, 0, 0, 3, 0}, with the blank middle line counted like the others.
    const std::vector<std::vector<int>> expected = {{1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
                                                    {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 3, 0},
                                                    {0, 0, 0, 0, 0, 1}};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Streaming the index names the one-shot that went wrong, since the vectors alone would
        // not say which call they came from.
        EXPECT_EQ(counts(calls[i].as<v1::UsdOperationDiff>()), expected[i]) << i;
    }
    EXPECT_EQ(calls[0].as<v1::UsdOperationDiff>().usd_property_operations(0).prim_path(), "/World/A");
    EXPECT_EQ(calls[1].as<v1::UsdOperationDiff>().asset_operations(0).kind(), v1::AssetOperation::REMOVE);
    EXPECT_EQ(calls[2].as<v1::UsdOperationDiff>().layer_operations(0).kind(), v1::LayerOperation::MUTE);
    EXPECT_EQ(calls[3].as<v1::UsdOperationDiff>().prim_operations(0).prim_name(), "Cube");
    // Plain auto copies the repeated field, so the iterators used below do not depend on the
    // decoded message staying alive. A reference could dangle if as() hands back a temporary.
    const auto trace = calls[5].as<v1::UsdOperationDiff>().operation_trace();
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.end()), (std::vector<std::string>{"a", "", "c"}));
}

// This older style of edit returns a bool and writes the server's message to standard output. It
// carries no typed operations: the name, vectors and size become text lines in operation_trace.
TEST_F(AuthoringCallsTest, PropertyEditTravelsAsTraceLinesAndPrintsTheMessage) {
    server.answer("SubmitUsdDiff", ack(true, 4, "property set"));
    // Values are given in the order name, translate, color, size, which is also the order of the
    // trace lines expected below.
    PropertyEditRequest request{"Box", {1.0f, 2.0f, 3.0f}, {1.0f, 0.5f, 0.0f}, 2.0f};
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(submit_property_edit(server.address(), 3, request));
    // Fetching the text also ends the capture started before the call. The exact comparison means
    // that the message and one newline are the only output allowed.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "property set\n");

    const auto diff = server.calls("SubmitUsdDiff").at(0).as<v1::UsdOperationDiff>();
    // The request has no author, workspace or scene, so the author is a fixed name supplied by the
    // call and the other two stay empty.
    EXPECT_EQ(diff.author(), "tovel_edit_client");
    EXPECT_EQ(diff.base_revision(), 3u);
    EXPECT_TRUE(diff.workspace().empty() && diff.scene_uri().empty());
    // Vectors and size are formatted differently: 0.5 in the color prints as 0.5, while the size 2
    // prints with six decimals as 2.000000.
    EXPECT_EQ(std::vector<std::string>(diff.operation_trace().begin(), diff.operation_trace().end()),
              (std::vector<std::string>{"name=Box", "translate=1,2,3", "color=1,0.5,0", "size=2.000000"}));
}

// Covers undo, redo, scene opening and dependency refresh together, because the final loop wants a
// mixed set of recorded calls. Only the first result is inspected; for the others the request
// matters.
TEST_F(AuthoringCallsTest, HistoryOpenSceneAndRefreshSendTheirRequests) {
    server.answer("SubmitUndo", ack(false, 9, "nothing to redo"));
    // Sets the token that calls fall back on. OpenScene below passes its own token and the refresh
    // passes none, so the two authorization checks show both outcomes.
    set_authorization_bearer_token("process-token");
    // The boolean selects the direction: true must reach the server as REDO and false, in the next
    // call, as UNDO.
    const SubmitEditResult redo = submit_authoring_history(server.address(), 8, true, "ana", "", AuthoringScope{});
    EXPECT_FALSE(redo.accepted);  // a refusal carries the server's message and revision
    EXPECT_EQ(redo.revision, 9u);
    EXPECT_EQ(redo.message, "nothing to redo");
    (void)submit_authoring_history(server.address(), 8, false, "ana", "ws", scope);
    (void)open_authoring_scene(server.address(), "scene://main", "client-7", "ws", true, true, "scene-token");
    (void)refresh_authoring_asset_dependencies(server.address(), "scene://main", StableAssetId{555}, "client-7", "ws",
                                               "", "sha-1");

    // Both directions use the SubmitUndo method, so they are recorded in one list and told apart
    // by position.
    const auto undo = server.calls("SubmitUndo");
    ASSERT_EQ(undo.size(), 2u);
    const auto first = undo[0].as<v1::UndoRequest>();
    EXPECT_EQ(first.kind(), v1::UndoRequest::REDO);
    EXPECT_EQ(first.base_revision(), 8u);
    EXPECT_EQ(first.author(), "ana");
    const auto second = undo[1].as<v1::UndoRequest>();
    EXPECT_EQ(second.kind(), v1::UndoRequest::UNDO);
    EXPECT_EQ(second.workspace(), "ws");
    EXPECT_EQ(second.scene_uri(), "scene://main");
    EXPECT_EQ(second.source_client_id(), "client-7");
    EXPECT_EQ(second.edit_layer_identifier(), "edit.usda");

    const auto open = server.calls("OpenScene").at(0);
    // Comparing the whole vector also proves that exactly one authorization value was sent, so the
    // process token was not added beside the explicit one.
    EXPECT_EQ(open.authorization, (std::vector<std::string>{"Bearer scene-token"}));
    const auto open_request = open.as<v1::OpenSceneRequest>();
    EXPECT_EQ(open_request.scene_uri(), "scene://main");
    EXPECT_EQ(open_request.source_client_id(), "client-7");
    EXPECT_EQ(open_request.workspace(), "ws");
    EXPECT_TRUE(open_request.bind_only());
    EXPECT_TRUE(open_request.reload_from_disk());

    const auto refresh = server.calls("RefreshAssetDependencies").at(0);
    EXPECT_EQ(refresh.authorization, (std::vector<std::string>{"Bearer process-token"}));
    const auto refresh_request = refresh.as<v1::RefreshAssetDependenciesRequest>();
    // StableAssetId is a wrapper on both sides, and the number 555 must come through the nested
    // message unchanged.
    EXPECT_EQ(refresh_request.root_asset_id().value(), 555u);
    EXPECT_EQ(refresh_request.committed_source_identity(), "sha-1");
    EXPECT_EQ(refresh_request.workspace(), "ws");
    // No call in this family sets a deadline.
    for (const auto& call : server.calls()) {
        EXPECT_FALSE(call.deadline_left.has_value()) << call.method;
    }
}

// Scripts a gRPC error for each method and expects a normal result instead of an exception. The
// status text becomes the message, and the revision is 0 even where the caller passed base
// revision 5.
TEST_F(AuthoringCallsTest, FailuresAreValuesWithOneLabelledLine) {
    server.answer("SubmitUsdDiff", grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "stale revision"));
    server.answer("SubmitUndo", grpc::Status(grpc::StatusCode::INTERNAL, "undo broke"));
    server.answer("OpenScene", grpc::Status(grpc::StatusCode::NOT_FOUND, "no scene"));
    server.answer("RefreshAssetDependencies", grpc::Status(grpc::StatusCode::INTERNAL, "refresh broke"));
    ::testing::internal::CaptureStderr();
    ComponentEditSession session(server.address());
    const auto diff = session.submit(5, ComponentEditOperation{}, "ana", "", scope);
    const auto undo = session.submit_history(5, false, "ana", "", scope);
    const auto open = session.open_scene("s", "c", "w", false, false, "");
    const auto refresh = refresh_authoring_asset_dependencies(server.address(), "s", StableAssetId{1}, "c", "w", "", "");
    // One capture spans all four calls, so the searches below look for each line within the
    // combined text and do not depend on its position.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(diff.message, "stale revision");
    EXPECT_EQ(undo.message, "undo broke");
    EXPECT_EQ(open.message, "no scene");
    EXPECT_EQ(refresh.message, "refresh broke");
    // Iterating over pointers avoids copying the results. The braced list deduces a single element
    // type, so this compiles only while all four calls return the same result type.
    for (const auto* result : {&diff, &undo, &open, &refresh}) {
        EXPECT_FALSE(result->accepted);
        EXPECT_EQ(result->revision, 0u);
    }
    // Including the newline in the search text pins the end of the line, so nothing may be
    // appended after the status message.
    EXPECT_NE(errors.find("SubmitUsdDiff failed: stale revision\n"), std::string::npos);
    EXPECT_NE(errors.find("SubmitUndo failed: undo broke\n"), std::string::npos);
    EXPECT_NE(errors.find("OpenScene failed: no scene\n"), std::string::npos);
    EXPECT_EQ(errors.find("refresh broke"), std::string::npos) << "the refresh has no error label";
}

// Readiness is reported as a bool within a caller-supplied number of milliseconds, and running out
// of time is an ordinary false.
TEST_F(AuthoringCallsTest, WaitUntilReadyHonoursItsTimeout) {
    ComponentEditSession live(server.address());
    EXPECT_TRUE(live.wait_until_ready(3000));
    SilentListener silent;
    ComponentEditSession stuck(silent.address());
    const auto started = std::chrono::steady_clock::now();
    // A zero timeout is valid and must return false at once for a peer that is not ready, not wait
    // without limit.
    EXPECT_FALSE(stuck.wait_until_ready(0));
    EXPECT_FALSE(stuck.wait_until_ready(150));
    // The two waits ask for 0 and 150 ms, so about 150 ms is expected. The one-second limit leaves
    // room for a slow machine and still catches a timeout that is ignored.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// A session and a one-shot call to the same server should reuse one connection. The cached channel
// is therefore fetched before the session is moved and compared again after both have been used.
TEST_F(AuthoringCallsTest, SessionsAndOneShotsShareTheCachedChannel) {
    ComponentEditSession session(server.address());
    const auto cached = detail::make_channel(server.address());
    ComponentEditSession moved = std::move(session);
    (void)moved.open_scene("s", "c", "w", false, false, "");
    (void)open_authoring_scene("grpc://" + server.address(), "s", "c", "w", false, false, "");
    EXPECT_EQ(detail::make_channel(server.address()), cached);
    EXPECT_EQ(server.calls("OpenScene").size(), 2u);

    // The moved-from session sends nothing and says so.
    const SubmitEditResult stale = session.open_scene("s", "c", "w", false, false, "");  // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(stale.accepted);
    EXPECT_FALSE(stale.message.empty());
    // The moved-from session must stay callable: each method reports failure through its return
    // value and does not crash on the state it gave away.
    EXPECT_FALSE(session.wait_until_ready(10));
    EXPECT_FALSE(session.submit(1, ComponentEditOperation{}, "a", "", scope).accepted);
    // The count is still 2, one from the moved session and one from the one-shot, so the stale
    // call never reached the server.
    EXPECT_EQ(server.calls("OpenScene").size(), 2u);
    EXPECT_TRUE(server.calls("SubmitUsdDiff").empty());
}

// --- workspace files ---

TEST_F(AuthoringCallsTest, PersistSendsNormalPathsAndReadsTheCommittedFiles) {
    // The reply names one committed file, already in normal form, so that the returned list can be
    // compared with it exactly.
    v1::PersistWorkspaceFilesResponse reply;
    reply.set_accepted(true);
    reply.set_message("committed");
    reply.set_skerry_revision("rev-9");
    auto* file = reply.add_files();
    file->set_project_relative_path("Assets/textures/wood.png");
    file->set_content_identity(std::string(64, 'a'));
    server.answer("PersistWorkspaceFiles", reply);

    // Paths are normalized before sending. In the first, the "." segment and the doubled slash
    // vanish; in the second, ".." cancels "a", which leaves Scripts/b.lua.
    const PersistWorkspaceFilesResult result = persist_authoring_workspace_files(
        server.address(), "scene://main", {"Assets/./textures//wood.png", "Scripts/a/../b.lua"}, "client-7", "ws",
        "persist-token", "ana", "Update textures");
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.message, "committed");
    EXPECT_EQ(result.skerry_revision, "rev-9");
    EXPECT_EQ(result.files, (std::vector<ProjectWorkspaceFileMutation>{
                                {"Assets/textures/wood.png", std::string(64, 'a')}}));

    const auto call = server.calls("PersistWorkspaceFiles").at(0);
    EXPECT_EQ(call.authorization, (std::vector<std::string>{"Bearer persist-token"}));
    const auto request = call.as<v1::PersistWorkspaceFilesRequest>();
    // The request is a named local, so begin() and end() refer to the same object. Calling as()
    // twice inside the constructor could pair iterators from two different messages.
    EXPECT_EQ(std::vector<std::string>(request.project_relative_paths().begin(),
                                       request.project_relative_paths().end()),
              (std::vector<std::string>{"Assets/textures/wood.png", "Scripts/b.lua"}));
    EXPECT_EQ(request.scene_uri(), "scene://main");
    EXPECT_EQ(request.source_client_id(), "client-7");
    EXPECT_EQ(request.workspace(), "ws");
    EXPECT_EQ(request.author(), "ana");
    EXPECT_EQ(request.summary(), "Update textures");
}

// Confinement to the project applies to the paths a caller sends and also to the paths a server
// reports back.
TEST_F(AuthoringCallsTest, PersistRefusesPathsOutsideTheProjectBothWays) {
    // Three ways to leave the root: an absolute path, a leading "..", and a path that climbs too
    // far. Assets/../../x goes one level down, back to the root, then one above it.
    for (const char* outside : {"/etc/passwd", "../other/file", "Assets/../../x"}) {
        // The bad path follows a good one, which shows that a single offender refuses the whole
        // request instead of being dropped from the list.
        const auto refused = persist_authoring_workspace_files(server.address(), "s", {"ok.txt", outside}, "c", "w",
                                                               "", "ana", "");
        EXPECT_FALSE(refused.accepted) << outside;
        // The message must quote the path as the caller wrote it, so the user can find the
        // offending entry in a longer list.
        EXPECT_NE(refused.message.find(outside), std::string::npos) << refused.message;
    }
    EXPECT_TRUE(server.calls("PersistWorkspaceFiles").empty());

    v1::PersistWorkspaceFilesResponse reply;
    reply.set_accepted(true);
    reply.set_skerry_revision("rev-2");
    reply.add_files()->set_project_relative_path("Assets/fine.png");
    // The good entry comes first here, so an implementation that had already collected it must
    // discard it when this one turns out to be outside.
    reply.add_files()->set_project_relative_path("../../home/user/.bashrc");
    server.answer("PersistWorkspaceFiles", reply);
    const auto result = persist_authoring_workspace_files(server.address(), "s", {"Assets/fine.png"}, "c", "w", "",
                                                          "ana", "");
    // The server said accepted, yet the client reports failure because it will not pass on a path
    // outside the project.
    EXPECT_FALSE(result.accepted);
    EXPECT_TRUE(result.files.empty());
    // The revision is kept even though the file list is discarded, so the caller can still see
    // which revision the server reported.
    EXPECT_EQ(result.skerry_revision, "rev-2");
    EXPECT_NE(result.message.find("../../home/user/.bashrc"), std::string::npos);
}

// Unlike the labelled edit calls, a failed persist writes nothing to standard error. The status
// text in the result is the only report, so callers have to look at it.
TEST_F(AuthoringCallsTest, PersistFailureIsQuiet) {
    server.answer("PersistWorkspaceFiles", grpc::Status(grpc::StatusCode::ABORTED, "conflict"));
    ::testing::internal::CaptureStderr();
    const auto result = persist_authoring_workspace_files(server.address(), "s", {"a.txt"}, "c", "w", "", "", "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.message, "conflict");
    EXPECT_TRUE(result.skerry_revision.empty());
}

// --- runtime control from outside ---

TEST_F(AuthoringCallsTest, RuntimeControlRoundTripsEveryField) {
    // Each reply field gets a recognisable value, because the whole response is compared at once
    // below and a field that was not copied would fall back to its default.
    v1::RuntimeControlResponse reply;
    reply.set_request_id("q1");
    reply.set_runtime_id("rt");
    reply.set_runtime_instance_id("in");
    reply.set_accepted(true);
    reply.set_message("paused");
    reply.set_revision(3);
    reply.set_tick(44);
    reply.set_json("{}");
    // The explicit length is essential: built from a plain C string, the value would end at the
    // leading zero byte and the capsule would be empty.
    reply.set_capsule(std::string("\x00\x01", 2));
    reply.set_scene_uri("s");
    reply.set_workspace("w");
    server.answer("SendRuntimeControl", reply);

    RuntimeControlRequest request;
    request.request_id = "q1";
    // The client holds the kind as a plain number; 5 must arrive as RUNTIME_CONTROL_PAUSE.
    request.kind = 5;
    request.entity_ids = {7, 8};
    const RuntimeControlResponse response = send_runtime_control(server.address(), request, "ctl-token");
    // The values follow the member order: three ids, scene, workspace, accepted, message,
    // revision, tick, JSON, capsule. The capsule changes from a protobuf byte string to a vector
    // of std::byte.
    RuntimeControlResponse expected{"q1", "rt", "in", "s", "w", true, "paused", 3, 44, "{}",
                                    {std::byte{0}, std::byte{1}}};
    EXPECT_EQ(response, expected);

    const auto call = server.calls("SendRuntimeControl").at(0);
    EXPECT_EQ(call.authorization, (std::vector<std::string>{"Bearer ctl-token"}));
    const auto sent = call.as<v1::RuntimeControlRequest>();
    EXPECT_EQ(sent.kind(), v1::RUNTIME_CONTROL_PAUSE);
    ASSERT_EQ(sent.entity_ids_size(), 2);
    EXPECT_EQ(sent.entity_ids(1).value(), 8u);
    // This and the next three checks cover request members the test never set, so they pin the
    // defaults that a caller gets by leaving them alone.
    EXPECT_EQ(sent.max_entities(), 1024u);
    EXPECT_DOUBLE_EQ(sent.fixed_delta_seconds(), 1.0 / 60.0);
    EXPECT_TRUE(sent.wait_for_assets());
    EXPECT_EQ(sent.capsule(), "");
}

// When no server answers, the response still repeats the ids, scene and workspace of the request,
// so a caller can match the failure to what it asked for.
TEST_F(AuthoringCallsTest, UnreachableRuntimeControlKeepsTheRequestIdentity) {
    RuntimeControlRequest request;
    request.request_id = "q2";
    request.runtime_id = "rt";
    request.runtime_instance_id = "in";
    request.scene_uri = "s";
    request.workspace = "w";
    request.project_id = "not-echoed";
    ::testing::internal::CaptureStderr();
    const std::string closed = "127.0.0.1:" + std::to_string(closed_port());
    const RuntimeControlResponse response = send_runtime_control(closed, request, "");
    // A failed listing returns an empty vector, so a caller cannot tell it from a server that has
    // no runtimes.
    const auto runtimes = list_runtimes(closed, "s", "w", "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(response.accepted);
    EXPECT_FALSE(response.message.empty());
    EXPECT_EQ(response.request_id, "q2");
    EXPECT_EQ(response.runtime_id, "rt");
    EXPECT_EQ(response.runtime_instance_id, "in");
    EXPECT_EQ(response.scene_uri, "s");
    EXPECT_EQ(response.workspace, "w");
    EXPECT_EQ(response.tick, 0u);
    EXPECT_TRUE(runtimes.empty());

    // A status can arrive without any text. A fixed message then takes its place, so a refused
    // request never shows a blank reason.
    server.answer("SendRuntimeControl", grpc::Status(grpc::StatusCode::UNAVAILABLE, ""));
    EXPECT_EQ(send_runtime_control(server.address(), request, "").message, "runtime control request failed");
}

// The ids are sent as b then a, so any sorting on the client side would change the result and fail
// the comparison.
TEST_F(AuthoringCallsTest, ListRuntimesKeepsTheServersOrder) {
    v1::ListRuntimesResponse reply;
    for (const char* id : {"b", "a"}) {
        auto* runtime = reply.add_runtimes();
        runtime->set_runtime_id(id);
        // The instance id is derived from the runtime id, for example "b" gives "b-1", which ties
        // the two fields of an entry together.
        runtime->set_runtime_instance_id(std::string(id) + "-1");
        runtime->set_scene_uri("s");
        runtime->set_workspace("w");
    }
    server.answer("ListRuntimes", reply);
    EXPECT_EQ(list_runtimes(server.address(), "s", "w", ""),
              (std::vector<RuntimeDescriptor>{{"b", "b-1", "s", "w"}, {"a", "a-1", "s", "w"}}));
    const auto request = server.calls("ListRuntimes").at(0).as<v1::ListRuntimesRequest>();
    EXPECT_EQ(request.scene_uri(), "s");
    EXPECT_EQ(request.workspace(), "w");
}

}  // namespace
}  // namespace tovel::transport::testing
