// Workspace comments over HTTP: what a client posts lands in the project's
// comment store with the fields it may decide, and every refusal stores
// nothing.

#include "project/project_comments.hpp"
#include "project/project_workspace.hpp"
#include "server/tests/served_project_test.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>

namespace tovel::server {
namespace {

using nlohmann::json;

// Checks the workspace-comment routes end to end: requests go over HTTP to an in-process server,
// and the outcome is read both from the JSON reply and from the project's package. path() and
// change_path() build the URLs, accepted() posts where success is expected, and stored() lists
// what was kept. The refusal tables send their requests directly and look at the store once the
// rows are through. Steps within a test build on comments stored by earlier ones, so their order
// matters.
class HttpCommentRoutesTest : public testing::InProcessServerTest {
protected:
    httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }

    // The query is appended as given, so it must be empty or begin with "&". Without a workspace
    // the comment is expected in "main", which is where stored() looks.
    std::string path(const std::string& query) const { return "/api/workspace-comments?p=" + project_id_ + query; }

    // Goes past the routes to the package, so a reply that reports something the store does not
    // hold is caught. Comments in a workspace other than "main" would not show up here.
    std::vector<ProjectReviewComment> stored() const { return list_project_workspace_comments(package_, "main"); }

    // The id is inserted without escaping, which lets a test pass one that is already escaped,
    // such as "%2E%2E".
    std::string change_path(const std::string& id, const std::string& action, const std::string& query = "") const {
        return "/api/workspace-comments/" + id + "/" + action + "?p=" + project_id_ + query;
    }

    // Posts and returns the parsed 200 reply.
    json accepted(const std::string& at, const json& body) const {
        auto http = client();
        const auto answer = http.Post(at, body.dump(), "application/json");
        // ASSERT_TRUE cannot be used in a function that returns a value, and EXPECT_TRUE carries
        // on after a failure. The check that follows keeps an empty result from being dereferenced
        // and hands back a null JSON value instead.
        EXPECT_TRUE(answer);
        if (!answer) return {};
        EXPECT_EQ(answer->status, 200) << answer->body;
        // With exceptions turned off, a reply that is not JSON becomes a discarded value. A status
        // other than 200 is recorded as a failure, but its body is still parsed and returned.
        return json::parse(answer->body, nullptr, false);
    }

