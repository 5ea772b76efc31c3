// The remote stage refresh against a scripted HTTP peer on 127.0.0.1: the
// bearer, the envelope and its revision, the entity-tag cache, the failure
// statuses, sign-out on 401, stale replies and the reply cap.

#include <gtest/gtest.h>

#include <httplib.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "apps/usd_editor/model/tests/qt_test_application.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "apps/usd_editor/model/refresh/gzip_body.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/coded_bodies.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"
#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {
namespace {

constexpr int kWaitCap = 60000;

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string etag;
    bool holdUntilReleased = false;
    std::string epoch = {};  // the Tovel-Stage-Epoch header, none when empty
};

std::string envelope(std::uint64_t revision, const std::string& sceneUri) {
    RemoteStageResponse response;
    response.revision = revision;
    response.stage.sceneUri = sceneUri;
    UsdPrimNode root;
    root.path = "/World";
    root.name = "World";
    root.active = true;
    response.stage.rootPrims.push_back(root);
    return encode_record(response);
}

// Serves /api/stage from a script, one reply per request, and records the
// Authorization header of each request.
class ScriptedPeer {
public:
    ScriptedPeer() {
        server_.Get("/api/stage", [this](const httplib::Request& request, httplib::Response& response) {
            ScriptedReply reply;
            {
                std::unique_lock guard(lock_);
                authorizations_.push_back(request.get_header_value("Authorization"));
                // A request for changes that does not ask for nodes told
                // with their children as held is marked: this editor reads them.
                asked_.push_back(request.has_param("since")
                                     ? request.get_param_value("since") + "@" + request.get_param_value("epoch") +
                                           (request.get_param_value("childrenAsHeld") == "1" ? "" : " (lists)")
                                     : std::string("whole"));
                if (!script_.empty()) {
                    reply = script_.front();
                    script_.pop_front();
                }
                if (reply.holdUntilReleased) released_.wait(guard, [this] { return release_; });
            }
            response.status = reply.status;
            if (!reply.etag.empty()) response.set_header("ETag", reply.etag);
            if (!reply.epoch.empty()) response.set_header("Tovel-Stage-Epoch", reply.epoch);
            response.set_content(reply.body, "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            done_ = true;
        });
        // Requests would queue on the bound socket anyway, but cpp-httplib's
        // stop() does nothing before the accept loop starts: a test that
        // never calls the peer would leave the loop running and the join in
        // the destructor waiting forever.
        while (!server_.is_running() && !done_) std::this_thread::yield();
    }
    ~ScriptedPeer() {
        release();
        server_.stop();
        thread_.join();
    }
    void push(ScriptedReply reply) {
        const std::lock_guard guard(lock_);
        script_.push_back(std::move(reply));
    }
    void release() {
        {
            const std::lock_guard guard(lock_);
            release_ = true;
        }
        released_.notify_all();
    }
    std::vector<std::string> authorizations() {
        const std::lock_guard guard(lock_);
        return authorizations_;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // What each request asked for: "whole", or "<since>@<epoch>".
    std::vector<std::string> asked() {
        const std::lock_guard guard(lock_);
        return asked_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::mutex lock_;
    std::condition_variable released_;
    bool release_ = false;
    std::deque<ScriptedReply> script_;
    std::vector<std::string> authorizations_;
    std::vector<std::string> asked_;
};

class RemoteRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApplication();
        defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
    }
    std::unique_ptr<EditorModel> makeModel(std::uint64_t maxReplyBytes = kMaxProjectServerReplyBytes,
                                           std::string serverURL = "",
                                           std::chrono::milliseconds transferTimeout = kProjectServerTransferTimeout) {
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder_.path().string());
        configuration.projectServerURL = serverURL.empty() ? peer_.url() : serverURL;
        configuration.address = "127.0.0.1:1";
        configuration.editClientPath = "/nonexistent/tovel_edit_client";
        configuration.projectId = "p1";
        configuration.clientId = "c1";
        configuration.scenePath = "Scenes/Main.usda";
        EditorModelServices services = plainServices();
        services.loadSessionToken = [this](const std::string&) { return token_; };
        services.forgetSessionToken = [this](const std::string& server) { forgotten_.push_back(server); };
        services.maxReplyBytes = maxReplyBytes;
        services.transferTimeout = transferTimeout;
        auto model = std::make_unique<EditorModel>(configuration, services);
        model->configureRuntimeForProjectServerIfNeeded();
        return model;
    }
    EditorModelServices plainServices() { return testModelServices(*defaults_, scheduler_, clock_, log_.sink()); }
    static void waitForStatus(EditorModel& model) {
        QSignalSpy status(&model, &EditorModel::statusChanged);
        ASSERT_TRUE(status.wait(kWaitCap));
    }

    ScriptedPeer peer_;
    TemporaryFolder folder_;
    std::unique_ptr<UserDefaults> defaults_;
    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    std::vector<std::string> failureLines() { return log_.linesStartingWith("Vorn editor connection failure "); }

    std::string token_ = "secret-token";
    std::vector<std::string> forgotten_;
    CapturedLog log_;
};

TEST_F(RemoteRefreshTest, EnvelopeAppliedWithRevisionBearerAndEntityTag) {
    peer_.push({200, envelope(5, "remote-a"), "\"tag-1\""});
    auto model = makeModel();
    EXPECT_EQ(model->resolvedRemoteStageURL().rfind(peer_.url() + "/api/stage?p=p1&", 0), 0u);
    model->refresh(false);
    waitForStatus(*model);
    EXPECT_EQ(model->status(), "Loaded composed USD stage");
    EXPECT_EQ(model->stage().sceneUri, "remote-a");
    EXPECT_EQ(model->revision(), 5u);
    EXPECT_EQ(peer_.authorizations(), std::vector<std::string>{"Bearer secret-token"});
    const auto cached = model->cachedRemoteStage(model->remoteStageScopeKey());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->etag, "\"tag-1\"");
    EXPECT_EQ(cached->envelope.revision, 5u);

    // Without an entity tag nothing is cached.
    auto second = makeModel();
    peer_.push({200, envelope(3, "remote-b"), ""});
    second->refresh(false);
    waitForStatus(*second);
    EXPECT_FALSE(second->cachedRemoteStage(second->remoteStageScopeKey()));
    EXPECT_EQ(second->revision(), 3u);
}

