// tovel_edit_client as the editor runs it: a child process with pipes on its
// standard streams, talking to the fake project server on 127.0.0.1.

#include "client/transport/test_support/fake_project_server.hpp"
#include "tools/clients/tests/child_process.hpp"
#include "tools/clients/tests/client_test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tovel::client {
namespace {

namespace v1 = protocol::v1;
using testing::ProgramOptions;
using testing::ack;
using testing::ProgramRun;
using transport::testing::FakeProjectServer;

// Runs the client to its end with `input` as its standard input and returns what the run produced.
// An empty token leaves TOVEL_AUTH_TOKEN out of the options instead of setting it to an empty
// string, so a caller that omits it tests the client without a token from this helper.
ProgramRun run_edit_client(const std::vector<std::string>& arguments, const std::string& input = {},
                           const std::string& token = {}) {
    ProgramOptions options;
    options.input = input;
    if (!token.empty()) options.environment["TOVEL_AUTH_TOKEN"] = token;
    ProgramRun run = testing::run_program(TOVEL_EDIT_CLIENT_PROGRAM, arguments, options);
    // run.failure speaks of running the child, not of its exit status: tests that expect status 1
    // or 2 come through here too and still need it empty. The check is non-fatal, so the caller's
    // own checks also run and show more of what happened.
    EXPECT_EQ(run.failure, "") << run.out << run.err;
    return run;
}

// The request of a recorded call as text, whatever its method.
std::string request_text(const transport::testing::RecordedCall& call) {
    // The method name picks the message type to decode with, so each branch must pair a method
    // with its own request type. ShortDebugString prints the set fields on one line in
    // field-number order, so a single string comparison also catches a field that was filled but
    // should not be.
    if (call.method == "SubmitUsdDiff") return call.as<v1::UsdOperationDiff>().ShortDebugString();
    if (call.method == "SubmitUndo") return call.as<v1::UndoRequest>().ShortDebugString();
    if (call.method == "OpenScene") return call.as<v1::OpenSceneRequest>().ShortDebugString();
    if (call.method == "RefreshAssetDependencies") {
        return call.as<v1::RefreshAssetDependenciesRequest>().ShortDebugString();
    }
    // Matches none of the expected requests, so an unforeseen call fails the comparison and its
    // name shows in the output.
    return "unexpected method " + call.method;
}

// Eleven input lines give ten replies and eight server calls. The blank line is skipped without a
// reply, while ping and the unknown command are answered by the client itself and reach no server.
// Replies must come in input order, since the editor has nothing else in them to match a reply to
// its line.
TEST(EditClientProgram, StdioSessionAnswersEveryKindOfLineInOrder) {
    FakeProjectServer server;
    v1::RuntimeAck created = ack(true, 21, "applied");
    created.add_created_prims()->set_entity_path("/World/Box");
    created.mutable_created_prims(0)->set_entity_id(77);
    // One answer per method is enough: the SubmitUsdDiff answer serves all six edit lines below,
    // which is why the same reply text is expected six times.
    server.answer("SubmitUsdDiff", created);
    server.answer("SubmitUndo", ack(false, 20, "nothing to undo"));
    server.answer("OpenScene", ack(true, 1, "opened"));

    // createdPrims appears here because the ack lists a created prim; the replies without one,
    // such as those to undo and open-scene, leave the key out altogether.
    const std::string applied =
        R"({"accepted":true,"revision":21,"message":"applied","createdPrims":[{"path":"/World/Box","entityId":77}]})";
    // The lines mix the edge cases with plain ones: a value list ending in a comma, an empty line,
    // an unknown command in mid-session, and a last line that ends at end of input and must still
    // be carried out.
    const std::string input =
        "ping\n"
        "\n"
        "component\t7\tset\t/World/A\tLight\tintensity\t1,2,\n"
        "components\t7\t1\tenable\t/World/Lamp\tLight\tno\n"
        "usd-property\t7\treset\t/World/A\tsize\n"
        "prim\t7\tadd\t/World\tBox\tcube\ttranslation=1,2,3\n"
        "prims\t7\t1\tdelete\t/World/Old\n"
        "asset\t7\tremove\tCrate\n"
        "bogus\t7\n"
        "history\t7\tundo\n"
        "open-scene\t7\tScenes/Main.usda";  // no final line feed
    const ProgramRun run = run_edit_client({"--stdio", "--author", "editor", "--ws", "ws-1", server.address()},
                                           input);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Revisions come from different places. Replies to calls show the ack's revision (21, 20, 1),
    // the unknown command repeats the 7 of its own line, and ping reports 0.
    EXPECT_EQ(run.out, R"({"accepted":true,"revision":0,"message":"ready"})"
                       "\n" +
                           applied + "\n" + applied + "\n" + applied + "\n" + applied + "\n" + applied + "\n" +
                           applied +
                           "\n"
                           R"({"accepted":false,"revision":7,"message":"unknown stdio command: bogus"})"
                           "\n"
                           R"({"accepted":false,"revision":20,"message":"nothing to undo"})"
                           "\n"
                           R"({"accepted":true,"revision":1,"message":"opened"})"
                           "\n");

    const std::string header = R"(author: "editor" base_revision: 7 )";
    // Default values are not printed, so their absence is part of the expectation: the enable line
    // with "no" shows no bool value, and undo shows no kind, whereas a redo prints its kind. The
    // trailing comma of "1,2," adds no third number. A delete has no parent or name of its own, so
    // it carries the fixed "/" and "_". The open-scene request has no base revision, so it does
    // not start with the header.
    const std::vector<std::string> expected = {
        header + R"(component_operations { kind: SET_PROPERTY entity_path: "/World/A" component_type: "Light" property_name: "intensity" number_values: 1 number_values: 2 } workspace: "ws-1")",
        header + R"(component_operations { kind: SET_ENABLED entity_path: "/World/Lamp" component_type: "Light" } workspace: "ws-1")",
        header + R"(usd_property_operations { kind: RESET prim_path: "/World/A" property_name: "size" } workspace: "ws-1")",
        header + R"(prim_operations { kind: ADD parent_path: "/World" prim_name: "Box" primitive_kind: "cube" initial_translation: 1 initial_translation: 2 initial_translation: 3 } workspace: "ws-1")",
        header + R"(prim_operations { kind: DELETE parent_path: "/" prim_name: "_" primitive_kind: "delete" source_path: "/World/Old" } workspace: "ws-1")",
        header + R"(asset_operations { kind: REMOVE name: "Crate" asset_kind: "mesh" } workspace: "ws-1")",
        header + R"(workspace: "ws-1")",
        R"(scene_uri: "Scenes/Main.usda" source_client_id: "editor" workspace: "ws-1")",
    };
    const auto calls = server.calls();
    // Fatal on purpose: the loop indexes `expected` with the positions of `calls`, so a surplus
    // call would read past its end.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(request_text(calls[i]), expected[i]) << i;
        // Without a token the client must send no authorization entry at all, rather than a bearer
        // entry with nothing in it.
        EXPECT_TRUE(calls[i].authorization.empty()) << i;
    }
}