    // Keeps the order of the reply, so comparing with a list checks order as well as membership. A
    // comment without an id yields "" rather than being skipped, so it still spoils the
    // comparison.
    std::vector<std::string> ids_of(const json& comments) const {
        std::vector<std::string> ids;
        for (const auto& comment : comments) ids.push_back(comment.value("id", ""));
        return ids;
    }
};

TEST_F(HttpCommentRoutesTest, APostedCommentIsStoredWithWhatTheClientMayDecide) {
    start();
    // Mixes fields the client may set with three it may not: "id", "resolved" and "createdAt" must
    // all be replaced by the server's own values. The blanks and line feed around the body are
    // there to be trimmed.
    const json posted = {
        {"body", "  the ball sticks here \n"},
        {"clientMutationId", "m-1"},
        {"anchorKind", "runtime"},
        {"anchorPath", "/World/Ball"},
        {"workspace", "main"},
        {"id", "chosen-by-client"},
        {"resolved", true},
        {"createdAt", "1970-01-01T00:00:00Z"},
        {"spatialAnchor",
         {{"worldPosition", {1.5, 2, -3}},
          {"localPosition", {0, nullptr, 0}},
          {"surfaceNormal", {0, 1}},
          {"entityId", "18446744073709551615"}}},
        {"runtimeContext",
         {{"capsuleKey", "sha256:ab"},
          {"runtimeId", "rt"},
          {"runtimeInstanceId", "rt-1"},
          {"buildId", "b"},
          {"platform", "linux"},
          {"revision", 7},
          {"tick", 42}}},
    };
    auto http = client();
    // The scene is named only in the URL, so the stored scene_uri checked below can come from
    // nowhere else.
    const auto answer = http.Post(path("&s=Scenes/Main.usda&w=main"), posted.dump(), "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const json reply = json::parse(answer->body);
    EXPECT_EQ(reply["accepted"], true);
    EXPECT_EQ(reply["message"], "Comment added");

    const auto comments = stored();
    ASSERT_EQ(comments.size(), 1u);
    // Refers into the local list, so it stays valid while later stored() calls return new ones.
    // The size is asserted first because front() on an empty vector is undefined.
    const ProjectReviewComment& comment = comments.front();
    EXPECT_EQ(reply["comment"]["id"], comment.id);
    EXPECT_NE(comment.id, "chosen-by-client");
    EXPECT_FALSE(comment.resolved);
    EXPECT_NE(comment.created_at, "1970-01-01T00:00:00Z");
    EXPECT_EQ(comment.body, "the ball sticks here");
    EXPECT_EQ(comment.client_mutation_id, "m-1");
    EXPECT_EQ(comment.anchor_kind, "runtime");
    EXPECT_EQ(comment.anchor_path, "/World/Ball");
    EXPECT_EQ(comment.scene_uri, "Scenes/Main.usda");
    // This is 2^64 - 1. A double holds whole numbers exactly only up to 2^53, so the id travels
    // and is stored as text.
    EXPECT_EQ(comment.anchor_entity_id, "18446744073709551615");
    // The 2 and -3 were sent as JSON integers and must still be read as coordinates beside the
    // fractional 1.5.
    EXPECT_EQ(comment.anchor_world_position, (std::array<double, 3>{1.5, 2, -3}));
    EXPECT_FALSE(comment.anchor_local_position.has_value());  // a null coordinate: no point
    EXPECT_FALSE(comment.anchor_surface_normal.has_value());  // two coordinates: no point
    EXPECT_EQ(comment.runtime_context.capsule_key, "sha256:ab");
    EXPECT_EQ(comment.runtime_context.runtime_instance_id, "rt-1");
    EXPECT_EQ(comment.runtime_context.build_id, "b");
    EXPECT_EQ(comment.runtime_context.platform, "linux");
    EXPECT_EQ(comment.runtime_context.revision, 7u);
    EXPECT_EQ(comment.runtime_context.tick, 42u);

    // A client that posts again with the same mutation id gets the first one back.
    const auto again = http.Post(path("&w=main"), json{{"body", "again"}, {"clientMutationId", "m-1"}}.dump(),
                                 "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    // The second post had a different body and no scene, so only the shared mutation id can have
    // led back to the first comment.
    EXPECT_EQ(json::parse(again->body)["comment"]["id"], comment.id);
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(HttpCommentRoutesTest, ResolveReopenAndDeleteAnswerWithTheWholeList) {
    start();
    // Neither post names a workspace or carries a mutation id, so each makes a comment of its own
    // in "main".
    const json first = accepted(path(""), {{"body", "one"}, {"anchorKind", "entity"}, {"anchorPath", "/World/A"}});
    const json second = accepted(path(""), {{"body", "two"}, {"anchorKind", "entity"}, {"anchorPath", "/World/B"}});
    const std::string a = first["comment"]["id"];
    const std::string b = second["comment"]["id"];
    EXPECT_EQ(ids_of(first["comments"]), std::vector<std::string>{a});
    // Oldest first: the indexes used below rely on the first comment staying at position 0, also
    // after it is resolved.
    EXPECT_EQ(ids_of(second["comments"]), (std::vector<std::string>{a, b}));

    // The workspace is named in the body here and in the query when reopening; both forms must be
    // accepted.
    const json resolved = accepted(change_path(a, "resolve"), {{"resolved", true}, {"author", "ada"}, {"workspace", "main"}});
    EXPECT_EQ(resolved["message"], "Comment resolved");
    EXPECT_EQ(resolved["comments"][0]["resolved"], true);
    EXPECT_EQ(resolved["comments"][0]["resolvedBy"], "ada");
    // The client sent no time, so the stamp has to come from the server.
    EXPECT_FALSE(stored()[0].resolved_at.empty());
    EXPECT_TRUE(stored()[0].resolved);

    const json reopened = accepted(change_path(a, "resolve", "&w=main"), {{"resolved", false}, {"author", "ada"}});
    EXPECT_EQ(reopened["message"], "Comment reopened");
    EXPECT_EQ(reopened["comments"][0]["resolved"], false);
    // The request names an author again, yet reopening must clear the resolver rather than record
    // who reopened.
    EXPECT_EQ(reopened["comments"][0]["resolvedBy"], "");
    EXPECT_FALSE(stored()[0].resolved);

    const json deleted = accepted(change_path(a, "delete"), {{"workspace", "main"}, {"author", "ada"}});
    EXPECT_EQ(deleted["message"], "Comment deleted");
    EXPECT_EQ(ids_of(deleted["comments"]), std::vector<std::string>{b});
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].id, b);

    // The last one gone leaves an empty list, not a missing one.
    const json emptied = accepted(change_path(b, "delete"), json::object());
    // operator[] on a const json is undefined for a missing key, so the key has to be asserted
    // before it is read.
    ASSERT_TRUE(emptied.contains("comments"));
    EXPECT_TRUE(emptied["comments"].empty());
}

TEST_F(HttpCommentRoutesTest, ChangeRefusalsChangeNothing) {
    start();
    // The one comment each row must leave alone. Its real id also ensures that rows using it are
    // refused for some other reason than an unknown comment.
    const json added = accepted(path(""), {{"body", "keep"}});
    const std::string id = added["comment"]["id"];
    struct Case {
        std::string path;
        json body;
        int status;
        std::string code;
    };
    const json resolve = {{"resolved", true}, {"author", "ada"}};
    // Naming one workspace in the URL and another in the body is a bad request, while a single
    // name that does not exist is 404. "%2E%2E" decodes to ".." and must be treated as just
    // another unknown id.
    const std::vector<Case> cases = {
        {"/api/workspace-comments/" + id + "/resolve", resolve, 400, "project_context_required"},
        {"/api/workspace-comments/" + id + "/delete?p=nope", json::object(), 404, "project_not_found"},
        {change_path(id, "resolve"), json::object(), 400, "bad_request"},          // no decision
        {change_path(id, "resolve"), {{"resolved", "yes"}}, 400, "bad_request"},  // not a Boolean
        {change_path(id, "resolve"), {{"resolved", 1}}, 400, "bad_request"},
        {change_path(id, "resolve", "&w=main"), {{"resolved", true}, {"workspace", "other"}}, 400, "bad_request"},
        {change_path(id, "delete", "&w=main"), {{"workspace", "other"}}, 400, "bad_request"},
        {change_path(id, "resolve", "&w=nowhere"), resolve, 404, "workspace_not_found"},
        {change_path(id, "delete"), {{"workspace", "nowhere"}}, 404, "workspace_not_found"},
        {change_path("comment-unknown", "resolve"), resolve, 404, "comment_not_found"},
        {change_path("comment-unknown", "delete"), json::object(), 404, "comment_not_found"},
        {change_path("%2E%2E", "delete"), json::object(), 404, "comment_not_found"},
        // A decoded "/" makes two segments: no route of ours.
        {change_path(id + "%2Fx", "delete"), json::object(), 404, "not_found"},
    };
    auto http = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body.dump());
        const auto answer = http.Post(c.path, c.body.dump(), "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
        // A reply without a code reads as "", which matches no row and so fails.
        EXPECT_EQ(json::parse(answer->body, nullptr, false).value("code", ""), c.code) << answer->body;
    }
    // The table holds its bodies as json values, which cannot express malformed text, so this case
    // is sent by hand.
    const auto bad_json = http.Post(change_path(id, "delete"), "{not json", "application/json");
    ASSERT_TRUE(bad_json);
    EXPECT_EQ(bad_json->status, 400);
    // A delete that went through would change the count, and a resolve that went through would set
    // the flag below.
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].id, id);
    EXPECT_FALSE(stored()[0].resolved);
}