// Each failure keeps the stage, shows the classified issue's message, logs
// the failure with its diagnostic and records the start-up error.
TEST_F(RemoteRefreshTest, FailuresAreClassifiedAndKeepTheStage) {
    const std::string pending =
        "Your access request is pending. Choose another project while you wait for the owner to approve it.";
    const struct {
        const char* name;
        ScriptedReply reply;
        std::uint64_t cap;
        std::string server;  // "" is the scripted peer
        const char* code;
        std::string message;
        std::string logLine;
    } cases[] = {
        {"not modified", {304, "", ""}, kMaxProjectServerReplyBytes, "", "request_failed",
         "Nothing was changed. Try again, or return to your projects.",
         "code=request_failed domain=TovelUsdEditor nativeCode=304 diagnostic=Remote stage returned HTTP 304"},
        {"server error", {500, "oops", ""}, kMaxProjectServerReplyBytes, "", "server_error",
         "Your project was not changed. Try again in a moment.",
         "code=server_error domain=VornClientRequestError nativeCode=0 diagnostic=HTTP 500"},
        {"access pending",
         {403, R"({"code":"project_access_denied","message":"no access","project":{"name":" Garden ","requestStatus":"pending"}})", ""},
         kMaxProjectServerReplyBytes, "", "project_access_denied", pending,
         "code=project_access_denied domain=VornClientRequestError nativeCode=0 diagnostic=no access"},
        {"not found", {404, R"({"code":"project_not_found"})", ""}, kMaxProjectServerReplyBytes, "",
         "project_not_found", "It may have been moved or deleted. Choose another project to continue.",
         "code=project_not_found domain=VornClientRequestError nativeCode=0 diagnostic=HTTP 404"},
        {"refused 2xx", {200, R"({"accepted":false,"code":"scene_load_timeout","message":"slow"})", ""},
         kMaxProjectServerReplyBytes, "", "scene_load_timeout",
         "Vorn reached the project, but the scene data did not arrive. Retry now or choose another project.",
         "code=scene_load_timeout domain=VornClientRequestError nativeCode=0 diagnostic=slow"},
        {"over cap", {200, std::string(4096, ' ') + envelope(2, "big"), ""}, 1024, "", "request_failed",
         "Nothing was changed. Try again, or return to your projects.",
         "code=request_failed domain=VornClientRequestError nativeCode=0 diagnostic=Project server reply exceeds 1 KiB"},
        {"refused connection", {}, kMaxProjectServerReplyBytes, "http://127.0.0.1:1", "network_unavailable",
         "Check your connection, then try again. No project data was changed.",
         "code=network_unavailable domain=VornClientRequestError nativeCode=0 diagnostic="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.server.empty()) peer_.push(c.reply);
        log_.clear();
        auto model = makeModel(c.cap, c.server);
        StageInspection kept;
        kept.sceneUri = "kept";
        model->setStage(kept);
        model->refresh(false);
        waitForStatus(*model);
        EXPECT_EQ(model->status(), "Refresh failed: " + c.message);
        EXPECT_EQ(model->stage().sceneUri, "kept");
        ASSERT_TRUE(model->connectionIssue());
        EXPECT_EQ(model->connectionIssue()->code, c.code);
        EXPECT_EQ(model->vornSessionToken(), "secret-token");
        // No stage was shown for this project yet: the start-up sheet gets the issue.
        EXPECT_EQ(model->initialProjectError(), c.message);
        EXPECT_FALSE(model->initialProjectNeedsSignIn());
        const auto lines = failureLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Vorn editor connection failure " + c.logLine, 0), 0u) << lines[0];
    }
    EXPECT_TRUE(forgotten_.empty());
    // An envelope without its revision, not JSON at all, cut short inside
    // its tree or wrong deep in it: a clear status, and the stage
    // shown before stays whole (nothing decoded up to the fault is applied).
    const std::string leaf = R"("children":[])";
    std::string deepFault = envelope(3, "bad");
    deepFault.replace(deepFault.find(leaf), leaf.size(),
                      R"("children":[{"path":"/World/A","name":"A","typeName":"","parent":"/World","active":"yes","badges":[],"children":[]}])");
    const std::string whole = envelope(3, "cut");
    for (const std::string& body : {std::string(R"({"stage":{"sceneUri":"x"}})"), std::string("not json"),
                                     whole.substr(0, whole.find(leaf) + 5), deepFault}) {
        peer_.push({200, body, ""});
        auto model = makeModel();
        StageInspection kept;
        kept.sceneUri = "kept";
        kept.rootPrims.push_back(UsdPrimNode{});
        kept.rootPrims.edit(0).path = "/Kept";
        model->setStage(kept);
        model->refresh(false);
        waitForStatus(*model);
        EXPECT_EQ(model->status().rfind("Refresh failed: ", 0), 0u) << body;
        EXPECT_EQ(model->stage(), kept) << body;
    }
}

