/*
 * Runs the native service calls against a scripted local HTTP server, and checks the pure rules
 * beneath them with literal inputs. A server test scripts a list of answers for a path, starts a
 * call through await, then checks the issue, the result and the request that the server recorded.
 * Answers of one path are handed out in order, so the order of calls inside a test is part of its
 * meaning. Kind 0 stands for success throughout, and kind 8 is expected where the arguments
 * themselves are refused.
 */
#include "apps/player/native/native_service_client.hpp"
#include "apps/player/native/tests/native_client_fixture.hpp"

#include <nlohmann/json.hpp>

#include <future>
#include <limits>

namespace tovel::runtime::testing {
namespace {

constexpr const char* kDefaultServer = "https://vorn.example";

// Matching ignores case and covers the whole 127 block as well as the bind-any addresses.
// "1270.0.0.1" guards against a bare text prefix test on "127", and "localhost." shows that a
// trailing dot is not stripped.
TEST(NativeServiceRules, LoopbackOrBindHosts) {
    for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.5.5.5", "0.0.0.0", "::", "::1"}) {
        EXPECT_TRUE(is_loopback_or_bind_host(host)) << host;
    }
    for (const char* host : {"", "128.0.0.1", "1270.0.0.1", "localhost.", "vorn.example"}) {
        EXPECT_FALSE(is_loopback_or_bind_host(host)) << host;
    }
}

// A server that answers with its own loopback or bind address would send the player to the
// player's own machine. The rewrite puts the server's public host in its place, with https giving
// grpcs and http giving grpc. A server that is itself on loopback keeps the address, and so does
// an answer that already names another host.
TEST(NativeServiceRules, DeepLinkAnswerAddressRewrite) {
    struct Case {
        std::string server_url;
        std::string address;
        std::string expected;
    };
    const Case cases[] = {
        {"https://hosted.example", "127.0.0.1:50051", "grpcs://hosted.example:443"},
        {"https://hosted.example:8443/app", "localhost:50051", "grpcs://hosted.example:8443"},
        {"http://hosted.example", "0.0.0.0:50051", "grpc://hosted.example:80"},
        {"https://[fd00::1]", "127.0.0.1:50051", "grpcs://[fd00::1]:443"},
        {"http://127.0.0.1:4000", "127.0.0.1:50051", "127.0.0.1:50051"},
        {"https://hosted.example", "grpcs://other.example:9000", "grpcs://other.example:9000"},
        {"", "127.0.0.1:50051", "grpcs://vorn.example:443"},
        {"https://hosted.example", "", ""},
    };
    for (const auto& c : cases) {
        client::ClientTarget sent;
        sent.server_url = c.server_url;
        sent.project_id = "p1";
        sent.scene_uri = "Scenes/Old.usda";
        // An empty address in the table means the key is left out of the body, so the last row
        // tests a missing address, which must stay empty and not be built from the server URL.
        const std::string body = c.address.empty() ? R"({"accepted":true,"workspace":"w2","project":"Demo"})"
                                                   : R"({"accepted":true,"address":")" + c.address +
                                                         R"(","workspace":"w2","project":"Demo"})";
        // Fields that the answer does not carry, such as the project id, come from the target that
        // was sent. The scene is the exception: "Scenes/Old.usda" must not survive an answer
        // without a scene.
        const auto target = resolved_deep_link_target(sent, body, kDefaultServer);
        EXPECT_EQ(target.address, c.expected) << c.server_url << " " << c.address;
        EXPECT_EQ(target.scene_uri, "") << "a missing scene empties the link's scene";
        EXPECT_EQ(target.workspace, "w2");
        EXPECT_EQ(target.project_name, "Demo");
        EXPECT_EQ(target.project_id, "p1");
        // Holds for the row with an empty server_url too: the default server is used to work out
        // the address but is not written back into the target.
        EXPECT_EQ(target.server_url, c.server_url);
    }
}