TEST_F(HttpCommentRoutesTest, AnyTextComesBackAsPostedAndTheStoreStaysJson) {
    start();
    // Pasted text carries tabs, carriage returns, quotes, braces and other
    // control characters; none of them may break the answer or the store.
    const std::vector<std::string> bodies = {
        "a\tb\r\nc",
        std::string("bell\x07 nul") + '\0' + "end",
        "quote \" brace }]}, backslash-t \\t",
        "\x1f\x7f unit",
    };
    auto http = client();
    for (std::size_t at = 0; at < bodies.size(); ++at) {
        SCOPED_TRACE(at);
        const json posted = {{"body", bodies[at]}, {"author", bodies[at]}, {"clientMutationId", "m" + std::to_string(at)}};
        const auto answer = http.Post(path(""), posted.dump(), "application/json");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        const json reply = json::parse(answer->body, nullptr, false);
        ASSERT_FALSE(reply.is_discarded()) << answer->body;
        EXPECT_EQ(reply["comment"]["body"], bodies[at]);
        EXPECT_EQ(reply["comment"]["author"], bodies[at]);
    }
    const auto comments = stored();
    // Asserted before indexing; the comparison below also relies on the list keeping the order of
    // posting.
    ASSERT_EQ(comments.size(), bodies.size());
    for (std::size_t at = 0; at < bodies.size(); ++at) {
        EXPECT_EQ(comments[at].body, bodies[at]);
        EXPECT_EQ(comments[at].author, bodies[at]);
    }
    // Parses the store's file as a whole with a strict parser: a raw control character or an
    // unescaped quote inside a string would make it discarded, even if the listing above managed
    // to read it.
    const json file = json::parse(std::ifstream(project_comments_index_path(package_)), nullptr, false);
    EXPECT_FALSE(file.is_discarded());
}