// Every form of "sign in again" signs out at once: the stored token goes, the
// start-up sheet asks for sign-in and results in flight are dropped.
TEST_F(RemoteRefreshTest, SignInRequiredSignsOutAndForgetsTheToken) {
    const ScriptedReply replies[] = {
        {401, R"({"error":"unauthorized"})", ""},
        {403, R"({"code":"session_expired"})", ""},
        {200, R"({"accepted":false,"code":"login_required"})", ""},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.body);
        forgotten_.clear();
        peer_.push(reply);
        auto model = makeModel();
        EXPECT_EQ(model->vornSessionToken(), "secret-token");
        QSignalSpy signedOut(model.get(), &EditorModel::signedOut);
        const std::uint64_t generation = model->refreshGeneration();
        const std::uint64_t dataGeneration = model->projectDataGeneration();
        // The stage refresh meets the answer (a start-up of this scope, an id
        // and a relative scene, would ask for the project list first).
        model->refresh(false);
        ASSERT_TRUE(signedOut.wait(kWaitCap));
        EXPECT_EQ(model->vornSessionToken(), "");
        EXPECT_EQ(forgotten_, std::vector<std::string>{peer_.url()});
        EXPECT_EQ(model->refreshGeneration(), generation + 2);  // the refresh, then the sign-out
        EXPECT_EQ(model->projectDataGeneration(), dataGeneration + 1);
        EXPECT_EQ(model->workspaceCatalogError(), "Sign in to load workspaces.");
        EXPECT_TRUE(model->initialProjectNeedsSignIn());
        EXPECT_FALSE(model->initialProjectResponsive());
        EXPECT_EQ(model->initialProjectError(), "");
        ASSERT_TRUE(model->connectionIssue());
        EXPECT_EQ(model->connectionIssue()->code, "login_required");
        EXPECT_EQ(model->connectionIssue()->primaryAction, VornConnectionAction::login);
        EXPECT_EQ(model->status(), "Sign in to continue.");
        EXPECT_FALSE(model->initialStageLoadInFlight());
        EXPECT_TRUE(failureLines().empty());
    }
}

TEST_F(RemoteRefreshTest, ASignOutForAReplacedTokenIsIgnored) {
    auto model = makeModel();
    QSignalSpy signedOut(model.get(), &EditorModel::signedOut);
    const std::uint64_t generation = model->refreshGeneration();
    model->requireVornSignIn(std::string("an-older-token"));
    EXPECT_EQ(signedOut.count(), 0);
    EXPECT_EQ(model->vornSessionToken(), "secret-token");
    EXPECT_EQ(model->refreshGeneration(), generation);
    EXPECT_TRUE(forgotten_.empty());
    // The sign-out also drops a scheduled refresh.
    model->scheduleStageRefresh(0.25);
    model->requireVornSignIn(std::string("secret-token"));
    EXPECT_EQ(signedOut.count(), 1);
    EXPECT_EQ(model->vornSessionToken(), "");
    EXPECT_EQ(model->refreshGeneration(), generation + 1);
    scheduler_.advance(1'000'000'000);
    EXPECT_EQ(model->refreshGeneration(), generation + 1);
}

TEST_F(RemoteRefreshTest, AnOlderGenerationsLateReplyIsNeverApplied) {
    peer_.push({200, envelope(4, "late"), "", true});
    peer_.push({200, envelope(6, "current"), ""});
    auto model = makeModel();
    model->refresh(false);
    // The held request has reached the peer once it is recorded.
    while (peer_.authorizations().empty()) QCoreApplication::processEvents();
    model->refresh(true);
    waitForStatus(*model);
    EXPECT_EQ(model->stage().sceneUri, "current");
    QSignalSpy applied(model.get(), &EditorModel::stageApplied);
    peer_.release();
    // The next reply the model sees is the third refresh's: the late one was dropped.
    peer_.push({200, envelope(7, "third"), ""});
    model->refresh(true);
    ASSERT_TRUE(applied.wait(kWaitCap));
    EXPECT_EQ(model->stage().sceneUri, "third");
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(model->revision(), 7u);
}

// A reply telling the stage as changes: the root paths, the nodes given
// (their children as paths) and the steps over the held prims.
std::string delta(std::uint64_t revision, std::uint64_t since, const std::string& sceneUri,
                  const std::vector<std::pair<UsdPrimNode, std::vector<std::string>>>& nodes,
                  const std::vector<UsdPrimDetail>& put) {
    Json body = Json::parse(envelope(revision, sceneUri));
    Json changes = body["stage"];
    body.erase("stage");
    changes.erase("rootPrims");
    changes.erase("prims");
    changes["rootPaths"] = Json::array({"/World"});
    changes["nodes"] = Json::array();
    for (const auto& [node, children] : nodes) {
        Json given = Json::parse(encode_record(node));
        given["children"] = children;
        changes["nodes"].push_back(given);
    }
    Json records = Json::array();
    for (const UsdPrimDetail& prim : put) records.push_back(Json::parse(encode_record(prim)));
    changes["primSteps"] = Json::array({Json::array({0, 0, records})});
    body["since"] = since;
    body["stageDelta"] = changes;
    return body.dump();
}

UsdPrimNode primNode(const std::string& path) {
    UsdPrimNode node;
    node.path = path;
    node.name = path.substr(path.rfind('/') + 1);
    node.parent = path.substr(0, path.rfind('/'));
    if (node.parent.empty()) node.parent = "/";
    node.active = true;
    return node;
}

UsdPrimDetail primDetail(const std::string& path) {
    UsdPrimDetail prim;
    prim.path = path;
    prim.name = path.substr(path.rfind('/') + 1);
    prim.parent = "/World";
    prim.active = true;
    return prim;
}

TEST_F(RemoteRefreshTest, ARefreshAsksForTheChangesSinceTheStageItHoldsAndShowsThem) {
    peer_.push({200, envelope(5, "remote"), "\"tag-5\"", false, "run-1"});
    auto model = makeModel();
    model->refresh(false);
    waitForStatus(*model);
    ASSERT_EQ(model->revision(), 5u);

    // A cube added: the changes since 5 land as the stage at 6.
    QSignalSpy applied(model.get(), &EditorModel::stageApplied);
    peer_.push({200, delta(6, 5, "remote", {{primNode("/World"), {"/World/Cube"}}, {primNode("/World/Cube"), {}}},
                           {primDetail("/World/Cube")}),
                "", false, "run-1"});
    model->refresh(true);
    ASSERT_TRUE(applied.wait(kWaitCap));
    EXPECT_EQ(model->revision(), 6u);
    ASSERT_EQ(model->stage().rootPrims.size(), 1u);
    ASSERT_EQ(model->stage().rootPrims[0].children.size(), 1u);
    EXPECT_EQ(model->stage().rootPrims[0].children[0].path, "/World/Cube");
    ASSERT_EQ(model->stage().prims.size(), 1u);
    EXPECT_EQ(model->stage().prims[0].path, "/World/Cube");
    // Made from changes, it has no tag of the server's: the cache keeps the
    // tagged stage it had.
    const auto cached = model->cachedRemoteStage(model->remoteStageScopeKey());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->envelope.revision, 5u);

    // Changes that do not fit what is held (a child neither held nor given):
    // the stage is read again whole, once.
    peer_.push({200, delta(7, 6, "remote", {{primNode("/World"), {"/World/Cube", "/World/Gone"}}}, {}), "", false,
                "run-1"});
    peer_.push({200, envelope(7, "whole-7"), "\"tag-7\"", false, "run-2"});
    model->refresh(true);
    ASSERT_TRUE(applied.wait(kWaitCap));
    EXPECT_EQ(model->stage().sceneUri, "whole-7");
    EXPECT_EQ(model->revision(), 7u);

    // A stage from a reply that names no run of a server is not asked about.
    peer_.push({200, envelope(8, "whole-8"), "\"tag-8\"", false, ""});
    model->refresh(true);
    ASSERT_TRUE(applied.wait(kWaitCap));
    peer_.push({200, envelope(9, "whole-9"), "\"tag-9\"", false, "run-2"});
    model->refresh(true);
    ASSERT_TRUE(applied.wait(kWaitCap));
    EXPECT_EQ(model->stage().sceneUri, "whole-9");
    EXPECT_EQ(peer_.asked(), (std::vector<std::string>{"whole", "5@run-1", "6@run-1", "whole", "7@run-2", "whole"}));
}

