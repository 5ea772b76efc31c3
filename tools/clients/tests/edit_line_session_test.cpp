/*
 * Feeds tab-separated command lines to EditLineSession::submit_line and checks both ends: the JSON
 * reply handed back and the request recorded by a fake server. Refusal tests show that a bad line
 * is answered locally, so the server's call list stays empty. The table test pins the exact
 * request fields per command and depends on one session and one server keeping their call history
 * across its lines. Two tests use a closed port instead, so every call that gets through the
 * parsers must fail there, and the last one pushes generated lines through the same entry point.
 */
#include "tools/clients/edit_line_session.hpp"

#include "client/transport/channels.hpp"
#include "client/transport/test_support/fake_project_server.hpp"
#include "tools/clients/tests/client_test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace tovel::client {
namespace {

namespace v1 = protocol::v1;
using testing::ack;
using testing::tabs;
using transport::testing::FakeProjectServer;

// Gives an address whose calls are expected to fail, which lets a test tell a line refused by the
// parser from one that was sent.
std::string closed_address() { return "127.0.0.1:" + std::to_string(transport::testing::closed_port()); }

// Tests build their own server and session as locals, so the fixture holds nothing but the shared
// cleanup.
class EditLineSessionTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, when its local session and server are already
    // destroyed. The function takes no session, so it deals with state that outlives any one of
    // them and would otherwise carry into the next test.
    void TearDown() override { transport::shutdown_live_update_client(); }
};