TEST_F(HttpCommentRoutesTest, OnlyAnEntityIdThatFitsIsStored) {
    start();
    struct Case {
        // Held as json so that a row can send a number as well as text.
        json given;
        std::string stored;
    };
    // Accepted ids run from 1 to 2^64 - 1 and are stored without leading zeros, so "00042" becomes
    // "42". The second row is 2^64, which would wrap to 0 in unsigned 64-bit arithmetic.
    const std::vector<Case> cases = {
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", ""},  // one past the largest id
        {"99999999999999999999", ""},
        {"0", ""},                      // no entity
        {"00042", "42"},
        {"-1", ""},
        {"4 2", ""},
        {42, ""},  // an id is sent as text
    };
    auto http = client();
    for (std::size_t at = 0; at < cases.size(); ++at) {
        SCOPED_TRACE(cases[at].given.dump());
        // A mutation id per row, e0, e1 and so on, keeps a row from being answered with the
        // comment of an earlier one.
        const json posted = {{"body", "x"},
                             {"clientMutationId", "e" + std::to_string(at)},
                             {"spatialAnchor", {{"entityId", cases[at].given}}}};
        const auto answer = http.Post(path(""), posted.dump(), "application/json");
        ASSERT_TRUE(answer);
        // An unusable entity id does not refuse the comment; it is accepted with an empty id.
        ASSERT_EQ(answer->status, 200) << answer->body;
        EXPECT_EQ(json::parse(answer->body)["comment"]["anchorEntityId"], cases[at].stored);
    }
}

