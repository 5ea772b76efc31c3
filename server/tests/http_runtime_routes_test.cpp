// Read-only runtime requests over HTTP: they reach the runtime through its
// update stream; a capture's capsule is stored as content under its sha256 key
// and named by a state link that reads back to the same key and tick.

#include "client/client_target.hpp"
#include "client/transport/runtime_update_stream.hpp"
#include "server/tests/served_project_test.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace tovel::server {
namespace {

using nlohmann::json;
using testing::Collector;

constexpr std::string_view kCapsule = "capsule bytes\0with a zero";

// A runtime on the scene's stream that answers captures with fixed bytes.
class CapturingRuntime {
public:
    // The options, handler included, are complete before the thread starts, so the stream never
    // sees them half filled. The handler and the thread both hold `this`, so the object has to
    // stay in place until the destructor has joined. `refuse` and `message` choose the answer, and
    // `instance` tells apart two runtimes that share the id "player".
    CapturingRuntime(const std::string& address, const std::string& scene, bool refuse = false,
                     std::string message = "capsule-1", std::string instance = "player-instance") {
        transport::RuntimeStreamOptions options;
        options.runtime_id = "player";
        options.runtime_instance_id = std::move(instance);
        options.control_handler = [this, refuse, message](const transport::RuntimeControlRequest& request) {
            {
                // The handler can run on another thread while a test calls seen(), hence the lock.
                // Recording comes before the answer is built, so a test that holds its HTTP reply
                // already finds the request in seen().
                const std::lock_guard lock(seen_lock_);
                seen_.push_back(request);
            }
            transport::RuntimeControlResponse response;
            response.accepted = !refuse;
            response.message = refuse ? "capture refused" : message;
            // The raw string stops just after the opening quote of the pathPrefix value, so a
            // prefix of "/W" ends the text as "pathPrefix":"/W"}. The prefix is pasted in
            // unescaped, so a test has to choose one without quotes or backslashes.
            response.json = R"({"revision":3,"tick":120,"buildId":"b-1","platform":"linux","pathPrefix":")" +
                            request.path_prefix + "\"}";
            // Bytes go out for kind 3 whatever `refuse` says. A refused capture therefore still
            // carries a capsule, which is what gives RefusedCaptureStoresNothing something that
            // could wrongly be stored.
            if (request.kind == 3) {
                const auto* begin = reinterpret_cast<const std::byte*>(kCapsule.data());
                response.capsule.assign(begin, begin + kCapsule.size());
            }
            return response;
        };
        // Address, scene and options are copied into the lambda because the thread outlives the
        // constructor call, and with it the references passed in. The snapshot collector and the
        // stop flag are reached through `this`.
        thread_ = std::thread([this, address, scene, options] {
            transport::stream_runtime_updates(
                address, scene, [this](CookedSceneSnapshot snapshot) { snapshots.add(std::move(snapshot)); },
                [](LiveEditPatch) { return true; }, [](AuthoringPreviewPatch) {}, stop_, false,
                [](const transport::StreamFailure&) {}, "", options);
        });
    }
    ~CapturingRuntime() {
        // The flag has to be set before the join, or the join would wait for a stream that was not
        // told to end. Without the join, the destructor of a running std::thread would call
        // std::terminate. This also runs when a failed ASSERT leaves the test early, and in both
        // cases before the fixture's TearDown.
        stop_->store(true);
        thread_.join();
    }
    Collector<CookedSceneSnapshot> snapshots;
    // The control requests that reached this runtime, in order.
    std::vector<transport::RuntimeControlRequest> seen() {
        // The copy is made under the lock, so the caller can look through it freely while further
        // requests arrive.
        const std::lock_guard lock(seen_lock_);
        return seen_;
    }

private:
    std::mutex seen_lock_;
    std::vector<transport::RuntimeControlRequest> seen_;
    // Created by its initialiser, so the flag exists before the constructor body starts the thread
    // that hands it to the stream.
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::thread thread_;
};