// A recognised code in the body decides the kind ahead of the HTTP status: status 400 gives 3 with
// session_expired but 8 with invalid_deep_link. Without a usable code the status decides, and a
// transport failure gives 6.
TEST(NativeServiceRules, IssuesFromFailedAnswers) {
    struct Case {
        std::string body;
        long status;
        bool transport;
        std::int32_t kind;
        std::string title;
    };
    // The last two rows hold bodies that must be ignored without failing: a code that is a number,
    // and text that is no JSON object. They fall back to the status, so 403 gives 4 and 500 gives
    // 7. The Garden row shows that a project name in the body replaces the general title.
    const Case cases[] = {
        {"", 0, true, 6, "Vorn could not connect"},
        {"", 401, false, 3, "Sign in to Vorn"},
        {"", 403, false, 4, "You need access to this project"},
        {"", 404, false, 9, "Vorn could not complete that request"},
        {"", 503, false, 7, "Vorn hit a server problem"},
        {R"({"code":"session_expired"})", 400, false, 3, "Sign in to Vorn"},
        {R"({"code":"project_not_found"})", 404, false, 5, "That project is unavailable"},
        {R"({"code":"invalid_deep_link"})", 400, false, 8, "That Vorn link is not valid"},
        {R"({"code":"project_access_denied","project":{"id":"p9","name":"Garden"}})", 403, false, 4,
         "Garden needs permission"},
        {R"({"code":5})", 403, false, 4, "You need access to this project"},
        {"[not an object]", 500, false, 7, "Vorn hit a server problem"},
    };
    for (const auto& c : cases) {
        const auto issue = native_vorn_issue(c.body, c.status, c.transport);
        EXPECT_EQ(issue.kind, c.kind) << c.body << " " << c.status;
        EXPECT_EQ(issue.title, c.title) << c.body << " " << c.status;
    }
    // With a request already pending, the primary action becomes 0, so the button only reports the
    // state and cannot ask twice. The secondary action stays 4, as for any other issue of this
    // kind.
    const auto pending = native_vorn_issue(
        R"({"code":"project_access_denied","project":{"id":"p9","name":"Garden","requestStatus":"pending"}})", 403, false);
    EXPECT_EQ(pending.project_id, "p9");
    EXPECT_TRUE(pending.request_pending);
    EXPECT_EQ(pending.primary_action, 0);
    EXPECT_EQ(pending.primary_label, "Access Requested");
    EXPECT_EQ(pending.secondary_action, 4);
}

using NativeServiceCalls = NativeClientTest;

// Turns a callback call into a blocking one: the call gets a done function that fills the promise,
// and get() waits for it. The lambda may hold the promise by reference because this frame stays
// open until the answer is set. A callback that is not called hangs the test, and a second call
// would throw from set_value. Result must be named by the caller, since it cannot be deduced from
// a lambda.
template <class Result>
std::pair<NativeVornIssue, Result> await(std::function<void(std::function<void(NativeVornIssue, Result)>)> call) {
    std::promise<std::pair<NativeVornIssue, Result>> answer;
    call([&answer](NativeVornIssue issue, Result result) { answer.set_value({std::move(issue), std::move(result)}); });
    return answer.get_future().get();
}

// Three calls use up the three scripted answers in order; the fourth, without a project id, must
// end before any request is made.
TEST_F(NativeServiceCalls, ResolveDeepLinkAgainstTheServer) {
    client::ClientTarget target;
    target.server_url = server_.base();
    target.project_id = "p1";
    target.scene_uri = "Scenes/A.usda";
    using Result = std::optional<client::ClientTarget>;

    // The second answer has status 200 but no "accepted" key. For a deep link that counts as not
    // accepted and gives kind 9, unlike the access request further down, where a missing key
    // counts as accepted.
    server_.script("/api/deep-link", {{200, "application/json", R"({"accepted":true,"address":"127.0.0.1:50051","scene":"Scenes/A.usda"})"},
                                      {200, "application/json", R"({"address":"x"})"},
                                      {401, "application/json", R"({"accepted":false,"code":"login_required"})"}});
    auto ok = await<Result>([&](auto done) { native_vorn_resolve_deep_link(target, "tok", kDefaultServer, done); });
    EXPECT_EQ(ok.first.kind, 0);
    ASSERT_TRUE(ok.second.has_value());
    EXPECT_EQ(ok.second->address, "127.0.0.1:50051") << "a loopback server keeps the address";
    EXPECT_EQ(ok.second->scene_uri, "Scenes/A.usda");
    const auto request = server_.requests("/api/deep-link").front();
    EXPECT_EQ(request.query.at("p"), "p1");
    EXPECT_EQ(request.query.at("s"), "Scenes/A.usda");
    // The target has no workspace set, and the key is left out of the query altogether, not sent
    // with an empty value.
    EXPECT_EQ(request.query.count("w"), 0u);
    EXPECT_EQ(request.headers.at("authorization"), "Bearer tok");

    auto unaccepted = await<Result>([&](auto done) { native_vorn_resolve_deep_link(target, "", kDefaultServer, done); });
    EXPECT_EQ(unaccepted.first.kind, 9);
    EXPECT_FALSE(unaccepted.second.has_value());
    // An empty token must leave the Authorization header out, not send "Bearer " with nothing
    // behind it. Index 1 is the second request to this path.
    EXPECT_EQ(server_.requests("/api/deep-link")[1].headers.count("authorization"), 0u);

    auto refused = await<Result>([&](auto done) { native_vorn_resolve_deep_link(target, "tok", kDefaultServer, done); });
    EXPECT_EQ(refused.first.kind, 3);

    client::ClientTarget no_project = target;
    no_project.project_id.clear();
    std::thread::id caller = std::this_thread::get_id();
    std::thread::id answered;
    auto invalid = await<Result>([&](auto done) {
        // The callback is wrapped to note the thread it runs on. The note is written before done()
        // fills the promise, so it is visible once await returns.
        native_vorn_resolve_deep_link(no_project, "tok", kDefaultServer, [&, done](NativeVornIssue issue, Result result) {
            answered = std::this_thread::get_id();
            done(std::move(issue), std::move(result));
        });
    });
    EXPECT_EQ(invalid.first.kind, 8);
    // Even a refusal that needs no network must arrive on another thread, so callers can rely on
    // the callback not running inside their own call.
    EXPECT_NE(answered, caller);
    // Still three requests, which shows that the target without a project was refused locally.
    EXPECT_EQ(server_.requests("/api/deep-link").size(), 3u);
}