// The cases run through one session, so they also show that a refused line leaves it able to
// answer the next. The order of checks is visible in the replies: a missing second field gives
// "malformed stdio command", then the revision is parsed, and only then is the command word looked
// at. That is why "quit|1" is an unknown command at revision 1, while "component|x" reports
// revision 0.
TEST_F(EditLineSessionTest, LinesThatDoNotParseAreRefusedWithoutACall) {
    FakeProjectServer server;
    EditLineSession session(server.address(), "author", "ws", {});
    struct Case {
        std::string line;
        std::string reply;
    };
    // Fields are written with | for legibility and go through tabs() before they reach the
    // session. A reply repeats the line's revision once that has parsed and says 0 before that.
    // The value 99999999999999999999 is above 18446744073709551615, the largest 64-bit unsigned
    // number, so it counts as malformed and is not clamped. Command and operation words are
    // case-sensitive, as "Component" and "Undo" show.
    const Case cases[] = {
        {"", ""},
        {"component", R"({"accepted":false,"revision":0,"message":"malformed stdio command"})"},
        {"component|x", R"({"accepted":false,"revision":0,"message":"malformed revision"})"},
        {"component|", R"({"accepted":false,"revision":0,"message":"malformed revision"})"},
        {"history|99999999999999999999|undo", R"({"accepted":false,"revision":0,"message":"malformed revision"})"},
        {"component|7",
         R"({"accepted":false,"revision":7,"message":"usage: component<TAB>revision<TAB>kind<TAB>entity_path<TAB>component_type[...]"})"},
        {"quit|1", R"({"accepted":false,"revision":1,"message":"unknown stdio command: quit"})"},
        {"ping|1", R"({"accepted":false,"revision":1,"message":"unknown stdio command: ping"})"},
        {"Component|2|add|/A|T", R"({"accepted":false,"revision":2,"message":"unknown stdio command: Component"})"},
        {"components|3|1|add|/A", R"({"accepted":false,"revision":3,"message":"component batch ended early"})"},
        {"usd-property|4|set|/A|p", R"({"accepted":false,"revision":4,"message":"usage: usd-property<TAB>revision<TAB>set<TAB>prim_path<TAB>property<TAB>value"})"},
        {"prim|5|add|/World|Box|cube|translation=1,2",
         R"({"accepted":false,"revision":5,"message":"malformed initial prim translation"})"},
        {"prims|6|1|add-reference|/W|C|c.usda",
         R"({"accepted":false,"revision":6,"message":"unknown prim operation in batch: add-reference"})"},
        {"asset|7|replace",
         R"({"accepted":false,"revision":7,"message":"usage: asset<TAB>revision<TAB>replace|remove<TAB>name[<TAB>kind<TAB>source_uri[<TAB>store_uri]]"})"},
        {"asset|7|replace|Crate|mesh",
         R"({"accepted":false,"revision":7,"message":"usage: asset<TAB>revision<TAB>replace<TAB>name<TAB>kind<TAB>source_uri[<TAB>store_uri]"})"},
        {"asset|7|swap|Crate", R"({"accepted":false,"revision":7,"message":"unknown asset operation: swap"})"},
        {"history|8|undo|extra", R"({"accepted":false,"revision":8,"message":"usage: history<TAB>revision<TAB>undo|redo"})"},
        {"history|8|Undo", R"({"accepted":false,"revision":8,"message":"usage: history<TAB>revision<TAB>undo|redo"})"},
        {"history|8", R"({"accepted":false,"revision":8,"message":"usage: history<TAB>revision<TAB>undo|redo"})"},
        {"open-scene|9", R"({"accepted":false,"revision":9,"message":"usage: open-scene<TAB>revision<TAB>scene_uri"})"},
        {"open-scene|9|a.usda|b", R"({"accepted":false,"revision":9,"message":"usage: open-scene<TAB>revision<TAB>scene_uri"})"},
        // A refused line echoes its own text strictly escaped.
        {"bad\"\\\x01|3", R"({"accepted":false,"revision":3,"message":"unknown stdio command: bad\"\\\u0001"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(session.submit_line(tabs(c.line)), c.reply) << c.line;
    EXPECT_FALSE(session.quit_requested());
    // No call was recorded for any case, so each refusal came from the client side and not from
    // the server.
    EXPECT_TRUE(server.calls().empty());

    // Only the bare word quits. It gives an empty reply, sets the flag and sends nothing, unlike
    // "quit|1" above, which left the flag unset.
    EXPECT_EQ(session.submit_line("quit"), "");
    EXPECT_TRUE(session.quit_requested());
    EXPECT_TRUE(server.calls().empty());
}

// One line of every command kind, with the wire fields the server sees.
TEST_F(EditLineSessionTest, EveryCommandReachesTheServerAsItsCall) {
    FakeProjectServer server;
    // The server gives this one ack to every SubmitUsdDiff, so even the delete and remove cases
    // reply with createdPrims. The table therefore tests what is sent and how an ack is printed,
    // not what an edit does.
    v1::RuntimeAck created = ack(true, 12, "applied");
    // prim refers to the element inside created, so it has to be filled in before created is
    // handed to the server as the answer.
    v1::CreatedPrimIdentity& prim = *created.add_created_prims();
    prim.set_entity_path("/World/Box");
    prim.set_entity_id(4242);
    server.answer("SubmitUsdDiff", created);
    server.answer("SubmitUndo", ack(false, 11, "nothing to undo"));
    server.answer("OpenScene", ack(true, 1, "opened"));

    // source_client_id and authorization stay empty here. The open-scene case then names the
    // session's author "editor" as its client, and no call carries an authorization entry.
    transport::AuthoringScope scope;
    scope.scene_uri = "Scenes/Main.usda";
    scope.edit_layer_identifier = "layer-1";
    EditLineSession session(server.address(), "editor", "ws-1", scope);
    // Revision 12 comes from the ack. The 7 in the line is only the base revision of the request
    // and does not appear in the reply.
    const std::string applied =
        R"({"accepted":true,"revision":12,"message":"applied","createdPrims":[{"path":"/World/Box","entityId":4242}]})";
    // header and scope_fields surround the operations because the text form prints fields in
    // field-number order. Their spaces matter, since the whole string is compared.
    const std::string header = R"(author: "editor" base_revision: 7 )";
    const std::string scope_fields = R"(workspace: "ws-1" scene_uri: "Scenes/Main.usda" edit_layer_identifier: "layer-1")";
    struct Case {
        std::string line;
        std::string method;
        std::string request;
        std::string reply;
    };
    // The text form leaves out fields at their default value, so "enable ... no" shows no flag at
    // all. "1,2," gives two numbers despite the trailing comma, "2" is sent as a number and "warm"
    // as a string. In the prims batch the add takes its optional asset= field before delete starts
    // the second operation. A delete carries its path in source_path and fills the other names
    // with "/", "_" and "delete", and an asset removal is sent with kind "mesh" although the line
    // names none.
    const std::vector<Case> cases = {
        {"component|7|set|/World/A|Light|intensity|1,2,", "SubmitUsdDiff",
         header + R"(component_operations { kind: SET_PROPERTY entity_path: "/World/A" component_type: "Light" property_name: "intensity" number_values: 1 number_values: 2 } )" + scope_fields,
         applied},
        {"component|7|enable|/World/Lamp|Light|no", "SubmitUsdDiff",
         header + R"(component_operations { kind: SET_ENABLED entity_path: "/World/Lamp" component_type: "Light" } )" + scope_fields,
         applied},
        {"components|7|2|add|/World/A|Light|set|/World/A|Light|tone|warm", "SubmitUsdDiff",
         header + R"(component_operations { kind: ADD entity_path: "/World/A" component_type: "Light" } component_operations { kind: SET_PROPERTY entity_path: "/World/A" component_type: "Light" property_name: "tone" string_value: "warm" } )" + scope_fields,
         applied},
        {"usd-property|7|set|/World/A|size|2", "SubmitUsdDiff",
         header + R"(usd_property_operations { kind: SET prim_path: "/World/A" property_name: "size" number_values: 2 } )" + scope_fields,
         applied},
        {"prim|7|add|/World|Box|cube|translation=1,2,3", "SubmitUsdDiff",
         header + R"(prim_operations { kind: ADD parent_path: "/World" prim_name: "Box" primitive_kind: "cube" initial_translation: 1 initial_translation: 2 initial_translation: 3 } )" + scope_fields,
         applied},
        {"prims|7|2|add|/World|Crate|mesh|asset=Crate|delete|/World/Old", "SubmitUsdDiff",
         header + R"(prim_operations { kind: ADD parent_path: "/World" prim_name: "Crate" primitive_kind: "mesh" asset_name: "Crate" } prim_operations { kind: DELETE parent_path: "/" prim_name: "_" primitive_kind: "delete" source_path: "/World/Old" } )" + scope_fields,
         applied},
        {"asset|7|remove|Crate", "SubmitUsdDiff",
         header + R"(asset_operations { kind: REMOVE name: "Crate" asset_kind: "mesh" } )" + scope_fields, applied},
        {"history|7|redo", "SubmitUndo",
         header + R"(kind: REDO workspace: "ws-1" scene_uri: "Scenes/Main.usda" edit_layer_identifier: "layer-1")",
         R"({"accepted":false,"revision":11,"message":"nothing to undo"})"},
        {"open-scene|7|Scenes/Other.usda", "OpenScene",
         R"(scene_uri: "Scenes/Other.usda" source_client_id: "editor" workspace: "ws-1")",
         R"({"accepted":true,"revision":1,"message":"opened"})"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(session.submit_line(tabs(c.line)), c.reply) << c.line;
        const auto calls = server.calls();
        // Exactly one new call per line: after the third line the list must hold 3. The assertion
        // stops the test here because the checks below read calls.back().
        ASSERT_EQ(calls.size(), i + 1) << c.line;
        EXPECT_EQ(calls.back().method, c.method) << c.line;
        // Each method has its own request type, so the recorded call is decoded according to the
        // expected method. A method that matches none of the three leaves this empty, which fails
        // the comparison below.
        std::string request;
        if (c.method == "SubmitUsdDiff") request = calls.back().as<v1::UsdOperationDiff>().ShortDebugString();
        if (c.method == "SubmitUndo") request = calls.back().as<v1::UndoRequest>().ShortDebugString();
        if (c.method == "OpenScene") request = calls.back().as<v1::OpenSceneRequest>().ShortDebugString();
        EXPECT_EQ(request, c.request) << c.line;
        EXPECT_TRUE(calls.back().authorization.empty());
    }

    // An empty component batch is refused by the transport, an empty prim
    // batch still goes out as a diff.
    EXPECT_EQ(session.submit_line(tabs("components|5|0")),
              R"({"accepted":false,"revision":5,"message":"no component operations"})");
    // Still 9, one per table case, so the refusal took place before the server. The empty prims
    // batch below raises it to 10.
    EXPECT_EQ(server.calls().size(), cases.size());
    EXPECT_EQ(session.submit_line(tabs("prims|5|0")), applied);
    EXPECT_EQ(server.calls().size(), cases.size() + 1);
}

// A source_client_id in the scope takes precedence over the session's author, so the request says
// "viewport-3" and not "editor". The empty workspace is missing from the request text because it
// is a default value.
TEST_F(EditLineSessionTest, OpenSceneNamesTheScopeClientAndItsToken) {
    FakeProjectServer server;
    transport::AuthoringScope scope;
    scope.source_client_id = "viewport-3";
    scope.authorization = "secret-token";
    EditLineSession session(server.address(), "editor", "", scope);
    // No answer is scripted for OpenScene, so the reply shows an ack with default fields. The call
    // itself still arrives, and that is what the test looks at.
    EXPECT_EQ(session.submit_line(tabs("open-scene|0|a.usda")), R"({"accepted":false,"revision":0,"message":""})");
    const auto calls = server.calls("OpenScene");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].as<v1::OpenSceneRequest>().ShortDebugString(),
              R"(scene_uri: "a.usda" source_client_id: "viewport-3")");
    // The scope holds the bare token, and the "Bearer " prefix is added on the way out. Exactly
    // one entry is expected.
    EXPECT_EQ(calls[0].authorization, std::vector<std::string>{"Bearer secret-token"});
}

// The ready reply depends on the connection alone: the server records no call, and revision 0 is
// not a project revision.
TEST_F(EditLineSessionTest, PingAnswersReadyOnceConnected) {
    FakeProjectServer server;
    EditLineSession session(server.address(), "a", "", {});
    EXPECT_EQ(session.submit_line("ping"), R"({"accepted":true,"revision":0,"message":"ready"})");
    EXPECT_TRUE(server.calls().empty());
}

TEST_F(EditLineSessionTest, ServerMessagesStayOneStrictLine) {
    FakeProjectServer server;
    // Holds every character that could split the reply or end its string early: newline, quote,
    // backslash, tab and carriage return.
    const std::string message = "line\nbreak \"quoted\" back\\slash\ttab\rcr";
    server.answer("SubmitUsdDiff", ack(false, 3, message));
    EditLineSession session(server.address(), "a", "", {});
    const std::string reply = session.submit_line(tabs("component|3|add|/A|T"));
    EXPECT_EQ(reply,
              R"({"accepted":false,"revision":3,"message":"line\nbreak \"quoted\" back\\slash\u0009tab\u000dcr"})");
    EXPECT_EQ(reply.find_first_of("\n\r\t"), std::string::npos);
    // Decoding must give back the server's text unchanged, so escaping may neither drop nor
    // replace a character.
    EXPECT_EQ(nlohmann::json::parse(reply)["message"], message);
}