TEST_F(HttpCommentRoutesTest, RefusalsStoreNothing) {
    start();
    struct Case {
        std::string path;
        // Plain text here, so malformed JSON fits in the same table as the well-formed bodies.
        std::string body;
        int status;
        std::string code;
    };
    const std::string good = json{{"body", "x"}}.dump();
    // The body " \n\t" is refused like a missing one, since nothing remains of it after trimming.
    // The workspace is checked whether it is named in the URL or in the body.
    const std::vector<Case> cases = {
        {"/api/workspace-comments", good, 400, "project_context_required"},
        {"/api/workspace-comments?p=nope", good, 404, "project_not_found"},
        {path(""), "{not json", 400, "bad_request"},
        {path(""), "[1,2]", 400, "bad_request"},
        {path(""), "{}", 400, "bad_request"},
        {path(""), json{{"body", " \n\t"}}.dump(), 400, "bad_request"},
        {path(""), json{{"body", 5}}.dump(), 400, "bad_request"},
        {path("&w=main"), json{{"body", "x"}, {"workspace", "other"}}.dump(), 400, "bad_request"},
        {path("&w=nowhere"), good, 404, "workspace_not_found"},
        {path(""), json{{"body", "x"}, {"workspace", "nowhere"}}.dump(), 404, "workspace_not_found"},
        {path("&s=../../etc/passwd"), good, 404, "invalid_link"},
    };
    auto http = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body);
        const auto answer = http.Post(c.path, c.body, "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status) << answer->body;
        EXPECT_EQ(json::parse(answer->body)["code"], c.code);
    }
    EXPECT_TRUE(stored().empty());
}

TEST_F(HttpCommentRoutesTest, TextThatLooksLikeAKeyStaysText) {
    start();
    // Each text ends in a quoted key name, so the stored record holds the key's
    // name right before the next field; it must still read back as it was.
    const json posted = {{"body", "see \"createdAt"},
                         {"author", "a \"resolvedBy"},
                         {"anchorKind", "runtime"},
                         {"anchorPath", "/World \"sceneUri"}};
    auto http = client();
    const auto answer = http.Post(path("&s=Scenes/Main.usda"), posted.dump(), "application/json");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const auto comments = stored();
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].body, "see \"createdAt");
    EXPECT_EQ(comments[0].author, "a \"resolvedBy");
    EXPECT_EQ(comments[0].anchor_kind, "runtime");
    EXPECT_EQ(comments[0].anchor_path, "/World \"sceneUri");
    EXPECT_EQ(comments[0].scene_uri, "Scenes/Main.usda");
    // The time is the server's choice, so the stored value is compared with the one it reported.
    EXPECT_EQ(comments[0].created_at, json::parse(answer->body)["comment"]["createdAt"]);
    // The author ends in this key's name, so a mistaken match would leave something other than an
    // empty string here.
    EXPECT_EQ(comments[0].resolved_by, "");
}

TEST_F(HttpCommentRoutesTest, AnOversizedBodyIsRefusedUnread) {
    start();
    auto http = client();
    // 2 << 20 is 2,097,152 letters, and the JSON around them adds 11 bytes.
    const std::string huge = json{{"body", std::string(std::size_t{2} << 20, 'x')}}.dump();
    const auto answer = http.Post(path(""), huge, "application/json");
    ASSERT_TRUE(answer);
    // Only the first 200 bytes are printed, in case the reply is unexpectedly long.
    EXPECT_EQ(answer->status, 413) << answer->body.substr(0, 200);
    EXPECT_TRUE(stored().empty());
    // A comment of ordinary size still goes in.
    const auto fine = http.Post(path(""), json{{"body", std::string(4096, 'y')}}.dump(), "application/json");
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->status, 200);
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(HttpCommentRoutesTest, NeedsTheServersTokenWhenItHasOne) {
    ProjectServerConfig config;
    config.token = "t0ken";
    // The token has to be in the configuration before the server starts; config is moved from and
    // not used afterwards.
    start(std::move(config));
    auto http = client();
    const std::string body = json{{"body", "x"}}.dump();
    const auto refused = http.Post(path(""), body, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_TRUE(stored().empty());
    // Same path and body as the refused request, so the header alone makes the difference. The
    // accepted() helper sends no such header, and this local hides its name for the rest of the
    // test.
    const auto accepted = http.Post(path(""), {{"Authorization", "Bearer t0ken"}}, body, "application/json");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200) << accepted->body;
    EXPECT_EQ(stored().size(), 1u);
}

}  // namespace
}  // namespace tovel::server