// The undo after quit must leave no trace, neither a reply nor a call, and quit itself prints
// nothing. One output line and one recorded call therefore prove both.
TEST(EditClientProgram, StdioQuitEndsTheSessionAndTheTokenComesFromTheEnvironment) {
    FakeProjectServer server;
    const ProgramRun run =
        run_edit_client({"--stdio", server.address()},
                        "history\t3\tredo\nquit\nhistory\t3\tundo\n", "token-123");
    EXPECT_EQ(run.exit_status, 0);
    // No answer was set for SubmitUndo, so the reply shows an ack with default values: not
    // accepted, revision 0, empty message. The exit status is still 0, because a refused edit does
    // not make a stdio session fail.
    EXPECT_EQ(run.out, "{\"accepted\":false,\"revision\":0,\"message\":\"\"}\n");
    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "SubmitUndo");
    EXPECT_EQ(calls[0].authorization, std::vector<std::string>{"Bearer token-123"});
}

// A failed call must neither end the session nor change its exit status: the second edit and the
// ping after it are still read and answered.
TEST(EditClientProgram, StdioWithoutAServerFailsEachCallAndGoesOn) {
    const std::string address = "127.0.0.1:" + std::to_string(transport::testing::closed_port());
    const ProgramRun run = run_edit_client(
        {"--stdio", address}, "component\t1\tadd\t/A\tT\nprim\t2\tdelete\t/B\nping\n");
    EXPECT_EQ(run.exit_status, 0);
    std::vector<nlohmann::json> replies;
    // Cuts the output at line feeds and parses each piece. `end` is assigned in the condition
    // before it is used, and text after the last line feed is dropped, so a reply that lacks its
    // line feed shows up as a wrong count below.
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
        replies.push_back(nlohmann::json::parse(run.out.substr(start, end - start)));
    }
    ASSERT_EQ(replies.size(), 3u) << run.out;
    // The revision is 0 here, not the 1 or 2 that the lines gave, because no server confirmed
    // anything. The wording of the message is left open; it just has to be present.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(replies[i]["accepted"], false);
        EXPECT_EQ(replies[i]["revision"], 0);
        EXPECT_FALSE(replies[i]["message"].get<std::string>().empty());
    }
    // The same ping that answers "ready" with a live server is refused here, so the editor can
    // tell from it whether edits can get through.
    EXPECT_EQ(replies[2], nlohmann::json::parse(
                              R"({"accepted":false,"revision":0,"message":"live edit connection is not ready"})"));
    // rfind with position 0 is a starts-with test. The second search needs a line feed before the
    // text, so it can match just a further failure line, which shows that both edits were
    // reported.
    EXPECT_EQ(run.err.rfind("SubmitUsdDiff failed: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("\nSubmitUsdDiff failed: "), std::string::npos) << run.err;
}

// Each row adds the options of every lower row, so the call made shows the
// priority: only the first that applies is sent.
TEST(EditClientProgram, OneShotMakesExactlyTheCallOfHighestPriority) {
    struct Row {
        std::string options;
        std::string method;
        std::string request;
    };
    // No author is given, so the program's own name stands in for it, and 5 is the positional base
    // revision. Without a workspace option the requests carry no workspace field.
    const std::string header = R"(author: "tovel_edit_client" base_revision: 5 )";
    const std::string tail = R"(scene_uri: "s.usda")";
    // Some rows also show where a value comes from. The refresh uses the scene of --scene and
    // ignores a.usda, while --reload-scene replaces the --scene value with its own argument. In
    // "size 2 big" each word is judged by itself, giving the number 2 and the string "big"
    // together. With no option at all, the client sends four trace entries built from its
    // defaults.
    const std::vector<Row> rows = {
        {"--open-scene a.usda --refresh-asset-dependencies 12 --undo --trace k=v --component-op add /A T "
         "--asset-op remove Crate --layer-op remove L1 --prim-op delete /B",
         "RefreshAssetDependencies",
         R"(scene_uri: "s.usda" source_client_id: "tovel_edit_client" root_asset_id { value: 12 })"},
        {"--reload-scene a.usda --undo --trace k=v --component-op add /A T --asset-op remove Crate "
         "--layer-op remove L1 --prim-op delete /B",
         "OpenScene", R"(scene_uri: "a.usda" source_client_id: "tovel_edit_client" reload_from_disk: true)"},
        {"--redo --trace k=v --component-op add /A T --asset-op remove Crate --layer-op remove L1 --prim-op delete /B",
         "SubmitUndo",
         header + R"(kind: REDO scene_uri: "s.usda")"},
        {"--trace k=v --component-op add /A T --asset-op remove Crate --layer-op mute L1 yes --prim-op delete /B",
         "SubmitUsdDiff", header + R"(layer_operations { kind: MUTE identifier: "L1" muted: true } )" + tail},
        {"--trace k=v --component-op add /A T --asset-op remove Crate --prim-op delete /B",
         "SubmitUsdDiff",
         header + R"(prim_operations { kind: DELETE parent_path: "/" prim_name: "_" primitive_kind: "delete" source_path: "/B" } )" + tail},
        {"--trace k=v --component-op add /A T --asset-op replace Crate mesh c.usd",
         "SubmitUsdDiff",
         header + R"(asset_operations { kind: REPLACE name: "Crate" asset_kind: "mesh" source_uri: "c.usd" } )" + tail},
        {"--trace k=v --component-op add /A T --usd-property-op set /A size 2 big",
         "SubmitUsdDiff",
         header + R"(usd_property_operations { kind: SET prim_path: "/A" property_name: "size" number_values: 2 string_value: "big" } )" + tail},
        {"--trace k=v --component-op set /A T intensity 1 2", "SubmitUsdDiff",
         header + R"(component_operations { kind: SET_PROPERTY entity_path: "/A" component_type: "T" property_name: "intensity" number_values: 1 number_values: 2 } )" + tail},
        {"--trace k=v --trace k2=v2", "SubmitUsdDiff",
         header + R"(operation_trace: "k=v" operation_trace: "k2=v2" )" + tail},
        {"", "SubmitUsdDiff",
         header + R"(operation_trace: "name=HelloBox edited" operation_trace: "translate=0.45,0,0" operation_trace: "color=1,0.32,0.18" operation_trace: "size=0.460000" )" + tail},
    };
    for (const Row& row : rows) {
        // Each row runs twice, since the same request must end in status 0 or 1 according to the
        // ack alone. The ack's message goes to standard output in both cases.
        for (const bool accepted : {true, false}) {
            // A new server for each run keeps calls() down to this run, so a size of 1 means
            // exactly one call was made.
            FakeProjectServer server;
            server.answer(row.method, ack(accepted, 9, accepted ? "done" : "refused"));
            std::vector<std::string> arguments = {"--scene", "s.usda", server.address(), "5"};
            for (const std::string& word : testing::split_words(row.options)) arguments.push_back(word);
            const ProgramRun run = run_edit_client(arguments);
            EXPECT_EQ(run.exit_status, accepted ? 0 : 1) << row.options << run.err;
            EXPECT_EQ(run.out, accepted ? "done\n" : "refused\n") << row.options;
            const auto calls = server.calls();
            ASSERT_EQ(calls.size(), 1u) << row.options;
            EXPECT_EQ(calls[0].method, row.method) << row.options;
            EXPECT_EQ(request_text(calls[0]), row.request) << row.options;
        }
    }
}

TEST(EditClientProgram, OneShotJsonLineTokenAndTransportFailure) {
    FakeProjectServer server;
    server.answer("SubmitUsdDiff", ack(true, 8, "enabled\tlamp"));
    const ProgramRun run =
        run_edit_client(testing::split_words("--json " + server.address() + " 7 --component-op enable /World/Lamp Light yes"),
                        "", "secret");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "{\"accepted\":true,\"revision\":8,\"message\":\"enabled\\u0009lamp\"}\n");
    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].authorization, std::vector<std::string>{"Bearer secret"});
    EXPECT_EQ(run.err, "");

    const std::string closed = "127.0.0.1:" + std::to_string(transport::testing::closed_port());
    // With --json a transport failure is told twice: as text on standard error and as a refused
    // reply on standard output, so a reader of the JSON still gets an answer. The status is 1, the
    // same as for a refusal.
    const ProgramRun failed = run_edit_client({"--json", closed, "2", "--undo"});
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_EQ(failed.err.rfind("SubmitUndo failed: ", 0), 0u) << failed.err;
    const nlohmann::json reply = nlohmann::json::parse(failed.out);
    EXPECT_EQ(reply["accepted"], false);
    EXPECT_EQ(reply["revision"], 0);
}