// Each body holds a million nested arrays in about 2 MB, so a size limit alone does not stop it.
// Code that recursed once per level could run out of stack, either while parsing or while freeing
// the parsed value.
TEST_F(NativeServiceCalls, DeeplyNestedAnswersEndAsFailuresWithoutCrashing) {
    // Well under the 4 MiB cap, but nested far deeper than any answer of ours.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    // The valid "accepted" and "address" come before the deep value, so a reader that kept what it
    // had parsed up to that point would wrongly report success.
    const std::string accepted_deep = R"({"accepted":true,"address":"127.0.0.1:1","x":)" + deep + "}";
    const std::string refused_deep = R"({"accepted":false,"code":"login_required","x":)" + deep + "}";
    server_.script("/api/deep-link", {{200, "application/json", accepted_deep},
                                      {200, "application/json", refused_deep},
                                      {401, "application/json", refused_deep}});
    server_.script("/api/projects", {{200, "application/json", R"({"projects":)" + deep + "}"}});
    client::ClientTarget target;
    target.server_url = server_.base();
    target.project_id = "p1";
    using Result = std::optional<client::ClientTarget>;
    // Each pass takes the next scripted answer: accepted with 200, refused with 200, refused with
    // 401. Only failure and the missing target are checked, since the exact kind is not the point
    // here.
    for (int answer = 0; answer < 3; ++answer) {
        const auto resolved =
            await<Result>([&](auto done) { native_vorn_resolve_deep_link(target, "", kDefaultServer, done); });
        EXPECT_TRUE(resolved.first.is_failure()) << answer;
        EXPECT_FALSE(resolved.second.has_value()) << answer;
    }
    using Projects = std::vector<client::ProjectSummary>;
    const auto projects = await<Projects>([&](auto done) { native_vorn_fetch_projects(server_.base(), "", done); });
    EXPECT_TRUE(projects.second.empty());
}

// Four project entries give two results: the one with an empty id and the bare string "x" are
// skipped without failing the whole list. The projects answer has no "accepted" key and still
// counts as success.
TEST_F(NativeServiceCalls, ProjectsAndWorkspaces) {
    server_.script("/api/projects",
                   {{200, "application/json",
                     R"({"projects":[{"id":"b","name":"Beta"},{"id":""},"x",{"id":"a","name":"Alpha","current":true}]})"}});
    server_.script("/api/workspaces",
                   {{200, "application/json", R"({"accepted":true,"workspaces":[{"id":"main"},{"id":"f","parentId":"main"}]})"}});
    using Projects = std::vector<client::ProjectSummary>;
    using Workspaces = std::vector<client::WorkspaceSummary>;
    const auto projects = await<Projects>([&](auto done) { native_vorn_fetch_projects(server_.base(), "", done); });
    EXPECT_EQ(projects.first.kind, 0);
    ASSERT_EQ(projects.second.size(), 2u);
    const auto workspaces =
        await<Workspaces>([&](auto done) { native_vorn_fetch_workspaces(server_.base(), "", "p1", "", done); });
    EXPECT_EQ(workspaces.first.kind, 0);
    EXPECT_EQ(workspaces.second.size(), 2u);
    EXPECT_EQ(server_.requests("/api/workspaces").front().query.at("p"), "p1");
    // The project id is empty here, so the call is refused with kind 8 although the server still
    // has a good answer scripted for the path.
    const auto missing =
        await<Workspaces>([&](auto done) { native_vorn_fetch_workspaces(server_.base(), "", "", "", done); });
    EXPECT_EQ(missing.first.kind, 8);
}

