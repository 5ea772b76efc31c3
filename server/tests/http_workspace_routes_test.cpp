// Workspace operations and history over HTTP on a project with history:
// creating, opening and archiving workspaces, the revision list and a
// restore, the invite answer of a server without mail, and every refusal
// leaving the project as it was.

#include "project/project_history_init.hpp"
#include "project/workspace_head.hpp"
#include "project/workspace_history.hpp"
#include "project/workspace_listing.hpp"
#include "server/tests/served_project_test.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test a served project with two revisions of "main". Helpers that go over HTTP show
// what the server answers, while head() and scene_text() read the project on disk, so a test can
// check that the two agree.
class WorkspaceRoutesTest : public testing::InProcessServerTest {
protected:
    // The order matters: the remote is set before the repository is created, the first key is read
    // before the second revision exists, and the server starts last, so it finds both revisions in
    // place.
    void SetUp() override {
        InProcessServerTest::SetUp();
        set_env("VORN_SKERRY_REMOTE_URL", nullptr);
        // The remote is a directory under the test's own root, so the history stays within the
        // test's files.
        set_env("TOVEL_SKERRY_REMOTE_URL", ("file://" + (root_ / "remote").string()).c_str());
        initialize_new_project_skerry_repository(package_);
        // The listing puts the newest revision first, so at(0) is the first revision only while no
        // second one has been made. at() throws if the list is empty, which stops the test in its
        // setup.
        first_revision_ = list_project_workspace_revisions(package_, "main", 0).at(0).key;
        // A second revision whose scene has a prim the first one lacks.
        std::ofstream(scene_, std::ios::app) << "\ndef Xform \"AddedLater\"\n{\n}\n";
        (void)update_project_workspace_head(package_, "main", {}, {"Scenes/Main.usda"}, "", "");
        start();
    }
    // The workspace id goes into the query string unescaped, so it has to be one that needs no
    // escaping. Passing another id changes where the caller stands, not necessarily which
    // workspace a body names.
    std::string scope(const std::string& workspace = "main") const {
        return "?p=" + project_id_ + "&s=Scenes/Main.usda&w=" + workspace;
    }
    httplib::Result post(const std::string& path, const std::string& body) const {
        httplib::Client http("127.0.0.1", port_);
        return http.Post(path, body, "application/json");
    }
    httplib::Result get(const std::string& path) const {
        httplib::Client http("127.0.0.1", port_);
        return http.Get(path);
    }
    // Returns the ids in the server's order, so comparisons against it check order too. The checks
    // are EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    json listed_ids() const {
        const auto reply = get("/api/workspaces" + scope());
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply->status, 200) << reply->body;
        json ids = json::array();
        const json listed = json::parse(reply->body);
        for (const json& workspace : listed["workspaces"]) ids.push_back(workspace["id"]);
        return ids;
    }
    // Read from the repository and not over HTTP, so it can confirm or contradict what a reply
    // claims.
    std::string head() const { return list_project_workspace_revisions(package_, "main", 0).at(0).key; }
    // Returns the whole file as text, so even a change of whitespace shows up in a comparison.
    std::string scene_text() const {
        std::ifstream in(scene_);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string first_revision_;
};