// Status 2 sets a malformed command line apart from status 1, which stands for a refused or failed
// call.
TEST(EditClientProgram, UsageErrorsExitTwoAndSendNothing) {
    FakeProjectServer server;
    const std::string a = server.address();
    struct Case {
        std::string arguments;
        std::string err;
    };
    // The second case has no address or revision before its option, so scene.usda lands where a
    // number is expected. 1e99 fits a double but exceeds the float limit of about 3.4e38, and is
    // refused like a word. A refresh without --scene gets the usage text, while one with a scene
    // but a non-numeric id gets its own message.
    const Case cases[] = {
        {a + " x", "invalid number: x\n"},
        {"--json --open-scene scene.usda", "invalid number: scene.usda\n"},
        {a + " 1 --prim-op add /World Box cube --initial-translation 1 2 nope", "invalid number: nope\n"},
        {a + " 1 Lamp 1 2 3 0.5 0.25 1 1e99", "invalid number: 1e99\n"},
        {a + " 1 --refresh-asset-dependencies 12",
         "usage: tovel_edit_client --scene <scene.usda> [--workspace <id>] [address] [base_revision] "
         "--refresh-asset-dependencies <asset_id>\n"},
        {"--scene s.usda " + a + " 1 --refresh-asset-dependencies abc",
         "asset dependency refresh requires a numeric stable asset id\n"},
        {a + " 1 --layer-op flatten L1", "unknown layer operation: flatten\n"},
        {a + " 1 extra", "usage: tovel_edit_client [--json] [address] [base_revision] [name x y z r g b size]\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_edit_client(testing::split_words(c.arguments));
        EXPECT_EQ(run.exit_status, 2) << c.arguments;
        EXPECT_EQ(run.err, c.err) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
    }
    // Checked once after the loop, because the server outlives the cases and would still hold a
    // call made by an earlier one.
    EXPECT_TRUE(server.calls().empty());
}

}  // namespace
}  // namespace tovel::client