// Changes this editor cannot read (a node told in a form it does not know,
// as a server newer than the editor may tell one): the stage is read again
// whole, as for changes that do not fit.
TEST_F(RemoteRefreshTest, ChangesThisEditorCannotReadAreReadAgainWhole) {
    peer_.push({200, envelope(5, "remote"), "\"tag-5\"", false, "run-1"});
    auto model = makeModel();
    model->refresh(false);
    waitForStatus(*model);
    ASSERT_EQ(model->revision(), 5u);

    Json unreadable = Json::parse(delta(6, 5, "remote", {{primNode("/World"), {}}}, {}));
    Json& node = unreadable["stageDelta"]["nodes"][0];
    node.erase("children");
    node["childrenKeptSomeNewWay"] = true;
    QSignalSpy applied(model.get(), &EditorModel::stageApplied);
    peer_.push({200, unreadable.dump(), "", false, "run-1"});
    peer_.push({200, envelope(6, "whole-6"), "\"tag-6\"", false, "run-1"});
    model->refresh(true);
    ASSERT_TRUE(applied.wait(kWaitCap)) << model->status();
    EXPECT_EQ(model->stage().sceneUri, "whole-6");
    EXPECT_EQ(model->revision(), 6u);
    EXPECT_EQ(peer_.asked(), (std::vector<std::string>{"whole", "5@run-1", "whole"}));
}

TEST_F(RemoteRefreshTest, ChangesToAStageNotNamedFailTheRefreshWithoutAskingAgain) {
    peer_.push({200, delta(6, 5, "remote", {}, {}), "", false, "run-1"});
    auto model = makeModel();
    model->refresh(false);
    waitForStatus(*model);
    EXPECT_EQ(model->status().rfind("Refresh failed: ", 0), 0u) << model->status();
    EXPECT_EQ(peer_.asked(), std::vector<std::string>{"whole"});
}

TEST_F(RemoteRefreshTest, APrimedEnvelopeNeedsNoRequest) {
    auto model = makeModel();
    RemoteStageResponse primed = decode_record<RemoteStageResponse>(envelope(8, "primed"));
    model->refresh(false, std::nullopt, primed);
    waitForStatus(*model);
    EXPECT_EQ(model->stage().sceneUri, "primed");
    EXPECT_EQ(model->revision(), 8u);
    EXPECT_TRUE(peer_.authorizations().empty());
}

TEST_F(RemoteRefreshTest, APrimedStageOfARunIsAskedAboutByTheNextRefresh) {
    auto model = makeModel();
    RemoteStageResponse primed = decode_record<RemoteStageResponse>(envelope(8, "primed"));
    primed.epoch = "run-1";
    QSignalSpy applied(model.get(), &EditorModel::stageApplied);
    model->refresh(false, std::nullopt, primed);
    ASSERT_TRUE(applied.wait(kWaitCap));
    peer_.push({200, delta(9, 8, "primed", {}, {}), "", false, "run-1"});
    model->refresh(true);
    ASSERT_TRUE(applied.wait(kWaitCap));
    EXPECT_EQ(model->revision(), 9u);
    // A primed stage that names no run is not asked about.
    primed.epoch.clear();
    primed.revision = 10;
    model->refresh(true, std::nullopt, primed);
    ASSERT_TRUE(applied.wait(kWaitCap));
    peer_.push({200, envelope(11, "whole"), "\"t\"", false, "run-1"});
    model->refresh(true);
    ASSERT_TRUE(applied.wait(kWaitCap));
    EXPECT_EQ(model->stage().sceneUri, "whole");
    EXPECT_EQ(peer_.asked(), (std::vector<std::string>{"8@run-1", "whole"}));
}