// Tests that need a runtime call start(), attach a CapturingRuntime and wait for its first
// snapshot before they post. A request sent sooner could find no runtime in its scope and be
// answered 404 runtime_not_found.
class HttpRuntimeRoutesTest : public testing::InProcessServerTest {
protected:
    httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }
    // Puts the whole scope in the query string, so a body may leave out project, scene and
    // workspace, as most bodies below do.
    std::string query_path() const { return "/api/runtime-query?p=" + project_id_ + "&s=Scenes/Main.usda&w=main"; }
    httplib::Result post(const std::string& path, const std::string& body) {
        return client().Post(path, body, "application/json");
    }
};

TEST_F(HttpRuntimeRoutesTest, CaptureStoresTheCapsuleAndLinksToIt) {
    start();
    CapturingRuntime runtime(address_, scene_);
    ASSERT_TRUE(runtime.snapshots.wait_for(1));  // attached

    // The body repeats the scope of the query string and agrees with it. A body that names another
    // project is refused with 400, as BadRequestsAreRefused checks.
    const auto answer = post(query_path(), R"({"kind":"capture","runtimeId":"player","projectId":")" + project_id_ +
                                               R"(","scene":"Scenes/Main.usda","workspace":"main","pathPrefix":"/W"})");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const json body = json::parse(answer->body);
    EXPECT_EQ(body["accepted"], true);
    EXPECT_EQ(body["message"], "capsule-1");
    EXPECT_EQ(body["runtimeId"], "player");
    EXPECT_EQ(body["runtimeInstanceId"], "player-instance");
    // Revision and tick come from the handler's JSON, 3 and 120, and are expected at the top level
    // of the answer, while the build, platform and prefix are read under "result".
    EXPECT_EQ(body["revision"], 3);
    EXPECT_EQ(body["tick"], 120);
    EXPECT_EQ(body["result"]["buildId"], "b-1");
    EXPECT_EQ(body["result"]["platform"], "linux");
    // The handler builds this value from the request it received, so "/W" comes back only if the
    // prefix travelled from the HTTP body to the runtime.
    EXPECT_EQ(body["result"]["pathPrefix"], "/W");

    const std::string key = body["capsuleKey"];
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means the key has the prefix. The check stops the test because the next step cuts off seven
    // characters, the length of "sha256:", to get the bare hash for the content route.
    ASSERT_EQ(key.rfind("sha256:", 0), 0u);
    const auto stored = client().Get("/api/content/sha256/" + key.substr(7) + "?p=" + project_id_);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 200);
    EXPECT_EQ(stored->body, kCapsule);

    // The client's own parser reads the link, so this fails if server and client stop agreeing on
    // the format.
    const auto link = client::parse_deep_link(body["deepLink"].get<std::string>(), "");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->project_id, project_id_);
    EXPECT_EQ(link->capsule_id, key);
    // Compared as an optional, so a link without a tick fails here as well as one with the wrong
    // tick.
    EXPECT_EQ(link->tick, std::optional<std::uint64_t>(120));
    EXPECT_EQ(link->server_url, "http://" + address_);

    // A query is read-only too; it stores nothing and links nowhere.
    const auto queried = post(query_path(), R"({"kind":"query","runtimeId":"player"})");
    ASSERT_TRUE(queried);
    ASSERT_EQ(queried->status, 200);
    const json query = json::parse(queried->body);
    EXPECT_EQ(query["accepted"], true);
    // The field has to be absent: a null or empty capsuleKey would still count as contained.
    EXPECT_FALSE(query.contains("capsuleKey"));
    EXPECT_FALSE(query.contains("deepLink"));
}

