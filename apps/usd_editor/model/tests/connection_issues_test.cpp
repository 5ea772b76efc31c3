// Classification of failed requests into the issues the editor shows, the
// issue of any error, the sign-in test and the reading of replies.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/refresh/connection_issues.hpp"

namespace tovel::editor {
namespace {

// Table-driven checks of how a failed request becomes the issue shown to the user.
// classifyConnectionIssue works from a status, an optional code and a network flag, and
// replyConnectionFailure first decides from a reply's status and body whether there is a failure
// at all. vornConnectionIssue and isUnauthorizedError take an error object instead, which may
// already carry a classified issue. The tests share no state, so their order does not matter.
TEST(ConnectionIssues, ClassificationFollowsStatusCodeAndNetworkFlag) {
    using A = VornConnectionAction;
    // The rows pin precedence as well as results. The network flag wins over everything: 401 with
    // login_required still gives network_unavailable. A known code wins over the status: 500 with
    // project_not_found is not a server_error. Without a code the status decides.
    const struct {
        int status;
        std::optional<std::string> code;
        bool network;
        // Not always the code passed in: session_expired comes out as login_required, and
        // invalid_deep_link as invalid_link.
        const char* expectedCode;
        A primary;
        bool retryable;
        // Independent of retryable: a plain 404 can be retried without blocking the project, a 502
        // does both, and a 401 blocks with no retry.
        bool blocks;
    } cases[] = {
        {401, std::nullopt, false, "login_required", A::login, false, true},
        {403, std::nullopt, false, "project_access_denied", A::requestAccess, false, true},
        {404, std::nullopt, false, "request_failed", A::retry, true, false},
        {502, std::nullopt, false, "server_error", A::retry, true, true},
        {418, std::string("no_such_code"), false, "request_failed", A::retry, true, false},
        {500, std::string("project_not_found"), false, "project_not_found", A::chooseProject, false, true},
        {200, std::string("session_expired"), false, "login_required", A::login, false, true},
        {0, std::string("scene_load_timeout"), false, "scene_load_timeout", A::retry, true, true},
        {401, std::string("login_required"), true, "network_unavailable", A::retry, true, true},
        {0, std::string("invalid_deep_link"), false, "invalid_link", A::none, false, true},
    };
    for (const auto& c : cases) {
        const VornConnectionIssue issue = classifyConnectionIssue(c.status, c.code, c.network, std::nullopt, "diag");
        // All rows run through the same checks, so the trace is what tells a failing row apart.
        SCOPED_TRACE(std::to_string(c.status) + " " + c.code.value_or("(none)"));
        EXPECT_EQ(issue.code, c.expectedCode);
        EXPECT_EQ(issue.primaryAction, c.primary);
        EXPECT_EQ(issue.retryable, c.retryable);
        EXPECT_EQ(issue.blocksProject, c.blocks);
        // The wording is left free here; an issue must just have something to show.
        EXPECT_FALSE(issue.message.empty());
        EXPECT_EQ(issue.diagnostic, "diag");
    }
}

// A 403 without a code takes its title from the project's trimmed name, so "  Garden \n" gives
// "Garden needs permission", and a blank or absent name gives the general title. A request status
// of "pending" replaces the request action with none.
TEST(ConnectionIssues, AccessRequestNamesTheProjectAndShowsAPendingRequest) {
    const std::string pending =
        "Your access request is pending. Choose another project while you wait for the owner to approve it.";
    const struct {
        std::optional<VornConnectionProject> project;
        const char* title;
        VornConnectionAction primary;
        const char* label;
        bool pendingMessage;
    } cases[] = {
        {std::nullopt, "You need access to this project", VornConnectionAction::requestAccess, "Request Access", false},
        {VornConnectionProject{std::nullopt, std::string("  Garden \n"), std::nullopt, std::nullopt},
         "Garden needs permission", VornConnectionAction::requestAccess, "Request Access", false},
        {VornConnectionProject{std::nullopt, std::string(" "), std::nullopt, std::string("pending")},
         "You need access to this project", VornConnectionAction::none, "Access Requested", true},
        // Only the exact word counts.
        {VornConnectionProject{std::nullopt, std::string("Garden"), std::nullopt, std::string("Pending")},
         "Garden needs permission", VornConnectionAction::requestAccess, "Request Access", false},
    };
    for (const auto& c : cases) {
        const VornConnectionIssue issue = classifyConnectionIssue(403, std::nullopt, false, c.project, "");
        EXPECT_EQ(issue.title, c.title);
        EXPECT_EQ(issue.primaryAction, c.primary);
        EXPECT_EQ(issue.primaryLabel, c.label);
        // Checked both ways: a row marked false fails if the pending text appears.
        EXPECT_EQ(issue.message == pending, c.pendingMessage);
        // Trimming affects the title alone; the issue keeps the project exactly as given, spaces
        // and newline included.
        EXPECT_EQ(issue.project, c.project);
    }
    // Another kind keeps its texts whatever the project says.
    const VornConnectionIssue notFound = classifyConnectionIssue(
        404, std::string("project_not_found"), false,
        VornConnectionProject{std::nullopt, std::string("Garden"), std::nullopt, std::string("pending")}, "");
    EXPECT_EQ(notFound.title, "That project is unavailable");
    EXPECT_EQ(notFound.primaryLabel, "Choose Another Project");
}

TEST(ConnectionIssues, IssueOfAnyErrorAndTheSignInTest) {
    const VornConnectionIssue carried = classifyConnectionIssue(401, std::nullopt, false, std::nullopt, "x");
    const VornClientRequestError request(carried);
    // Compares the whole issue, so a carried one must come back unchanged, its diagnostic "x"
    // included, rather than be classified again.
    EXPECT_EQ(vornConnectionIssue(request), carried);
    EXPECT_TRUE(isUnauthorizedError(request));

    const VornConnectionIssue network = vornConnectionIssue(NetworkTransportError("Connection refused"));
    EXPECT_EQ(network.code, "network_unavailable");
    EXPECT_EQ(network.diagnostic, "Connection refused");

    const EditorError editor(304, "Remote stage returned HTTP 304");
    const VornConnectionIssue other = vornConnectionIssue(editor);
    EXPECT_EQ(other.code, "request_failed");
    EXPECT_EQ(other.diagnostic, "Remote stage returned HTTP 304");

    // An EditorError counts by its numeric status. The runtime_error below has the text "401" and
    // does not count, so messages are not searched.
    EXPECT_TRUE(isUnauthorizedError(EditorError(401, "Remote stage returned HTTP 401")));
    EXPECT_FALSE(isUnauthorizedError(editor));
    EXPECT_FALSE(isUnauthorizedError(std::runtime_error("401")));
    EXPECT_FALSE(isUnauthorizedError(
        VornClientRequestError(classifyConnectionIssue(500, std::nullopt, false, std::nullopt, ""))));
}

// A 200 or 201 is a failure only when accepted is false and the code is not empty. For a failing
// status, a body that is not a JSON object, or a code that is not a string, leaves the status to
// decide: 503 with code 5 gives server_error.
TEST(ConnectionIssues, RepliesThatAreFailures) {
    const struct {
        int status;
        const char* body;
        std::optional<std::string> code;  // none: not a failure
        // The body's message when it has one, even an empty one as in the 201 row; otherwise "HTTP
        // " and the status.
        const char* diagnostic;
    } cases[] = {
        {200, R"({"revision":1})", std::nullopt, ""},
        {204, "", std::nullopt, ""},
        {304, R"({"code":"login_required"})", std::nullopt, ""},
        {200, R"({"accepted":false,"code":""})", std::nullopt, ""},
        {200, R"({"accepted":true,"code":"server_error"})", std::nullopt, ""},
        {200, R"({"code":"server_error"})", std::nullopt, ""},
        {200, R"({"accepted":false,"code":"project_not_found"})", std::string("project_not_found"), "HTTP 200"},
        {201, R"({"accepted":false,"code":"x","message":""})", std::string("request_failed"), ""},
        {301, "", std::string("request_failed"), "HTTP 301"},
        {404, "<html>", std::string("request_failed"), "HTTP 404"},
        {401, "[1,2]", std::string("login_required"), "HTTP 401"},
        {503, R"({"code":5})", std::string("server_error"), "HTTP 503"},
        {409, R"({"code":"project_context_required","message":"pick one"})", std::string("project_context_required"),
         "pick one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        const auto issue = replyConnectionFailure(c.status, c.body);
        // Must stop the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(issue.has_value(), c.code.has_value());
        if (!issue) continue;
        EXPECT_EQ(issue->code, *c.code);
        EXPECT_EQ(issue->diagnostic, c.diagnostic);
    }
}

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

// Reply bodies are outside input: every truncation and byte flip of an error
// envelope still gives a failure issue for a failing status, and never throws.
TEST(ConnectionIssues, DamagedEnvelopesStillClassify) {
    const std::string body =
        R"({"accepted":false,"code":"project_access_denied","message":"no","project":{"id":"p","name":"Garden","accessible":false,"requestStatus":"pending"}})";
    const auto check = [](const std::string& damaged) {
        // Damage can change accepted or the code, so under 200 either outcome is allowed and only
        // throwing is wrong. Under 403 an issue must always come back.
        for (const int status : {200, 403}) {
            std::optional<VornConnectionIssue> issue;
            ASSERT_NO_THROW(issue = replyConnectionFailure(status, damaged));
            if (status == 403) {
                ASSERT_TRUE(issue);
                EXPECT_FALSE(issue->code.empty());
            }
        }
    };
    // Runs from the empty body up to and including the undamaged one.
    for (std::size_t length = 0; length <= body.size(); ++length) check(body.substr(0, length));
    for (std::size_t index = 0; index < body.size(); ++index) {
        // 0x01 turns a character into a neighbour, 0x20 swaps letter case and turns { into [, and
        // 0x80 and 0xff put a byte outside ASCII into the text, which makes it invalid UTF-8.
        for (const unsigned char mask : {0x01, 0x20, 0x80, 0xff}) {
            // A fresh copy each time, so exactly one byte differs from the valid envelope.
            std::string damaged = body;
            damaged[index] = static_cast<char>(static_cast<unsigned char>(damaged[index]) ^ mask);
            check(damaged);
        }
    }
}

}  // namespace
}  // namespace tovel::editor