TEST_F(RemoteRefreshTest, OneRefreshAfterAnUpload) {
    auto model = makeModel();
    std::vector<bool> outcomes;
    peer_.push({200, envelope(9, "uploaded"), "\"tag\""});
    model->refreshRemoteStageOnceForUpload([&](bool received) { outcomes.push_back(received); });
    waitForStatus(*model);
    EXPECT_EQ(model->stage().sceneUri, "uploaded");
    EXPECT_FALSE(model->cachedRemoteStage(model->remoteStageScopeKey()));  // this path caches nothing
    peer_.push({503, "", ""});
    model->refreshRemoteStageOnceForUpload([&](bool received) { outcomes.push_back(received); });
    waitForStatus(*model);
    EXPECT_EQ(model->status(), "Refresh failed: Your project was not changed. Try again in a moment.");
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
}

// A refresh started while the upload's request is out does not take the
// upload's answer away: its result is stale then, but the caller still hears.
TEST_F(RemoteRefreshTest, AnUploadRefreshOvertakenByARefreshStillAnswers) {
    peer_.push({200, envelope(4, "upload"), "", true});
    peer_.push({200, envelope(5, "later"), ""});
    auto model = makeModel();
    std::vector<bool> outcomes;
    model->refreshRemoteStageOnceForUpload([&](bool received) { outcomes.push_back(received); });
    while (peer_.authorizations().empty()) QCoreApplication::processEvents();
    model->refresh(true);
    waitForStatus(*model);
    EXPECT_EQ(model->stage().sceneUri, "later");
    peer_.release();
    QEventLoop loop;
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    cap.start(kWaitCap);
    while (outcomes.empty() && cap.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(model->stage().sceneUri, "later");
    EXPECT_EQ(model->revision(), 5u);
}

TEST_F(RemoteRefreshTest, ApiURLsCarryTheScopeTheCallerDidNotGive) {
    defaults_->setText("tovel.editor.userId", "alice");
    auto model = makeModel();
    const std::string base = peer_.url();
    const struct {
        EditorModel::QueryItems items;
        std::string expected;
    } cases[] = {
        {{}, base + "/api/stage?p=p1&s=Scenes/Main.usda&w=main&clientId=c1&profileId=alice"},
        {{{"w", "feature"}, {"flag", std::nullopt}},
         base + "/api/stage?w=feature&flag&p=p1&s=Scenes/Main.usda&clientId=c1&profileId=alice"},
        {{{"scene", "a&b=c d+e"}, {"projectRoot", "/r"}, {"clientId", "mine"}, {"profileId", "bob"}},
         base + "/api/stage?scene=a%26b%3Dc%20d%2Be&projectRoot=/r&clientId=mine&profileId=bob&w=main"},
    };
    for (const auto& c : cases) EXPECT_EQ(model->projectServerAPIURL("/api/stage", c.items), c.expected);

    // Without a project id: the project root, the scene and "workspace".
    auto second = std::make_unique<EditorModel>(
        [&] {
            EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder_.path().string());
            configuration.projectServerURL = base + "/base/?old=1";
            configuration.clientId = "c1";
            configuration.projectPath = "/work/Garden";
            configuration.scenePath = "/work/Garden/Scenes/Main.usda";
            configuration.editClientPath = "/nonexistent/tovel_edit_client";
            return configuration;
        }(),
        plainServices());
    EXPECT_EQ(second->projectServerAPIURL("/api/projects"),
              base + "/api/projects?projectRoot=/work/Garden&scene=/work/Garden/Scenes/Main.usda&workspace=main"
                     "&clientId=c1&profileId=alice");
    // A server URL that does not parse gives none, and the remote stage URL
    // falls back to the configured one.
    auto broken = std::make_unique<EditorModel>(
        [&] {
            EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder_.path().string());
            configuration.projectServerURL = "http://exa mple:x";
            configuration.remoteStageURL = "https://stage.example/api/stage";
            configuration.editClientPath = "/nonexistent/tovel_edit_client";
            return configuration;
        }(),
        plainServices());
    EXPECT_FALSE(broken->projectServerAPIURL("/api/stage"));
    EXPECT_EQ(broken->resolvedRemoteStageURL(), "https://stage.example/api/stage");
}

// One GET, waited for: what the getter reported, or none within the cap.
// One GET read against its own bound on the body.
std::optional<HttpGetResult> getBounded(HttpGetter& getter, const std::string& url, std::uint64_t bound) {
    std::optional<HttpGetResult> heard;
    QEventLoop loop;
    getter.get(
        url, std::nullopt,
        [&](HttpGetResult result) {
            heard = std::move(result);
            loop.quit();
        },
        {}, std::nullopt, bound);
    if (!heard) loop.exec();
    return heard;
}

std::optional<HttpGetResult> getOnce(HttpGetter& getter, const std::string& url) {
    std::optional<HttpGetResult> heard;
    QEventLoop loop;
    getter.get(url, std::nullopt, [&](HttpGetResult result) {
        heard = std::move(result);
        loop.quit();
    });
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    cap.start(kWaitCap);
    if (!heard) loop.exec();
    return heard;
}

// A peer that accepts and never answers: the transfer time-out ends the
// request as a transport failure the caller hears about, while a request its
// owner aborts ends silently.
TEST(HttpGetter, ATimedOutRequestFailsAndAnAbortedOneIsSilent) {
    qtTestApplication();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) held.push_back(socket);
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/api/stage";

    HttpGetter getter(kMaxProjectServerReplyBytes, std::chrono::milliseconds(200));
    const std::optional<HttpGetResult> timedOut = getOnce(getter, url);
    ASSERT_TRUE(timedOut) << "the timed-out request never reported";
    EXPECT_EQ(timedOut->status, 0);
    EXPECT_EQ(timedOut->failure, "The request timed out.");

    bool abortedReported = false;
    const QPointer<QNetworkReply> reply =
        getter.get(url, std::nullopt, [&](HttpGetResult) { abortedReported = true; });
    HttpGetter::abort(reply);
    QCoreApplication::processEvents();
    EXPECT_FALSE(abortedReported);
}