TEST_F(NativeServiceCalls, AccessRequestAndCommentPostJson) {
    server_.script("/api/projects/request-access",
                   {{200, "application/json", R"({"message":"Asked the owner."})"},
                    {200, "application/json", R"({"accepted":false,"code":"project_access_denied","message":"No."})"},
                    {403, "application/json", R"({"code":"project_access_denied","message":"Denied."})"}});
    using Message = std::string;
    struct Case {
        int kind;
        std::string message;
    };
    // Absent "accepted" counts as accepted; the message comes with failures too.
    for (const Case& c : std::vector<Case>{{0, "Asked the owner."}, {4, "No."}, {4, "Denied."}}) {
        // The quote inside the project id checks that the body is built with JSON escaping;
        // pasting the id into text would give a body that the parse below rejects.
        const auto answer = await<Message>(
            [&](auto done) { native_vorn_request_project_access(server_.base(), "tok", "p\"1", done); });
        EXPECT_EQ(answer.first.kind, c.kind) << c.message;
        EXPECT_EQ(answer.second, c.message);
    }
    const auto sent = server_.requests("/api/projects/request-access").front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.headers.at("content-type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(sent.body), nlohmann::json({{"projectId", "p\"1"}}));
    // An empty project id must be refused locally. Had the call reached the server, the last
    // scripted answer would have been repeated and given kind 4.
    EXPECT_EQ(await<Message>([&](auto done) { native_vorn_request_project_access(server_.base(), "", "", done); })
                  .first.kind,
              8);

    server_.script("/api/workspace-comments", {{200, "application/json", R"({"accepted":true,"message":"Posted."})"}});
    NativeRuntimeCommentDraft draft;
    // The newline at the end must arrive unchanged: the draft text is escaped, not trimmed.
    draft.body = "Door sticks\n";
    // The largest 64-bit value. It travels as a string because many JSON readers keep numbers as
    // doubles, which are exact only up to 2^53 and would change the id.
    draft.entity_id = 18446744073709551615ull;
    // JSON has no NaN, so that coordinate is sent as null and the array keeps its three places.
    // 1.5 and -2.0 are exact in a float, so they compare equal after the round trip.
    draft.world_position = {1.5f, std::numeric_limits<float>::quiet_NaN(), -2.0f};
    draft.capture.capsule_key = "sha256:ab";
    draft.capture.tick = 120;
    const auto posted = await<Message>([&](auto done) {
        native_vorn_create_runtime_comment(server_.base(), "", "p1", "Scenes/A.usda", "main", draft, done);
    });
    EXPECT_EQ(posted.first.kind, 0);
    EXPECT_EQ(posted.second, "Posted.");
    const auto comment = server_.requests("/api/workspace-comments").front();
    // The workspace is sent twice, in the query and in the body checked below.
    EXPECT_EQ(comment.query.at("w"), "main");
    const auto body = nlohmann::json::parse(comment.body);
    EXPECT_EQ(body["body"], "Door sticks\n");
    EXPECT_EQ(body["workspace"], "main");
    EXPECT_EQ(body["spatialAnchor"]["entityId"], "18446744073709551615");
    EXPECT_EQ(body["spatialAnchor"]["worldPosition"], nlohmann::json::parse("[1.5,null,-2.0]"));
    EXPECT_EQ(body["runtimeContext"]["capsuleKey"], "sha256:ab");
    EXPECT_EQ(body["runtimeContext"]["tick"], 120);
    // Without a capsule key, no runtime context; without an entity, no entity id.
    NativeRuntimeCommentDraft plain;
    plain.body = "x";
    // Builds the body directly, without a server, because only the absence of keys matters here.
    const auto plain_body = nlohmann::json::parse(native_runtime_comment_json("main", plain));
    EXPECT_FALSE(plain_body.contains("runtimeContext"));
    EXPECT_FALSE(plain_body["spatialAnchor"].contains("entityId"));
}

