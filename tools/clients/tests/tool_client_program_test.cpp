// tovel_tool_client as the editor runs it, against the fake project server.

#include "client/transport/test_support/fake_project_server.hpp"
#include "tools/clients/tests/child_process.hpp"
#include "tools/clients/tests/client_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovel::client {
namespace {

namespace v1 = protocol::v1;
using testing::ack;
using testing::ProgramRun;
using transport::testing::FakeProjectServer;
using transport::testing::StreamScript;

// Reports a failed launch or run with both streams attached, and leaves the exit status to the
// test because refusals and usage errors are expected outcomes.
ProgramRun run_tool_client(const std::vector<std::string>& arguments) {
    ProgramRun run = testing::run_program(TOVEL_TOOL_CLIENT_PROGRAM, arguments);
    EXPECT_EQ(run.failure, "") << run.out << run.err;
    return run;
}

// Must match the program's stderr character for character. It does not list every accepted
// spelling: the first test passes --ws and --activeLayer, and their values arrive as workspace and
// active layer.
const std::string kUsage =
    "usage: tovel_tool_client [--address host:port] [--client-id id] [--display-name name] [--color #rrggbb] "
    "[--scene path] [--workspace id] [--active-layer identifier] [--select /Usd/Path ...] [--watch] [--json-lines]\n";

// Two --select options make one event with two paths, not two events. With --json-lines the ack is
// printed as a JSON object, and the quotes in the server's message check its escaping.
TEST(ToolClientProgram, SelectPublishesOneSelectionAndPrintsOneAck) {
    FakeProjectServer server;
    server.answer("SubmitToolEvent", ack(true, 6, "selection \"stored\""));
    const ProgramRun run =
        run_tool_client({"--address", server.address(), "--select", "/World/A", "--select", "/World/B", "--json-lines",
                         "--client-id", "editor-1", "--display-name", "Ann", "--color", "#00ff00", "--scene", "s.usda",
                         "--ws", "main", "--activeLayer", "L1"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "{\"type\":\"ack\",\"accepted\":true,\"revision\":6,\"message\":\"selection \\\"stored\\\"\"}\n");
    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "SubmitToolEvent");
    const v1::ToolEvent event = calls[0].as<v1::ToolEvent>();
    EXPECT_EQ(event.client_id(), "editor-1");
    EXPECT_EQ(event.scene_uri(), "s.usda");
    EXPECT_EQ(event.workspace(), "main");
    const v1::ToolSelection& selection = event.selection();
    // The single path field repeats the first selected path, while entity_paths holds all of them
    // in command-line order.
    EXPECT_EQ(selection.entity_path(), "/World/A");
    EXPECT_EQ(std::vector<std::string>(selection.entity_paths().begin(), selection.entity_paths().end()),
              (std::vector<std::string>{"/World/A", "/World/B"}));
    // Only a non-zero id is required, so the way it is obtained from the path can change without
    // touching this test.
    EXPECT_NE(selection.entity_id().value(), 0u);
    // The client sends revision 0, and the 6 that it prints comes from the server's ack.
    EXPECT_EQ(selection.revision(), 0u);
    EXPECT_EQ(selection.source_client_id(), "editor-1");
    EXPECT_EQ(selection.display_name(), "Ann");
    EXPECT_EQ(selection.color(), "#00ff00");
    EXPECT_EQ(selection.active_layer(), "L1");
    EXPECT_TRUE(calls[0].authorization.empty());
}

// With neither --select nor --watch the program still publishes, sending a selection without paths
// under its default client id. Without --json-lines it prints only the ack's message.
TEST(ToolClientProgram, PlainPublishPrintsTheMessageAndARefusalSkipsTheWatch) {
    FakeProjectServer server;
    server.answer("SubmitToolEvent", ack(true, 1, "ok"));
    const ProgramRun plain = run_tool_client({"--address", server.address()});
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_EQ(plain.out, "ok\n");
    ASSERT_EQ(server.calls().size(), 1u);
    EXPECT_EQ(server.calls()[0].as<v1::ToolEvent>().selection().entity_paths_size(), 0);
    EXPECT_EQ(server.calls()[0].as<v1::ToolEvent>().client_id(), "tovel-tool-client");

    // A second server keeps the refused run's calls apart from those of the plain run.
    FakeProjectServer refusing;
    refusing.answer("SubmitToolEvent", ack(false, 0, "not in this scene"));
    const ProgramRun refused = run_tool_client({"--address", refusing.address(), "--select", "/World/A", "--watch"});
    // The refusal text goes to stdout just like an accepted ack, so only the exit status tells the
    // two apart. The stream is never opened, although --watch was given.
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.out, "not in this scene\n");
    EXPECT_TRUE(refusing.calls("StreamToolState").empty());
}