// A gzip body is unpacked on a worker after the reply has finished; an abort
// while it unpacks silences the request as an abort before would, and a
// refusal whose coded body does not unpack, or came in a coding not asked
// for, keeps its status.
TEST(HttpGetter, AnAbortWhileItsBodyUnpacksIsSilentAndARefusalKeepsItsStatus) {
    qtTestApplication();
    const std::string stage(8 << 20, '{');
    const std::string coded = *testing::codedBody("gzip", stage);
    httplib::Server server;
    server.Get("/api/stage", [&](const httplib::Request& request, httplib::Response& response) {
        if (request.has_param("refused")) {
            response.status = 502;
            response.set_header("Content-Encoding", request.get_param_value("refused"));
            response.set_content("not coded", "application/octet-stream");
            return;
        }
        response.set_header("Content-Encoding", "gzip");
        response.set_content(coded, "application/octet-stream");
    });
    server.set_keep_alive_max_count(1);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/stage";
    HttpGetter getter(kMaxProjectServerReplyBytes, kProjectServerTransferTimeout);

    bool reported = false;
    const QPointer<QNetworkReply> reply = getter.getToFile(url, std::nullopt, [&](HttpGetResult) { reported = true; });
    ASSERT_TRUE(reply);
    // Connected after the getter's own: by now its body is unpacking.
    QObject::connect(reply, &QNetworkReply::finished, [&reply] { HttpGetter::abort(reply); });
    // The reply goes once the unpacked body would have been handed over.
    QEventLoop gone;
    QObject::connect(reply, &QObject::destroyed, &gone, &QEventLoop::quit);
    gone.exec();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);

    // In the coding asked for, or in one that was not.
    for (const char* coding : {"gzip", "br"}) {
        SCOPED_TRACE(coding);
        std::optional<HttpGetResult> refused;
        QEventLoop answered;
        getter.getToFile(url + "?refused=" + coding, std::nullopt, [&](HttpGetResult result) {
            refused = std::move(result);
            answered.quit();
        });
        if (!refused) answered.exec();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 502);
        EXPECT_EQ(refused->failure, "");
        EXPECT_FALSE(refused->bodyFile);
    }
    server.stop();
    serving.join();
}

// A peer that writes one scripted answer to each request and then closes
// the connection or holds it open. A reply broken after its status line is a
// failure with no body (a cut stage or preview must never be read as whole),
// while a whole reply keeps its status, error statuses included.
TEST(HttpGetter, AReplyCutAfterItsStatusLineIsAFailureWithoutItsBody) {
    qtTestApplication();
    const struct {
        const char* name;
        QByteArray answer;
        bool closeAfter;
        int status;
        const char* body;
        const char* failurePrefix;  // "" for a whole reply
        // Only the peer that stalls is waited out by a short time-out: a
        // whole reply must never depend on arriving within one.
        bool stalls = false;
    } cases[] = {
        {"whole body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 200, "hello", ""},
        {"whole error reply", "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing", false, 404, "missing",
         ""},
        // Qt files these statuses under its protocol and proxy errors.
        {"whole refusal", "HTTP/1.1 400 Bad Request\r\nContent-Length: 7\r\n\r\nrefused", false, 400, "refused", ""},
        {"whole proxy refusal", "HTTP/1.1 407 Proxy\r\nContent-Length: 2\r\n\r\nno", false, 407, "no", ""},
        // A body without a length or chunks ends where the peer closes:
        // that close is its end, not a break.
        {"body ended by the peer's close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello", true, 200, "hello",
         ""},
        {"refusal ended by the peer's close", "HTTP/1.1 409 Conflict\r\nConnection: close\r\n\r\nstale", true, 409,
         "stale", ""},
        {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"prims\":", true, 0, "",
         "The reply was cut off before its end: "},
        // Not in the table: a chunked body whose peer closes before the last
        // chunk. Qt reports that close as a broken transfer or, now and then,
        // as the reply's end, depending on which it reads first.
        {"error reply cut short", "HTTP/1.1 500 Oops\r\nContent-Length: 50\r\n\r\npartial", true, 0, "",
         "The reply was cut off before its end: "},
        {"body stalled past the time-out", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", false, 0, "",
         "The reply was cut off before its end: The request timed out.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer peer;
        ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&peer, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* socket = peer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &c] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool()) return;
                    socket->setProperty("answered", true);
                    socket->write(c.answer);
                    socket->flush();
                    if (c.closeAfter) socket->disconnectFromHost();
                });
            }
        });
        HttpGetter getter(kMaxProjectServerReplyBytes,
                          c.stalls ? std::chrono::milliseconds(300) : kProjectServerTransferTimeout);
        const std::optional<HttpGetResult> heard =
            getOnce(getter, "http://127.0.0.1:" + std::to_string(peer.serverPort()) + "/api/stage");
        ASSERT_TRUE(heard) << "the request never reported";
        EXPECT_EQ(heard->status, c.status);
        EXPECT_EQ(heard->body, c.body);
        const std::string prefix = c.failurePrefix;
        if (prefix.empty()) {
            EXPECT_EQ(heard->failure, "");
        } else {
            EXPECT_EQ(heard->failure.substr(0, prefix.size()), prefix) << heard->failure;
        }
    }
}