// Takes the workspace list, the head and the scene text first, runs the refusals, then compares
// all three at the end.
TEST_F(WorkspaceRoutesTest, RefusalsNameTheirCauseAndChangeNothing) {
    const json before = listed_ids();
    const std::string head_before = head();
    const std::string scene_before = scene_text();
    struct Case {
        const char* method;
        std::string path;
        std::string body;
        int status;
        std::string code;
    };
    // A complete restore request for the current head. Each restore row with a changed body alters
    // one field of it, so that field is the cause of the refusal.
    const json restore_body = {{"targetRevision", first_revision_},
                               {"expectedHeadKey", head_before},
                               {"expectedProjectId", project_id_},
                               {"expectedWorkspace", "main"},
                               {"expectedScene", "Scenes/Main.usda"},
                               {"mode", "new-revision"}};
    // Works on a copy, so a changed field does not carry over into the next row.
    auto restore_with = [&](const char* key, const json& value) {
        json body = restore_body;
        body[key] = value;
        return body.dump();
    };
    // Ids such as "..", "." and "a/b" are malformed and give 400, while "nowhere" is a proper id
    // that does not exist and gives 404. Bodies that contradict the scope or the present head give
    // 409. "%2E" is an encoded dot, so it must be refused like a plain one. In the raw strings
    // \r\n stays a JSON escape, and the server sees a real line break in the email once it has
    // parsed the body.
    const Case cases[] = {
        {"POST", "/api/workspaces", "not json", 400, "bad_request"},
        {"POST", "/api/workspaces", R"({"name":"   "})", 400, "bad_request"},
        {"POST", "/api/workspaces", R"({"name":"A","parentWorkspace":".."})", 400, "bad_request"},
        {"POST", "/api/workspaces", R"({"name":"A","parentWorkspace":"a/b"})", 400, "bad_request"},
        {"POST", "/api/workspaces", R"({"name":"A","parentWorkspace":"nowhere"})", 404, "workspace_not_found"},
        {"POST", "/api/workspaces/archive", R"({"workspace":"main"})", 400, "bad_request"},
        {"POST", "/api/workspaces/archive", R"({})", 400, "bad_request"},
        {"POST", "/api/workspaces/archive", R"({"workspace":"."})", 400, "bad_request"},
        {"POST", "/api/workspaces/archive", R"({"workspace":"nowhere"})", 404, "workspace_not_found"},
        {"POST", "/api/workspaces/open", R"({"workspace":".."})", 400, "bad_request"},
        {"POST", "/api/workspaces/open", R"({"workspace":"nowhere"})", 404, "workspace_not_found"},
        {"GET", "/api/workspaces/../revisions", "", 400, "bad_request"},
        {"GET", "/api/workspaces/%2E/revisions", "", 400, "bad_request"},
        {"GET", "/api/workspaces/nowhere/revisions", "", 404, "workspace_not_found"},
        {"POST", "/api/workspaces/../restore", restore_body.dump(), 400, "bad_request"},
        {"POST", "/api/workspaces/main/restore", restore_with("targetRevision", ""), 400, "bad_request"},
        {"POST", "/api/workspaces/main/restore", restore_with("expectedHeadKey", ""), 400, "bad_request"},
        // No scene in the body and none in the query: nothing to hold it to.
        {"POST", "/api/workspaces/main/restore?p=" + project_id_ + "&w=main", restore_with("expectedScene", ""), 400,
         "bad_request"},
        {"POST", "/api/workspaces/main/restore", restore_with("mode", "overwrite"), 400, "bad_request"},
        {"POST", "/api/workspaces/main/restore", restore_with("expectedProjectId", "other"), 409,
         "history_scope_changed"},
        {"POST", "/api/workspaces/main/restore", restore_with("expectedWorkspace", "other"), 409,
         "history_scope_changed"},
        {"POST", "/api/workspaces/main/restore", restore_with("expectedScene", "Scenes/Other.usda"), 409,
         "history_scope_changed"},
        // The head moved since the caller looked: nothing is restored.
        {"POST", "/api/workspaces/main/restore", restore_with("expectedHeadKey", first_revision_), 409,
         "restore_refused"},
        {"POST", "/api/projects/invite", R"({"email":"nobody","role":"editor"})", 400, "bad_request"},
        {"POST", "/api/projects/invite", R"({"email":"a@b.org\r\nBcc: c@d.org","role":"editor"})", 400,
         "bad_request"},
        {"POST", "/api/projects/invite", R"({"email":"a@b.org","role":"admin"})", 400, "bad_request"},
        {"POST", "/api/projects/invite", R"({"email":"a@b.org","role":"editor","path":"/elsewhere"})", 400,
         "bad_request"},
    };
    for (const Case& c : cases) {
        // A row that brings its own query string keeps it. That is how the restore row without a
        // scene avoids having one supplied by scope().
        const std::string path = c.path.find('?') == std::string::npos ? c.path + scope() : c.path;
        const auto reply = std::string(c.method) == "GET" ? get(path) : post(path, c.body);
        ASSERT_TRUE(reply) << c.path;
        EXPECT_EQ(reply->status, c.status) << c.path << ' ' << c.body << ' ' << reply->body;
        const json answer = json::parse(reply->body, nullptr, false);
        // The fallback is true, so an object without "accepted" fails here instead of passing for
        // a refusal.
        EXPECT_EQ(answer.value("accepted", true), false) << c.path << ' ' << c.body;
        EXPECT_EQ(answer.value("code", ""), c.code) << c.path << ' ' << c.body;
    }
    // The table compares codes only, and many rows share "bad_request", so the wording for "main"
    // is checked on its own.
    const auto main_refused = post("/api/workspaces/archive" + scope(), R"({"workspace":"main"})");
    ASSERT_TRUE(main_refused);
    EXPECT_EQ(json::parse(main_refused->body)["message"], "Main workspace cannot be archived");
    // One comparison after the loop is enough, since a change made by any row would still show in
    // the list, the head or the scene.
    EXPECT_EQ(listed_ids(), before);
    EXPECT_EQ(head(), head_before);
    EXPECT_EQ(scene_text(), scene_before);
}