// A call that fails in transport reports revision 0 even though each line says 3. This differs
// from a line refused by the parser, which repeats its own revision. The message must not be
// empty, but its wording is left open.
TEST_F(EditLineSessionTest, AClosedPortFailsEachCallAndTheSessionGoesOn) {
    EditLineSession session(closed_address(), "a", "", {});
    for (const char* line : {"component|3|add|/A|T", "prim|3|delete|/A", "history|3|undo"}) {
        const nlohmann::json reply = nlohmann::json::parse(session.submit_line(tabs(line)));
        EXPECT_EQ(reply["accepted"], false) << line;
        EXPECT_EQ(reply["revision"], 0) << line;
        EXPECT_FALSE(reply["message"].get<std::string>().empty()) << line;
    }
    EXPECT_FALSE(session.quit_requested());
}

// Random lines built from the protocol's own words, so that most of them get
// deep into the parsers, and some are sent (and fail) on a closed port. Raw
// bytes are ASCII: the protocol passes bytes through unchanged, and a line the
// editor writes is UTF-8, which is what a JSON reader takes.
std::string random_line(std::mt19937_64& random) {
    // Order matters, because random_line picks by index: 0 to 7 are command words and 8 to 25,
    // "add" to "redo", are operation words. A word added to either group shifts the later ones, so
    // the 8 and 18 used below must change with it. The rest are values at the edge of the number,
    // list and text parsers, such as the largest 64-bit unsigned number and "1e400", which is
    // beyond the range of a double.
    static const std::vector<std::string> words = {
        "component", "components", "usd-property", "prim", "prims", "asset", "history", "open-scene", "add",
        "remove", "enable", "set", "reset", "reorder", "reference", "add-reference", "payload", "add-payload",
        "delete", "duplicate", "reparent", "move", "set-instanceable", "replace", "undo", "redo", "true", "yes",
        "/World/A", "Light", "intensity", "0", "1", "2", "3", "-1", "18446744073709551615", "1,2,", ",", "1,,2",
        "nan", "inf", "1e400", "asset=Crate", "translation=1,2,3", "translation=1,2", "translation=", "",
        "quit", "\"", "\\", "\n", "\r", "\x01", "\x7f", "caf\xc3\xa9", "\xe2\x82\xac",
    };
    std::string line;
    // Gives 0 to 9 fields. About one line in ten has none and comes out empty, which the caller
    // must allow for.
    const std::size_t field_count = random() % 10;
    for (std::size_t i = 0; i < field_count; ++i) {
        if (i > 0) line += '\t';
        if (i == 0 && random() % 4 != 0) {
            line += words[random() % 8];  // a command word
        } else if ((i == 1 || (i == 2 && line.starts_with("prims"))) && random() % 4 != 0) {
            // Three times out of four the revision is a plain 0 to 3, as is the operation count of
            // a prims line in field 2. Without this bias nearly all lines would end at "malformed
            // revision".
            line += std::to_string(random() % 4);
        } else if (i >= 2 && random() % 2 == 0) {
            line += words[8 + random() % 18];  // a kind word
        } else if (random() % 8 == 0) {
            const std::size_t length = random() % 6;
            // Up to five raw bytes, which may include a tab and so split the field in two.
            for (std::size_t b = 0; b < length; ++b) line += static_cast<char>(random() % 128);
        } else {
            line += words[random() % words.size()];
        }
    }
    // "ping" waits for a connection; it has its own test.
    return line == "ping" ? std::string() : line;
}