// The whole of stdout is compared, which pins key order, event order and the newline after each
// event.
TEST(ToolClientProgram, WatchPrintsEveryEventAsOneLineInOrder) {
    FakeProjectServer server;
    v1::ToolCommand selection;
    // s refers to the message inside selection, so setting its fields makes this command a
    // selection event. changed does the same for stage below.
    v1::ToolSelection& s = *selection.mutable_selection();
    s.set_entity_path("/World/A");
    s.mutable_entity_id()->set_value(42);
    s.set_revision(3);
    s.set_source_client_id("editor-2");
    s.add_entity_paths("/World/A");
    s.set_display_name("Ann \"the\" editor");
    s.set_color("#ff0000");
    s.set_scene_uri("Scenes/Main.usda");
    s.set_workspace("main");
    s.set_active_layer("L1");
    v1::ToolCommand cleared;
    // Only the sender is set. The printed line must still have every key, with empty strings,
    // zeros and an empty array, so a reader can rely on the keys being there.
    cleared.mutable_selection()->set_source_client_id("editor-2");
    v1::ToolCommand stage;
    v1::ToolStageChanged& changed = *stage.mutable_stage_changed();
    changed.set_revision(4);
    changed.set_source_client_id("editor-2");
    changed.add_entity_paths("/World/Old");
    // The placeholder values "/", "_" and "delete" are printed as they are, and the path that is
    // deleted stands in sourcePath. The enum value DELETE is printed in lower case.
    v1::PrimOperation& deleted = *changed.add_prim_operations();
    deleted.set_kind(v1::PrimOperation::DELETE);
    deleted.set_parent_path("/");
    deleted.set_prim_name("_");
    deleted.set_primitive_kind("delete");
    deleted.set_source_path("/World/Old");
    v1::ToolCommand project;
    project.mutable_project_changed()->set_revision(5);
    project.mutable_project_changed()->set_source_client_id("editor-3");
    project.mutable_project_changed()->add_domains("scenes");
    // No end status is set, so the stream finishes normally after the fourth event and the program
    // exits with 0.
    StreamScript script;
    script.steps = {transport::testing::send(selection), transport::testing::send(cleared),
                    transport::testing::send(stage), transport::testing::send(project)};
    server.script_tool_stream(script);

    const ProgramRun run = run_tool_client(
        {"--watch", "--json-lines", "--address", server.address(), "--client-id", "watcher", "--scene", "s.usda"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out,
              R"({"type":"selection","entityPath":"/World/A","entityId":42,"revision":3,"sourceClientId":"editor-2",)"
              R"("displayName":"Ann \"the\" editor","color":"#ff0000","scene":"Scenes/Main.usda","workspace":"main",)"
              R"("activeLayer":"L1","entityPaths":["/World/A"]})"
              "\n"
              R"({"type":"selection","entityPath":"","entityId":0,"revision":0,"sourceClientId":"editor-2",)"
              R"("displayName":"","color":"","scene":"","workspace":"","activeLayer":"","entityPaths":[]})"
              "\n"
              R"({"type":"stageChanged","revision":4,"sourceClientId":"editor-2","entityPaths":["/World/Old"],)"
              R"("primOperations":[{"kind":"delete","parentPath":"/","primName":"_","primitiveKind":"delete","sourcePath":"/World/Old"}]})"
              "\n"
              R"({"type":"projectChanged","revision":5,"sourceClientId":"editor-3","domains":["scenes"]})"
              "\n");
    const auto calls = server.calls();
    // Differs from the run without options in the test above: --watch without --select turns the
    // publish off, so the stream is the only call.
    ASSERT_EQ(calls.size(), 1u) << "watch-only publishes nothing";
    EXPECT_EQ(calls[0].method, "StreamToolState");
    // The stream is opened with a ToolEvent that carries just the client id and scene. No
    // selection is attached and no workspace was given.
    EXPECT_EQ(calls[0].as<v1::ToolEvent>().ShortDebugString(), R"(client_id: "watcher" scene_uri: "s.usda")");
}

// Publishing comes first and the stream opens only after the accepted ack, which the two recorded
// calls show in order.
TEST(ToolClientProgram, SelectThenWatchAndStreamFailures) {
    FakeProjectServer server;
    server.answer("SubmitToolEvent", ack(true, 2, "ok"));
    v1::ToolCommand project;
    project.mutable_project_changed()->set_revision(7);
    StreamScript failing;
    failing.steps = {transport::testing::send(project)};
    // The status ends the stream after its one event, so the output must hold that event as well
    // as the failure.
    failing.end = grpc::Status(grpc::StatusCode::UNAVAILABLE, "server going away");
    server.script_tool_stream(failing);
    const ProgramRun run = run_tool_client({"--address", server.address(), "--select", "/World/A", "--watch"});
    EXPECT_EQ(run.exit_status, 1);
    // Watch events are JSON even without --json-lines, which here affects only the ack, printed as
    // plain "ok". The unset sender and domains come out as "" and [].
    EXPECT_EQ(run.out, "ok\n{\"type\":\"projectChanged\",\"revision\":7,\"sourceClientId\":\"\",\"domains\":[]}\n");
    EXPECT_EQ(run.err, "StreamToolState failed: server going away\n");
    ASSERT_EQ(server.calls().size(), 2u);
    EXPECT_EQ(server.calls()[0].method, "SubmitToolEvent");
    EXPECT_EQ(server.calls()[1].method, "StreamToolState");

    // With no server at that address the failure appears when the stream is opened, so nothing has
    // reached stdout.
    const std::string closed = "127.0.0.1:" + std::to_string(transport::testing::closed_port());
    const ProgramRun unreachable = run_tool_client({"--address", closed, "--watch", "--json-lines"});
    EXPECT_EQ(unreachable.exit_status, 1);
    EXPECT_EQ(unreachable.out, "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text after it depends on the connection error and is left open.
    EXPECT_EQ(unreachable.err.rfind("StreamToolState failed: ", 0), 0u) << unreachable.err;
}

TEST(ToolClientProgram, UsageErrorsExitTwoAndSendNothing) {
    FakeProjectServer server;
    // One list ends in --select without its value, the other has an unknown option. Both name the
    // running server, so a publish made before the arguments were fully checked would show up in
    // its calls.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--address", server.address(), "--select"},
                                               {"--address", server.address(), "--verbose"}}) {
        const ProgramRun run = run_tool_client(arguments);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_EQ(run.err, kUsage);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(server.calls().empty());
}

}  // namespace
}  // namespace tovel::client