TEST_F(WorkspaceRoutesTest, ACreatedWorkspaceOpensWithItsStageTagAndArchivesAway) {
    const auto created = post("/api/workspaces" + scope(), R"({"name":" Orchard ","parentWorkspace":"main"})");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200) << created->body;
    const json answer = json::parse(created->body);
    // The server picks the id and the test does not assume how it is formed; later requests use
    // whatever came back.
    const std::string id = answer["workspace"];
    EXPECT_EQ(answer["accepted"], true);
    EXPECT_EQ(answer["scene"], "Scenes/Main.usda");
    EXPECT_NE(id, "main");
    EXPECT_EQ(listed_ids(), json::array({"main", id}));

    // The open compares the caller's cached tag with the stage it would serve.
    const auto stage = get("/api/stage" + scope(id));
    ASSERT_TRUE(stage);
    ASSERT_EQ(stage->status, 200) << stage->body;
    const std::string tag = stage->get_header_value("ETag");
    struct Case {
        std::string held;
        bool not_modified;
    };
    // The tag just received must give stageNotModified true, and a made-up one false. The inner
    // quotes belong to the value, since an HTTP entity tag is written with them.
    for (const Case& c : {Case{tag, true}, Case{"\"stale\"", false}}) {
        // The query string still says "main" while the body names the new workspace, and the reply
        // has to follow the body. With includeStage false the envelope stays out even when the
        // held tag is stale.
        const json body = {{"workspace", id}, {"activeLayer", ""}, {"includeStage", false}, {"stageETag", c.held}};
        const auto opened = post("/api/workspaces/open" + scope(), body.dump());
        ASSERT_TRUE(opened);
        ASSERT_EQ(opened->status, 200) << opened->body;
        const json reply = json::parse(opened->body);
        EXPECT_EQ(reply["workspace"], id);
        EXPECT_EQ(reply["stageNotModified"], c.not_modified) << c.held;
        // The current tag comes back in both cases, so a caller with a stale one learns which to
        // hold next.
        EXPECT_EQ(reply["stageETag"], tag);
        EXPECT_FALSE(reply.contains("stageEnvelope"));
    }
    const auto with_stage = post("/api/workspaces/open" + scope(), json{{"workspace", id}, {"includeStage", true}}.dump());
    ASSERT_TRUE(with_stage);
    // Both sides are parsed first, so they may differ in spacing or key order but not in content.
    EXPECT_EQ(json::parse(with_stage->body)["stageEnvelope"], json::parse(stage->body));

    // Archiving the workspace the caller stands in sends it back to "main".
    const auto archived = post("/api/workspaces/archive" + scope(id), json{{"workspace", id}}.dump());
    ASSERT_TRUE(archived);
    ASSERT_EQ(archived->status, 200) << archived->body;
    EXPECT_EQ(json::parse(archived->body)["workspace"], "main");
    EXPECT_EQ(listed_ids(), json::array({"main"}));
}