// A peer that answers the head of a large reply and then drips its body, a
// byte every 10 ms, for as long as the connection lasts (at most a minute):
// Qt's own time-out sees a live transfer, but one that makes no progress.
class DrippingPeer {
public:
    explicit DrippingPeer(QByteArray head) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this, head] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool()) return;
                    socket->setProperty("answered", true);
                    socket->write(head);
                    auto* drip = new QTimer(socket);
                    auto left = std::make_shared<int>(6000);
                    QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, left] {
                        if (--*left < 0 || socket->state() != QAbstractSocket::ConnectedState) {
                            drip->stop();
                            return;
                        }
                        socket->write(" ");
                    });
                    drip->start(10);
                });
            }
        });
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }

private:
    QTcpServer server_;
};

// A stage reply that drips fails with the request's deadline as a broken
// connection, in the getter and in the model, instead of "Loading stage" for
// as long as the peer keeps dripping.
TEST(HttpGetter, AReplyThatMakesNoProgressFailsAtItsDeadline) {
    qtTestApplication();
    DrippingPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n{");
    HttpGetter getter(kMaxProjectServerReplyBytes, std::chrono::milliseconds(300));
    const std::optional<HttpGetResult> heard = getOnce(getter, peer.url("/api/stage"));
    ASSERT_TRUE(heard) << "the dripping reply never ended";
    EXPECT_EQ(heard->status, 0);
    EXPECT_EQ(heard->body, "");
    EXPECT_EQ(heard->failure, "The reply was cut off before its end: The request timed out.");
}

TEST_F(RemoteRefreshTest, AStageThatDripsEndsInAConnectionFailure) {
    DrippingPeer dripping("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n{");
    auto model = makeModel(kMaxProjectServerReplyBytes, dripping.url(""), std::chrono::milliseconds(300));
    model->refresh(false);
    waitForStatus(*model);
    EXPECT_EQ(model->status().rfind("Refresh failed: ", 0), 0u) << model->status();
    ASSERT_TRUE(model->connectionIssue());
    EXPECT_EQ(model->connectionIssue()->code, "network_unavailable");
}

// Each request is read against its own bound: a reply past it is dropped
// as it arrives (the whole of it is never held), whatever the getter's own.
TEST(HttpGetter, AReplyPastItsRequestsBoundIsDropped) {
    qtTestApplication();
    httplib::Server server;
    server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(std::size_t{3} << 20, 'x'), "application/json");
    });
    server.set_keep_alive_max_count(1);  // each reply ends its connection, so stop() is quick
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    HttpGetter getter(kMaxProjectServerReplyBytes, kProjectServerTransferTimeout);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big";
    const std::optional<HttpGetResult> bounded = getBounded(getter, url, std::uint64_t{1} << 20);
    ASSERT_TRUE(bounded);
    EXPECT_TRUE(bounded->overCap);
    EXPECT_EQ(bounded->body, "");
    const std::optional<HttpGetResult> whole = getOnce(getter, url);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->overCap);
    EXPECT_EQ(whole->body.size(), std::size_t{3} << 20);
    // A stage's body goes to a file as it comes and is never held as text;
    // the file goes with the result.
    std::optional<HttpGetResult> filed;
    QEventLoop fileLoop;
    getter.getToFile(url, std::nullopt, [&](HttpGetResult result) {
        filed = std::move(result);
        fileLoop.quit();
    });
    if (!filed) fileLoop.exec();
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->failure, "");
    EXPECT_EQ(filed->body, "");
    ASSERT_TRUE(filed->bodyFile);
    const std::string kept = filed->bodyFile->path();
    EXPECT_EQ(std::filesystem::file_size(kept), std::size_t{3} << 20);
    filed.reset();
    EXPECT_FALSE(std::filesystem::exists(kept));
    server.stop();
    serving.join();
}

// A small reply can arrive whole with "finished" and no chunk before it: a
// body one byte past its bound is dropped all the same, one at the bound is
// kept.
TEST(HttpGetter, TheBoundHoldsToTheByteWhenTheBodyComesAtOnce) {
    qtTestApplication();
    httplib::Server server;
    server.Get("/sized", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::string(std::stoul(request.get_param_value("bytes")), 'x'), "text/plain");
    });
    server.set_keep_alive_max_count(1);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    HttpGetter getter(kMaxProjectServerReplyBytes, kProjectServerTransferTimeout);
    constexpr std::uint64_t kBound = 64;
    for (const std::uint64_t bytes : {kBound, kBound + 1}) {
        SCOPED_TRACE(bytes);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/sized?bytes=" + std::to_string(bytes);
        const std::optional<HttpGetResult> heard = getBounded(getter, url, kBound);
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->overCap, bytes > kBound);
        EXPECT_EQ(heard->body.size(), bytes > kBound ? 0u : bytes);
    }
    server.stop();
    serving.join();
}

