// POST /api/vscode-session: a fresh one-time handoff code for the request's
// scene and workspace, with the project's name; and the requests it refuses.

#include "server/tests/served_project_test.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tovel::server {
namespace {

using nlohmann::json;

class HttpCodeEditorRoutesTest : public testing::InProcessServerTest {
protected:
    // Opens a new client per call, so no connection carries over between requests. The result is
    // empty when no reply came, hence the ASSERT_TRUE before each dereference.
    httplib::Result post(const std::string& path, const std::string& body) {
        return httplib::Client("127.0.0.1", port_).Post(path, body, "application/json");
    }
    // The argument replaces the whole default and is appended as given, so it must begin with "&";
    // "&s=../../x.usda" therefore also drops the workspace.
    std::string session_path(const std::string& scope = "&s=Scenes/Main.usda&w=main") const {
        return "/api/vscode-session?p=" + project_id_ + scope;
    }
};

TEST_F(HttpCodeEditorRoutesTest, AHandoffSessionAnswersAFreshCodeForTheScope) {
    start();
    const std::string body = R"({"revision":7,"clientId":"desk-vscode","handoff":true})";
    const auto first = post(session_path(), body);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    const json reply = json::parse(first->body);
    EXPECT_EQ(reply["accepted"], true);
    EXPECT_EQ(reply["revision"], 7);
    EXPECT_EQ(reply["projectName"], "Demo");
    EXPECT_EQ(reply["projectId"], project_id_);
    EXPECT_EQ(reply["scene"], "Scenes/Main.usda");
    EXPECT_EQ(reply["workspace"], "main");
    EXPECT_GT(reply["expiresInSeconds"].get<int>(), 0);
    const std::string code = reply["handoffCode"];
    EXPECT_EQ(code.size(), 64u);
    // npos means no character outside the set was found; an uppercase digit would fail here.
    EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos) << code;
    // Each session its own code.
    const auto second = post(session_path(), body);
    ASSERT_TRUE(second);
    // Both requests are identical, so a code derived from their fields alone would repeat and fail
    // here.
    EXPECT_NE(json::parse(second->body)["handoffCode"], code);
}

TEST_F(HttpCodeEditorRoutesTest, BadRequestsAreRefused) {
    start();
    struct Case {
        std::string path;
        std::string body;
        int status;
        std::string code;
    };
    // Valid in itself, so a row that uses it is refused for its path.
    const std::string good = R"({"revision":0,"clientId":"desk-vscode","handoff":true})";
    const std::vector<Case> cases{
        {"/api/vscode-session", good, 400, "project_context_required"},
        {session_path(), "not json", 400, "bad_request"},
        {session_path(), "[1]", 400, "bad_request"},
        {session_path(), R"({"clientId":"desk-vscode"})", 400, "bad_request"},
        {session_path(), R"({"clientId":"desk-vscode","handoff":false})", 400, "bad_request"},
        {session_path(), R"({"clientId":"desk-vscode","handoff":"yes"})", 400, "bad_request"},
        {session_path(), R"({"clientId":"  ","handoff":true})", 400, "bad_request"},
        {session_path(), R"({"revision":-1,"clientId":"desk-vscode","handoff":true})", 400, "bad_request"},
        {session_path(), R"({"revision":"7","clientId":"desk-vscode","handoff":true})", 400, "bad_request"},
        {session_path("&s=../../x.usda"), good, 404, "invalid_link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body);
        const auto answer = post(c.path, c.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        // Most rows share status 400, so the code is what tells one refusal from another.
        EXPECT_EQ(json::parse(answer->body)["code"], c.code);
    }
    // The extension package is not served here.
    const auto package = httplib::Client("127.0.0.1", port_).Get("/assets/downloads/Vorn-Scripts-latest.vsix");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->status, 404);
}

}  // namespace
}  // namespace tovel::server