TEST_F(HttpRuntimeRoutesTest, AReconnectedRuntimeIsAskedOnItsNewestStream) {
    start();
    // Until the server notices an old stream ended, a runtime that reconnected
    // is subscribed twice under one id: the newer subscription answers.
    CapturingRuntime old_stream(address_, scene_, false, "old");
    ASSERT_TRUE(old_stream.snapshots.wait_for(1));
    CapturingRuntime new_stream(address_, scene_, false, "new");
    ASSERT_TRUE(new_stream.snapshots.wait_for(1));
    const auto answer = post(query_path(), R"({"kind":"query","runtimeId":"player"})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(json::parse(answer->body)["message"], "new");
}

TEST_F(HttpRuntimeRoutesTest, RefusedCaptureStoresNothing) {
    start();
    CapturingRuntime runtime(address_, scene_, true);
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    const auto answer = post(query_path(), R"({"kind":"capture","runtimeId":"player"})");
    ASSERT_TRUE(answer);
    // A refusal by the runtime is still a completed HTTP exchange: the status is 200 and the
    // refusal is in "accepted". Requests the server itself turns down get 400 or 404 instead.
    ASSERT_EQ(answer->status, 200);
    const json body = json::parse(answer->body);
    EXPECT_EQ(body["accepted"], false);
    EXPECT_EQ(body["message"], "capture refused");
    EXPECT_FALSE(body.contains("capsuleKey"));
    // Even the directory must be missing, so a capsule written under any key would be noticed.
    EXPECT_FALSE(std::filesystem::exists(package_ / "Content" / "sha256"));
}

TEST_F(HttpRuntimeRoutesTest, BadRequestsAreRefused) {
    start();
    // With "player" attached, a refusal of a request for it cannot be explained by nobody
    // listening.
    CapturingRuntime runtime(address_, scene_);
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    struct Case {
        std::string path;
        std::string body;
        int status;
        std::string code;
    };
    const std::string path = query_path();
    // The two routes take different kinds: "pause" is refused on the query route and "query" on
    // the control route. Steps must be a whole JSON number from 1 to 600, so 0, 601, "3" and 2.5
    // all fail, while 600 passes in the control test below. A runtime that is not in the scope, by
    // workspace or by id, gives 404 rather than 400.
    const std::vector<Case> cases = {
        {"/api/runtime-query", R"({"kind":"capture","runtimeId":"player"})", 400, "project_context_required"},
        {path, "not json", 400, "bad_request"},
        {path, "[1]", 400, "bad_request"},
        {path, R"({"kind":"restore","runtimeId":"player"})", 400, "bad_request"},
        {path, R"({"kind":"pause","runtimeId":"player"})", 400, "bad_request"},
        {"/api/runtime-control?p=" + project_id_, R"({"kind":"jump"})", 400, "bad_request"},
        {"/api/runtime-control?p=" + project_id_, R"({"kind":"query"})", 400, "bad_request"},
        {"/api/runtime-control?p=" + project_id_, R"({"kind":"step","steps":0})", 400, "bad_request"},
        {"/api/runtime-control?p=" + project_id_, R"({"kind":"step","steps":601})", 400, "bad_request"},
        {"/api/runtime-control?p=" + project_id_, R"({"kind":"step","steps":"3"})", 400, "bad_request"},
        {"/api/runtime-control?p=" + project_id_, R"({"kind":"step","steps":2.5})", 400, "bad_request"},
        {"/api/runtime-control?p=" + project_id_ + "&w=elsewhere", R"({"kind":"pause"})", 404, "runtime_not_found"},
        {path, R"({"kind":"capture","runtimeId":"player","projectId":"other"})", 400, "bad_request"},
        {path, R"({"kind":"capture","runtimeId":"ghost"})", 404, "runtime_not_found"},
        {"/api/runtime-query?p=" + project_id_ + "&s=../../x.usda", R"({"kind":"capture","runtimeId":"player"})",
         404, "invalid_link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto answer = post(c.path, c.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        // json::parse throws on text that is not JSON, so a refusal also has to have a JSON body.
        EXPECT_EQ(json::parse(answer->body)["code"], c.code);
    }
    // Several rows are captures with a live runtime attached, so one that slipped past its check
    // would have left content here.
    EXPECT_FALSE(std::filesystem::exists(package_ / "Content" / "sha256"));
}

TEST_F(HttpRuntimeRoutesTest, ControlWordsReachTheRuntimeThatConnectedLast) {
    start();
    CapturingRuntime runtime(address_, scene_);
    ASSERT_TRUE(runtime.snapshots.wait_for(1));
    struct Case {
        std::string body;
        int kind;
        std::uint32_t steps;
        std::uint32_t observation;
    };
    // The numbers are what the runtime should receive. A step without a count becomes 1. "record"
    // and "off" arrive as the same kind, 8, and differ only in the observation mode, 2 against 0.
    // The steps column is compared for kind 7 alone, so the 1 in the other rows is a filler.
    const std::vector<Case> cases{
        {R"({"kind":"pause"})", 5, 1, 0},
        {R"({"kind":"step"})", 7, 1, 0},
        {R"({"kind":"step","steps":600})", 7, 600, 0},
        {R"({"kind":"resume"})", 6, 1, 0},
        {R"({"kind":"record"})", 8, 1, 2},
        {R"({"kind":"off"})", 8, 1, 0},
    };
    const std::string path = "/api/runtime-control?p=" + project_id_ + "&s=Scenes/Main.usda&w=main";
    for (std::size_t at = 0; at < cases.size(); ++at) {
        SCOPED_TRACE(cases[at].body);
        const auto answer = post(path, cases[at].body);
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
        const json body = json::parse(answer->body);
        EXPECT_EQ(body["accepted"], true);
        EXPECT_EQ(body["runtimeId"], "player");
        const auto seen = runtime.seen();
        // One more request than before: after the row at index 2, for instance, three have been
        // seen. This catches a word that is dropped as well as one delivered twice, and makes
        // back() the request of this row.
        ASSERT_EQ(seen.size(), at + 1);
        EXPECT_EQ(seen.back().kind, cases[at].kind);
        if (cases[at].kind == 7) {
            EXPECT_EQ(seen.back().step_count, cases[at].steps);
        }
        EXPECT_EQ(seen.back().observation_mode, cases[at].observation);
    }
    // The query route needs no runtime id either.
    const auto queried = post(query_path(), R"({"kind":"query","pathPrefix":"/World","includeDisabled":true})");
    ASSERT_TRUE(queried);
    EXPECT_EQ(queried->status, 200);
    // The query was posted last, so back() is that request and not one of the control words from
    // the loop.
    EXPECT_TRUE(runtime.seen().back().include_disabled);
}

TEST_F(HttpRuntimeRoutesTest, WithoutARuntimeIdOnlyTheNewestRuntimeOfTheScopeIsReached) {
    start();
    CapturingRuntime older(address_, scene_);
    ASSERT_TRUE(older.snapshots.wait_for(1));
    // Same runtime id as the older one but another instance id, so these are two runtimes and not
    // one that reconnected.
    CapturingRuntime newer(address_, scene_, false, "capsule-1", "player-second");
    ASSERT_TRUE(newer.snapshots.wait_for(1));
    const auto answer = post("/api/runtime-control?p=" + project_id_ + "&s=Scenes/Main.usda&w=main",
                             R"({"kind":"pause"})");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    ASSERT_EQ(newer.seen().size(), 1u);
    EXPECT_EQ(newer.seen().front().runtime_instance_id, "player-second");
    // The older runtime must see nothing at all, which rules out sending the word to both and
    // using the first answer.
    EXPECT_TRUE(older.seen().empty());
}

TEST_F(HttpRuntimeRoutesTest, AccessRequests) {
    start();
    struct Case {
        std::string body;
        int status;
        std::string code;
    };
    // An empty id, a number and broken JSON are malformed and give 400, while a well-formed id
    // that matches no project gives 404. The code of the 200 row stays unused, because the loop
    // checks the message there.
    const std::vector<Case> cases = {
        {R"({"projectId":")" + project_id_ + "\"}", 200, ""},
        {R"({"projectId":"nope"})", 404, "project_not_found"},
        {R"({"projectId":""})", 400, "bad_request"},
        {R"({"projectId":7})", 400, "bad_request"},
        {"{", 400, "bad_request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto answer = post("/api/projects/request-access", c.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        const json body = json::parse(answer->body);
        if (c.status == 200) {
            EXPECT_EQ(body["accepted"], true);
            EXPECT_EQ(body["message"], "You already have access to Demo.");
        } else {
            EXPECT_EQ(body["code"], c.code);
        }
    }
}

}  // namespace
}  // namespace tovel::server