// A stage of real size is a large body of repetitive JSON, which any coding
// shrinks far past the ratio Qt's guard against compression bombs allows
// beyond 10 MiB. In every coding the getter asks for, such a reply reaches
// the caller whole (the getter's bound on the decoded body is the guard that
// stands); a body that does not decode is a failure, never a short body.
TEST(HttpGetter, EveryCodingItAsksForDecodesWhateverTheSize) {
    qtTestApplication();
    std::string stage = R"({"revision":1,"stage":{"rootPrims":[)";
    const std::string prim = R"({"path":"/World/Grass","name":"Grass","active":true,"children":[]},)";
    while (stage.size() < (std::size_t{12} << 20)) stage += prim;
    stage += R"({"path":"/World/Last","name":"Last","active":true,"children":[]}]}})";
    std::mutex lock;
    std::string asked;
    httplib::Server server;
    server.Get("/api/stage", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string coding = request.get_param_value("coding");
        {
            const std::lock_guard guard(lock);
            asked = request.get_header_value("Accept-Encoding");
        }
        std::optional<std::string> body = stage;
        if (coding == "broken") {
            // A gzip header, then a block of a type that does not exist.
            body = testing::codedBody("gzip", stage)->substr(0, 10) + std::string(1024, '\xff');
            response.set_header("Content-Encoding", "gzip");
        } else if (!coding.empty()) {
            body = testing::codedBody(coding, stage);
            response.set_header("Content-Encoding", coding);
        }
        if (!body) {
            response.status = 500;
            return;
        }
        // A type cpp-httplib never codes: it would code the coded body again.
        response.set_content(*body, "application/octet-stream");
    });
    server.set_keep_alive_max_count(1);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    HttpGetter getter(kMaxProjectServerReplyBytes, kProjectServerTransferTimeout);
    const auto fetch = [&](const std::string& coding) {
        std::optional<HttpGetResult> heard;
        QEventLoop loop;
        getter.getToFile("http://127.0.0.1:" + std::to_string(port) + "/api/stage?coding=" + coding, std::nullopt,
                         [&](HttpGetResult result) {
                             heard = std::move(result);
                             loop.quit();
                         });
        if (!heard) loop.exec();
        return heard;
    };
    const auto plain = fetch("");
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->bodyFile) << plain->failure;
    std::vector<std::string> codings;
    {
        const std::lock_guard guard(lock);
        codings = testing::listedCodings(asked);
    }
    EXPECT_NE(std::find(codings.begin(), codings.end(), "gzip"), codings.end()) << asked;
    for (const std::string& coding : codings) {
        SCOPED_TRACE(coding);
        ASSERT_TRUE(testing::codedBody(coding, "x")) << "the getter asks for a coding this test cannot write";
        const auto heard = fetch(coding);
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->failure, "");
        EXPECT_EQ(heard->status, 200);
        ASSERT_TRUE(heard->bodyFile);
        EXPECT_TRUE(heard->bodyFile->text() == stage) << "the decoded body differs from the stage";
    }
    const auto broken = fetch("broken");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 0);
    EXPECT_NE(broken->failure, "");
    EXPECT_FALSE(broken->bodyFile);
    // A coding it did not ask for is not taken for the body.
    const auto unasked = fetch("br");
    ASSERT_TRUE(unasked);
    EXPECT_EQ(unasked->status, 0);
    EXPECT_NE(unasked->failure.find("\"br\", which was not asked for"), std::string::npos) << unasked->failure;
    EXPECT_FALSE(unasked->bodyFile);
    server.stop();
    serving.join();
}

// The getter unpacks a gzip body on a worker: every member of it, within
// the bound, and a body that breaks off, carries bytes after its end or is
// no gzip at all is a failure, never a short body.
TEST(GunzipFile, ABodyUnpacksWholeOrFails) {
    const std::string text(300000, 'a');
    const std::string coded = *testing::codedBody("gzip", text);
    const std::string other = *testing::codedBody("gzip", "tail");
    const struct {
        const char* what;
        std::string body;
        std::uint64_t cap;
        std::optional<std::string> unpacked;  // none: a failure
        bool overCap;
    } cases[] = {
        {"one member", coded, 1 << 20, text, false},
        {"two members", coded + other, 1 << 20, text + "tail", false},
        {"an empty body", *testing::codedBody("gzip", ""), 16, std::string(), false},
        {"exactly the bound", coded, text.size(), text, false},
        {"past the bound", coded, text.size() - 1, std::nullopt, true},
        {"broken off", coded.substr(0, coded.size() / 2), 1 << 20, std::nullopt, false},
        {"its trailer cut", coded.substr(0, coded.size() - 4), 1 << 20, std::nullopt, false},
        {"bytes after its end", coded + "garbage", 1 << 20, std::nullopt, false},
        {"no gzip", text, 1 << 20, std::nullopt, false},
        {"nothing", "", 1 << 20, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyBodyFile in;
        in.append(c.body.data(), c.body.size());
        ASSERT_TRUE(in.finish());
        ReplyBodyFile out;
        const GunzippedBody result = gunzipFile(in.path(), out, c.cap);
        EXPECT_EQ(result.overCap, c.overCap);
        if (c.unpacked) {
            EXPECT_EQ(result.failure, "");
            EXPECT_EQ(result.bytes, c.unpacked->size());
            EXPECT_TRUE(out.text() == *c.unpacked);
        } else {
            EXPECT_NE(result.failure, "");
        }
    }
}

TEST(BearerScope, OnlyTheServersOwnOriginOverTlsOrLoopback) {
    const struct {
        const char* server;
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://vorn.example", "https://vorn.example/api/stage", true},
        {"https://vorn.example", "https://VORN.example/api/stage", true},
        {"https://vorn.example", "https://other.example/api/stage", false},
        {"http://vorn.example", "http://vorn.example/api/stage", false},
        {"http://127.0.0.1:50051", "http://127.0.0.1:50051/api/stage", true},
        {"http://localhost:50051", "http://localhost:50051/api/stage", true},
        {"http://127.0.0.1:50051", "http://127.0.0.1:50052/api/stage", false},
    };
    for (const auto& c : cases) EXPECT_EQ(bearerAllowed(c.server, c.url), c.allowed) << c.url;
}

TEST(EditHelperToken, OnlyWhenTheAuthoringAddressNamesTheServer) {
    const struct {
        const char* address;
        const char* server;
        bool matches;
    } cases[] = {
        {"grpcs://vorn.example:443", "https://vorn.example", true},
        {"grpcs://vorn.example", "https://vorn.example", true},
        {"grpc://127.0.0.1:50051", "http://127.0.0.1:50051", true},
        {"127.0.0.1:50051", "http://127.0.0.1:50051", true},
        {"grpc://127.0.0.1:50052", "http://127.0.0.1:50051", false},
        {"grpcs://evil.example:443", "https://vorn.example", false},
        {"grpc://127.0.0.1:50051", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(authoringAddressMatchesServer(c.address, c.server), c.matches) << c.address;
}

}  // namespace
}  // namespace tovel::editor