TEST_F(EditLineSessionTest, RandomLinesAlwaysGetOneStrictReplyObject) {
    EditLineSession session(closed_address(), "a", "", {});
    // A fixed seed gives the same lines on every run. random_line reduces the raw output with %
    // and uses no standard distribution, whose results may differ between libraries.
    std::mt19937_64 random(20261217);
    ::testing::internal::CaptureStderr();
    std::size_t replies = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = random_line(random);
        const std::string reply = session.submit_line(line);
        // These two inputs get an empty reply. The session goes on answering after "quit", so the
        // loop needs no new one.
        if (line.empty() || line == "quit") {
            EXPECT_EQ(reply, "") << i;
            continue;
        }
        ++replies;
        ASSERT_EQ(reply.find('\n'), std::string::npos) << i;
        // Parsing without exceptions turns bad JSON into a discarded value, which fails the object
        // check and prints the offending reply.
        const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
        ASSERT_TRUE(parsed.is_object()) << reply;
        EXPECT_TRUE(parsed["accepted"].is_boolean()) << reply;
        EXPECT_TRUE(parsed["revision"].is_number_unsigned()) << reply;
        EXPECT_TRUE(parsed["message"].is_string()) << reply;
        EXPECT_FALSE(parsed.contains("createdPrims")) << reply;
        // Nothing can be accepted on a closed port, so a true here would mean that a reply was
        // made up on the client side.
        EXPECT_FALSE(parsed["accepted"].get<bool>()) << reply;
    }
    const std::string failures = ::testing::internal::GetCapturedStderr();
    // Guards against a generator that yields mostly empty lines. With about a tenth of 20000
    // empty, some 18000 replies are expected.
    EXPECT_GT(replies, 15000u);
    // Some lines got through the parsers and reached the transport.
    std::size_t sent = 0;
    // Counts the failure reports that the calls left on stderr. Each search starts one past the
    // previous hit, so no match is counted twice.
    for (std::size_t at = failures.find(" failed: "); at != std::string::npos; at = failures.find(" failed: ", at + 1)) {
        ++sent;
    }
    std::printf("%zu of %zu lines were sent\n", sent, replies);
    EXPECT_GT(sent, 20u);
}

}  // namespace
}  // namespace tovel::client