TEST_F(NativeServiceCalls, CaptureAndCapsuleFetch) {
    // The expected fields lie at two levels: buildId and platform sit inside "result", the others
    // at the top. The second answer is a failure that still carries a message and a tick.
    server_.script("/api/runtime-query",
                   {{200, "application/json",
                     R"({"accepted":true,"message":"c","capsuleKey":"sha256:aa","deepLink":"http://h/p/p1/state/x",)"
                     R"("runtimeId":"r","runtimeInstanceId":"ri","revision":3,"tick":120,)"
                     R"("result":{"buildId":"b","platform":"linux"}})"},
                    {500, "application/json", R"({"accepted":false,"message":"broken","tick":7})"}});
    using Capture = NativeRuntimeReproCapture;
    const auto captured = await<Capture>([&](auto done) {
        native_vorn_capture_runtime_repro(server_.base(), "tok", "p1", "", "main", "r", "", done);
    });
    EXPECT_EQ(captured.first.kind, 0);
    EXPECT_TRUE(captured.second.accepted);
    EXPECT_EQ(captured.second.capsule_key, "sha256:aa");
    EXPECT_EQ(captured.second.deep_link, "http://h/p/p1/state/x");
    EXPECT_EQ(captured.second.runtime_instance_id, "ri");
    EXPECT_EQ(captured.second.build_id, "b");
    EXPECT_EQ(captured.second.platform, "linux");
    EXPECT_EQ(captured.second.revision, 3u);
    EXPECT_EQ(captured.second.tick, 120u);
    const auto request = server_.requests("/api/runtime-query").front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.query.at("s"), "") << "all three scope items are sent";
    const auto sent = nlohmann::json::parse(request.body);
    EXPECT_EQ(sent["kind"], "capture");
    EXPECT_EQ(sent["runtimeId"], "r");
    // An empty last argument leaves pathPrefix out of the body; the second call passes "/W" and
    // finds it there.
    EXPECT_FALSE(sent.contains("pathPrefix"));
    // A failed answer still fills the capture from its body.
    const auto failed = await<Capture>([&](auto done) {
        native_vorn_capture_runtime_repro(server_.base(), "tok", "p1", "", "main", "r", "/W", done);
    });
    // Failures start at kind 3, so this accepts any failure and leaves the exact kind open.
    EXPECT_GE(failed.first.kind, 3);
    EXPECT_EQ(failed.second.message, "broken");
    EXPECT_EQ(failed.second.tick, 7u);
    EXPECT_EQ(nlohmann::json::parse(server_.requests("/api/runtime-query")[1].body)["pathPrefix"], "/W");
    // The arguments that were "main" and "r" above are both empty here, and the call ends as kind
    // 8.
    EXPECT_EQ(await<Capture>([&](auto done) {
                  native_vorn_capture_runtime_repro(server_.base(), "", "p1", "", "", "", "", done);
              }).first.kind,
              8);

    // The path is scripted in lower case while the first fetch asks with 64 capital A's, so the
    // key's digest must be lowered before it goes into the URL.
    const std::string digest(64, 'a');
    // The explicit length 8 keeps the zero byte in the middle; a string built from the literal
    // alone would stop after "caps". The second answer is a 200 with no bytes.
    server_.script("/api/content/sha256/" + digest, {{200, "application/octet-stream", std::string("caps\0ule", 8)},
                                                     {200, "application/octet-stream", ""}});
    using Bytes = std::vector<std::uint8_t>;
    const auto capsule = await<Bytes>([&](auto done) {
        native_vorn_fetch_runtime_capsule(server_.base(), "", "p1", "sha256:" + std::string(64, 'A'), done);
    });
    EXPECT_EQ(capsule.first.kind, 0);
    EXPECT_EQ(std::string(capsule.second.begin(), capsule.second.end()), std::string("caps\0ule", 8));
    EXPECT_EQ(server_.requests("/api/content/sha256/" + digest).front().query.at("p"), "p1");
    const auto empty = await<Bytes>([&](auto done) {
        native_vorn_fetch_runtime_capsule(server_.base(), "", "p1", "sha256:" + digest, done);
    });
    // A 200 with an empty body is a failure, since a capsule without bytes is of no use to the
    // caller.
    EXPECT_NE(empty.first.kind, 0);
    EXPECT_TRUE(empty.second.empty());
    // A wrong prefix, a digest that is neither hex nor long enough, and an empty key are each
    // refused with kind 8.
    for (const std::string& key : {std::string("md5:aa"), std::string("sha256:zz"), std::string()}) {
        EXPECT_EQ(await<Bytes>([&](auto done) {
                      native_vorn_fetch_runtime_capsule(server_.base(), "", "p1", key, done);
                  }).first.kind,
                  8)
            << key;
    }
}

}  // namespace
}  // namespace tovel::runtime::testing