TEST_F(WorkspaceRoutesTest, RevisionsEchoTheScopeAndARestoreBecomesANewLiveRevision) {
    const auto listed = get("/api/workspaces/main/revisions" + scope());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->status, 200) << listed->body;
    const json history = json::parse(listed->body);
    EXPECT_EQ(history["projectId"], project_id_);
    EXPECT_EQ(history["scene"], "Scenes/Main.usda");
    EXPECT_EQ(history["workspace"], "main");
    ASSERT_EQ(history["revisions"].size(), 2u);
    // A reference into `history`, so that object has to stay alive and unchanged while `newest` is
    // in use.
    const json& newest = history["revisions"][0];
    EXPECT_EQ(history["headKey"], newest["key"]);
    EXPECT_EQ(newest["current"], true);
    EXPECT_EQ(history["revisions"][1]["key"], first_revision_);
    // Only the presence of these fields is checked here; their values are left open except where
    // another line compares them.
    for (const char* key : {"key", "number", "parents", "author", "createdAt", "summary", "changedFileCount", "current"}) {
        EXPECT_TRUE(newest.contains(key)) << key;
    }
    // The second revision names the first as its only parent, which ties the two into one line of
    // history.
    EXPECT_EQ(newest["parents"], json::array({first_revision_}));

    // This number is separate from the revision keys. It is sent along with the restore and must
    // have grown in the reply.
    const std::uint64_t revision_before = history["revision"];
    // The scope fields match the query string and the expected head comes straight from the
    // listing, so the checks that gave 409 in the refusal test are met.
    const json body = {{"targetRevision", first_revision_},
                       {"expectedHeadKey", history["headKey"]},
                       {"expectedProjectId", project_id_},
                       {"expectedWorkspace", "main"},
                       {"expectedScene", "Scenes/Main.usda"},
                       {"mode", "new-revision"},
                       {"message", "Restored earlier workspace state"},
                       {"revision", revision_before},
                       {"clientId", "test-editor-7f3a"},
                       {"author", "ada"}};
    const auto restored = post("/api/workspaces/main/restore" + scope(), body.dump());
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->status, 200) << restored->body;
    const json reply = json::parse(restored->body);
    EXPECT_EQ(reply["accepted"], true);
    EXPECT_EQ(reply["projectId"], project_id_);
    EXPECT_EQ(reply["scene"], "Scenes/Main.usda");
    EXPECT_EQ(reply["workspace"], "main");
    EXPECT_EQ(reply["liveCheckoutVerified"], true);
    EXPECT_GE(reply["verifiedLiveFileCount"].get<std::uint64_t>(), 1u);
    // A restore moves forward: old content comes back under a higher number, and the count does
    // not return to its earlier value.
    EXPECT_GT(reply["revision"].get<std::uint64_t>(), revision_before);
    EXPECT_EQ(reply["previousHeadKey"], history["headKey"]);
    // Compares the key in the reply with the head read from disk, so a reply that claims a restore
    // without moving the head fails.
    EXPECT_EQ(head(), reply["headKey"]);
    // The prim was added by the second revision in SetUp, so its absence shows that the scene file
    // itself went back to the first one.
    EXPECT_EQ(scene_text().find("AddedLater"), std::string::npos);
    const auto stage = get("/api/stage" + scope());
    ASSERT_TRUE(stage);
    // The served stage is checked apart from the file, because a server that kept its old stage
    // would still pass the check on the file.
    EXPECT_EQ(stage->body.find("/AddedLater"), std::string::npos);
    // The new revision is the person's, not their editor's.
    const auto relisted = get("/api/workspaces/main/revisions" + scope());
    ASSERT_TRUE(relisted);
    EXPECT_EQ(json::parse(relisted->body)["revisions"][0]["author"], "ada");

    // The same request again expects a head that has moved on.
    const auto again = post("/api/workspaces/main/restore" + scope(), body.dump());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    // The refused repeat must leave the head where the first restore put it.
    EXPECT_EQ(head(), reply["headKey"]);
}

TEST_F(WorkspaceRoutesTest, AnInviteIsALinkAndSaysNoMailWasSent) {
    // The path is that of the served project; the refusal test shows that a different one gives
    // 400. The email has blanks around it to test the trimming.
    const json body = {{"path", package_.string()}, {"email", "  Ada@Example.org "}, {"role", "viewer"}, {"revision", 3}};
    const auto reply = post("/api/projects/invite" + scope(), body.dump());
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    const json answer = json::parse(reply->body);
    EXPECT_EQ(answer["accepted"], true);
    // The blanks are gone but the capital letters remain, so the address is trimmed and not
    // lowercased.
    EXPECT_EQ(answer["email"], "Ada@Example.org");
    EXPECT_EQ(answer["role"], "viewer");
    // The invite counts as accepted although no mail went out. The caller has to read emailSent
    // and emailError to know that the link must be passed on another way.
    EXPECT_EQ(answer["emailSent"], false);
    EXPECT_EQ(answer["emailError"], "no mail service configured");
    EXPECT_EQ(answer["message"], "");
    // Only the project id is looked for, so the rest of the link's form is not fixed by this test.
    EXPECT_NE(answer["inviteLink"].get<std::string>().find(project_id_), std::string::npos);
}

}  // namespace
}  // namespace tovel::server
