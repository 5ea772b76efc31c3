// Opening hosted projects against a scripted project server on 127.0.0.1
// that answers when the test says so: a newer switch makes a delayed older
// reply stale, a refused or unbuildable open puts the previous project back
// and fails its switch generation, two links answered in reverse order leave
// the newer one applied, and a link is resolved on the server it names with
// that server's own token. Also the open's body and the stage an accepted reply
// primes, as tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include <QSignalSpy>
#include <QTest>

#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/model/session/hosted_project_open.hpp"
#include "apps/usd_editor/model/tests/fake_project_server.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/null_viewport_host.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "client/client_target.hpp"

namespace tovel::editor {
namespace {

constexpr int kWaitCap = 20000;  // a cap on waiting for a reply, never a margin
// The fixture times project switches: their lines tell the time into them.
constexpr const char* kTimedLine = "Vorn project timing t=";

RemoteStageResponse envelope(std::uint64_t revision) {
    RemoteStageResponse stage;
    stage.revision = revision;
    stage.stage.sceneUri = "Scenes/Main.usda";
    return stage;
}

TEST(HostedProjectOpenRules, TheReplyPrimesOnlyAStageItVouchesFor) {
    const CachedRemoteStage held{envelope(3), "\"held\"", 1};
    struct Case {
        const char* name;
        std::optional<RemoteStageResponse> replyEnvelope;
        std::optional<bool> notModified;
        std::optional<std::string> tag;
        std::optional<CachedRemoteStage> cached;
        std::optional<std::uint64_t> primedRevision;
    };
    const Case cases[] = {
        {"its own envelope", envelope(8), std::nullopt, "\"new\"", held, 8},
        {"its own envelope without a tag", envelope(8), std::nullopt, std::nullopt, std::nullopt, 8},
        {"the held stage confirmed", std::nullopt, true, "\"held\"", held, 3},
        {"another tag confirmed", std::nullopt, true, "\"other\"", held, std::nullopt},
        {"confirmed with nothing held", std::nullopt, true, "\"held\"", std::nullopt, std::nullopt},
        {"confirmed without a tag", std::nullopt, true, std::nullopt, held, std::nullopt},
        {"confirmed with an empty tag", std::nullopt, true, "", held, std::nullopt},
        {"not confirmed", std::nullopt, false, "\"held\"", held, std::nullopt},
        {"nothing said", std::nullopt, std::nullopt, "\"held\"", held, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        HostedProjectOperationResponse reply;
        reply.accepted = true;
        reply.stageEnvelope = row.replyEnvelope;
        reply.stageNotModified = row.notModified;
        reply.stageETag = row.tag;
        const auto primed = primedStageForOpen(reply, row.cached);
        ASSERT_EQ(primed.has_value(), row.primedRevision.has_value());
        if (primed) {
            EXPECT_EQ(primed->revision, *row.primedRevision);
        }
    }
    // A held stage confirmed is the report of the run that confirmed it,
    // whichever run it came from: changes since it are asked of that run.
    CachedRemoteStage fromEarlierRun = held;
    fromEarlierRun.envelope.epoch = "run-1";
    HostedProjectOperationResponse confirmation;
    confirmation.accepted = true;
    confirmation.stageNotModified = true;
    confirmation.stageETag = "\"held\"";
    confirmation.stageEpoch = "run-2";
    const auto confirmed = primedStageForOpen(confirmation, fromEarlierRun);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->epoch, "run-2");
    // A reply's own envelope is of the run that sent it.
    const auto decoded = decode_record<HostedProjectOperationResponse>(
        R"({"accepted":true,"revision":4,"message":"","stageEpoch":"run-3","stageEnvelope":{"revision":4,)"
        R"("stage":{"sceneUri":"s","rootPrims":[],"prims":[],"catalog":[],"assets":[]}}})");
    ASSERT_TRUE(decoded.stageEnvelope);
    EXPECT_EQ(decoded.stageEnvelope->epoch, "run-3");
    EXPECT_EQ(hostedProjectOpenBody("/p/A.tovelproject", "Layers/Mine.usda", "\"t\"", 18446744073709551615ull),
              R"({"path":"/p/A.tovelproject","activeLayer":"Layers/Mine.usda","includeStage":false,)"
              R"("stageETag":"\"t\"","revision":18446744073709551615})");
}

HostedProject project(const std::string& id) {
    HostedProject entry;
    entry.stableId = id;
    entry.name = "Project " + id;
    entry.path = "/projects/" + id + ".tovelproject";
    entry.scenePath = "Scenes/Main.usda";
    return entry;
}

std::string accepted(std::uint64_t revision) {
    return R"({"accepted":true,"revision":)" + std::to_string(revision) + R"(,"message":"","workspace":"main"})";
}

std::string listOf(const std::vector<std::string>& ids) {
    std::string out = R"({"root":"/projects","current":"","projects":[)";
    for (std::size_t at = 0; at < ids.size(); ++at) {
        if (at > 0) out += ',';
        out += R"({"id":")" + ids[at] + R"(","name":"Project )" + ids[at] + R"(","path":"/projects/)" + ids[at] +
               R"(.tovelproject","scene":"Scenes/Main.usda","current":false})";
    }
    return out + "]}";
}

class HostedProjectOpen : public ModelFixture {
protected:
    FakeProjectServer& server() { return *serverOwner_; }
    std::unique_ptr<EditorModel> hostedModel(const std::string& serverURL) {
        EditorConfiguration hosted = configuration();
        hosted.projectServerURL = serverURL;
        return makeModel(hosted);
    }
    // Hosted on `serverURL` with no project folder, so the server's list has
    // to say where the project is; `scene` as the command line gave it.
    EditorConfiguration withoutFolder(const std::string& serverURL, const std::string& scene) const {
        EditorConfiguration hosted = configuration();
        hosted.projectServerURL = serverURL;
        hosted.projectPath = "";
        hosted.scenePath = scene;
        return hosted;
    }
    // A start-up on `server` (which holds its answers) with nothing
    // configured but the server, and a link to its project "b" handed over
    // first, as a command line does: both the link's and the start-up's
    // requests are on their way when it returns.
    std::unique_ptr<EditorModel> startUpWithALink(FakeProjectServer& server) {
        server.holdGets = true;
        EditorConfiguration hosted = withoutFolder(server.url(), "");
        hosted.projectId = "";
        auto model = makeModel(hosted);
        model->hostedSession().handleIncomingURL(client::project_deep_link(server.url(), "b", "", "main"));
        model->startInitialRefresh();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return server.waitingFor("GET /api/deep-link") && server.waitingFor("GET /api/projects"); },
            kWaitCap));
        return model;
    }
    bool logged(const std::string& prefix, const std::string& part = "") {
        return QTest::qWaitFor(
            [&] {
                for (const std::string& line : log_.linesStartingWith(prefix)) {
                    if (line.find(part) != std::string::npos) return true;
                }
                return false;
            },
            kWaitCap);
    }
    std::size_t linesWith(const std::string& text) {
        const std::vector<std::string> lines = log_.linesStartingWith("");
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    static std::string visibleProject(EditorModel& model) {
        const auto scope = model.sharedScopeSwitch()->visibleScope();
        return scope ? scope->project : std::string();
    }
    // Made after the fixture's application: a listening socket needs it.
    void SetUp() override {
        ModelFixture::SetUp();
        serverOwner_ = std::make_unique<FakeProjectServer>();
    }
    std::unique_ptr<FakeProjectServer> serverOwner_;
};

// One connection at a time: a project chosen while another is opening is
// refused and says so; the running one is neither ended nor overtaken.
TEST_F(HostedProjectOpen, ASecondSwitchWhileOneIsOpeningIsRefusedAndTheFirstCompletes) {
    auto model = hostedModel(server().url());
    model->hostedSession().openHostedProject(project("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().bodies.size() == 1; }, kWaitCap)) << model->status();
    EXPECT_EQ(server().bodies[0]["path"], "/projects/a.tovelproject");
    EXPECT_EQ(server().bodies[0]["includeStage"], false);

    model->hostedSession().openHostedProject(project("b"));
    EXPECT_EQ(model->status(), "Already opening a project");
    EXPECT_EQ(model->projectId(), "a");
    EXPECT_EQ(model->configuration().projectPath, "/projects/a.tovelproject");
    EXPECT_TRUE(model->transitions().projectConnectionInFlight());
    EXPECT_EQ(model->transitions().projectTransitionMessage(), "Opening Project a");

    server().answer(accepted(5));
    ASSERT_TRUE(logged(kTimedLine, "post /api/projects/open response accepted=true revision=5"));
    EXPECT_EQ(linesWith("post /api/projects/open response"), 1u);
    EXPECT_EQ(server().bodies.size(), 1u);
    EXPECT_EQ(model->projectId(), "a");
    EXPECT_EQ(model->revision(), 5u);
    EXPECT_EQ(visibleProject(*model), "a");
    EXPECT_FALSE(model->transitions().projectConnectionInFlight());
    EXPECT_EQ(model->status(), "Loading Project a");

    // Once it is over, the next choice opens.
    model->hostedSession().openHostedProject(project("b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().bodies.size() == 2; }, kWaitCap)) << model->status();
    EXPECT_EQ(server().bodies[1]["path"], "/projects/b.tovelproject");
}

TEST_F(HostedProjectOpen, ARefusedOrFailedOpenPutsThePreviousProjectBack) {
    struct Case {
        const char* name;
        std::string reply;
        const char* status;
    };
    const Case cases[] = {
        {"refused", R"({"accepted":false,"revision":0,"message":"no such package"})",
         "Open project rejected: no such package"},
        {"unreadable", R"({"accepted":true})", "Open project failed: "},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        log_.clear();
        FakeProjectServer server;
        auto model = hostedModel(server.url());
        model->hostedSession().openHostedProject(project("a"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodies.size() == 1; }, kWaitCap));
        server.answer(accepted(4));
        ASSERT_TRUE(logged(kTimedLine, "post /api/projects/open response accepted=true revision=4"));
        ASSERT_EQ(model->projectId(), "a");

        model->hostedSession().openHostedProject(project("b"));
        EXPECT_EQ(model->projectId(), "b");  // shown at once, until the server decides
        EXPECT_TRUE(model->hostedSession().projectOpenInFlight());
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodies.size() == 2; }, kWaitCap));
        server.answer(row.reply);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->projectId() == "a"; }, kWaitCap)) << model->status();
        EXPECT_EQ(model->status().rfind(row.status, 0), 0u) << model->status();
        EXPECT_EQ(model->configuration().projectPath, "/projects/a.tovelproject");
        EXPECT_EQ(model->currentWorkspace(), "main");
        EXPECT_EQ(model->revision(), 4u);
        EXPECT_FALSE(model->hostedSession().projectOpenInFlight());
        // The failed generation is over: the coordinator shows the project it had.
        EXPECT_EQ(visibleProject(*model), "a");
    }
}

// The window shows the switch from its start until the server decides; a
// refused open also drops what was edited for the destination meanwhile, so
// nothing of it reaches the project shown again.
TEST_F(HostedProjectOpen, ASwitchShowsItsMessageUntilTheServerDecidesAndARefusalDropsTheEditsMadeMeanwhile) {
    auto model = hostedModel(server().url());
    const ProjectTransitionStore& transitions = model->transitions();
    model->hostedSession().openHostedProject(project("a"));
    EXPECT_TRUE(transitions.projectConnectionInFlight());
    EXPECT_EQ(transitions.projectTransitionMessage(), "Opening Project a");
    EXPECT_TRUE(transitions.stageRefreshInFlight());
    EXPECT_TRUE(transitions.preserveViewportDuringTransition());
    EXPECT_FALSE(transitions.viewportProjectTransitionInFlight());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().bodies.size() == 1; }, kWaitCap));
    server().answer(accepted(4));
    ASSERT_TRUE(logged(kTimedLine, "post /api/projects/open response accepted=true revision=4"));
    EXPECT_FALSE(transitions.projectConnectionInFlight());
    EXPECT_EQ(transitions.projectTransitionMessage(), "");

    model->hostedSession().openHostedProject(project("b"));
    EXPECT_EQ(transitions.projectTransitionMessage(), "Opening Project b");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().bodies.size() == 2; }, kWaitCap));
    bool committed = false;
    model->scheduleDeferredPropertyCommit("/World/Tree|Transform|position", [&](EditorModel&) { committed = true; });
    model->draftsStore().setWorldDrafts({{"gravity", "-3"}});
    model->editRetries().operationRetryAttempts()["/World/Tree|Transform|position"] = 2;
    server().answer(R"({"accepted":false,"revision":0,"message":"no such package"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->projectId() == "a"; }, kWaitCap)) << model->status();
    EXPECT_FALSE(transitions.projectConnectionInFlight());
    EXPECT_EQ(transitions.projectTransitionMessage(), "");
    EXPECT_FALSE(transitions.stageRefreshInFlight());
    EXPECT_FALSE(transitions.preserveViewportDuringTransition());
    EXPECT_FALSE(model->hasPendingAuthoringChanges());
    EXPECT_TRUE(model->worldDrafts().empty());
    EXPECT_TRUE(model->editRetries().operationRetryAttempts().empty());
    scheduler_.advance(1'000'000'000);
    EXPECT_FALSE(committed);
}

// With project timing on, each switch is timed from its start: its first
// line says what it opens, and the lines that follow (the stage it loads)
// tell how long into that switch they came.
TEST_F(HostedProjectOpen, ATimedSwitchSaysWhatItOpensAndItsLaterLinesTellTheTimeSinceItsStart) {
    EditorConfiguration hosted = configuration();
    hosted.projectServerURL = server().url();
    hosted.projectTimingEnabled = true;
    auto model = makeModel(hosted);
    const auto intents = [&] { return log_.linesStartingWith("Vorn project timing t=0.000s: connect intent "); };
    model->hostedSession().openHostedProject(project("a"));
    EXPECT_EQ(intents(), std::vector<std::string>{"Vorn project timing t=0.000s: connect intent project=Project a "
                                                  "path=/projects/a.tovelproject scene=Scenes/Main.usda"});
    EXPECT_EQ(linesWith("Vorn project timing t=0.000s: visual transition begin message=Opening Project a"), 1u);
    EXPECT_EQ(linesWith("Vorn project timing t=0.000s: post /api/projects/open begin project=Project a"), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().bodies.size() == 1; }, kWaitCap));
    clock_.advance(1'250'000'000);
    server().answer(accepted(4));
    ASSERT_TRUE(logged("Vorn project timing t=1.250s: stage refresh begin ")) << model->status();
    EXPECT_EQ(linesWith("Vorn project timing t=1.250s: apply switch project=Project a "), 1u);

    // The next switch starts its own clock.
    clock_.advance(2'000'000'000);
    model->hostedSession().openHostedProject(project("b"));
    EXPECT_EQ(intents().size(), 2u);
    EXPECT_NE(intents().back().find("project=Project b path="), std::string::npos) << intents().back();
}

// A stage still on its way for the project being left must not land while
// the switch runs: it would show that project under the destination's
// configuration and end the transition early.
TEST_F(HostedProjectOpen, AStageRequestedBeforeTheSwitchIsDroppedWhenItArrives) {
    server().holdGets = true;
    auto model = hostedModel(server().url());
    model->hostedSession().openHostedProject(project("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().bodies.size() == 1; }, kWaitCap));
    server().answerRequest("POST /api/projects/open", accepted(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("GET /api/stage"); }, kWaitCap)) << model->status();
    const std::string keyOfA = model->projectServerAddresses().remoteStageScopeKey();

    model->hostedSession().openHostedProject(project("b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().bodies.size() == 2; }, kWaitCap));
    RemoteStageResponse leftBehind = envelope(7);
    leftBehind.stage.sceneUri = "left-behind.usda";
    if (server().waitingFor("GET /api/stage")) {
        server().answerRequest("GET /api/stage", encode_record(leftBehind), "ETag: \"a-stage\"\r\n");
    }
    // Either the request was given up, or its envelope came and was cached,
    // which happens right after it would have been shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server().hungUpAfter("GET /api/stage") || model->cachedRemoteStage(keyOfA).has_value(); },
        kWaitCap));
    EXPECT_NE(model->stage().sceneUri, "left-behind.usda");
    EXPECT_EQ(model->revision(), 4u);
    EXPECT_TRUE(model->transitions().projectConnectionInFlight());
    EXPECT_TRUE(model->transitions().stageRefreshInFlight());
}

// No API URL can be made of the configured server: the switch ends at once
// and the editor stays where it was.
TEST_F(HostedProjectOpen, AnOpenWhoseURLCannotBeBuiltFailsItsGenerationAndRollsBack) {
    auto model = hostedModel("http://");
    model->hostedSession().openHostedProject(project("a"));
    EXPECT_EQ(model->status(), "Invalid project server URL");
    EXPECT_EQ(model->projectId(), "");
    EXPECT_EQ(model->configuration().projectPath, configuration().projectPath);
    EXPECT_FALSE(model->hostedSession().projectOpenInFlight());
    EXPECT_NE(visibleProject(*model), "a");
}

// Which configurations the start-up loads as they stand, and which send it
// to the server's list first.
TEST_F(HostedProjectOpen, OnlyACompleteLaunchScopeSkipsTheStartUpsProjectList) {
    struct Case {
        const char* name;
        const char* projectId;
        const char* projectPath;
        const char* scenePath;
        bool complete;
    };
    const Case cases[] = {
        {"id, folder and a scene in it", "p", "/projects/p.tovelproject", "Scenes/Main.usda", true},
        {"id and an absolute scene", "p", "", "/projects/p.tovelproject/Scenes/Main.usda", true},
        // Nothing names the project the scene belongs to.
        {"an absolute scene alone", "", "", "/projects/p.tovelproject/Scenes/Main.usda", false},
        // A relative scene is read against nothing: the list names the folder.
        {"id and a relative scene without a folder", "p", "", "Scenes/Main.usda", false},
        {"a folder without an id", "", "/projects/p.tovelproject", "Scenes/Main.usda", true},
        {"id and folder without a scene", "p", "/projects/p.tovelproject", "", false},
        {"nothing", "", "", "", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EditorConfiguration hosted = configuration();
        hosted.projectServerURL = server().url();
        hosted.projectId = row.projectId;
        hosted.projectPath = row.projectPath;
        hosted.scenePath = row.scenePath;
        auto model = makeModel(hosted);
        EXPECT_EQ(model->hostedSession().hasCompleteHostedLaunchScope(), row.complete);
        EXPECT_EQ(model->hostedSession().needsProjectChoice(), !row.complete);
    }
}

// The start-up refresh (the first show, a retry) drops what the window
// showed and says it is loading; a complete scope then asks for its stage
// and its workspace catalog at once, an incomplete one only for the list.
TEST_F(HostedProjectOpen, TheStartUpRefreshClearsTheWindowThenLoadsTheScopeOrAsksTheList) {
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete scope" : "an id with a relative scene and no folder");
        FakeProjectServer server;
        server.holdGets = true;
        EditorConfiguration hosted = configuration();
        hosted.projectServerURL = server.url();
        hosted.projectId = "p";
        if (!complete) {
            hosted.projectPath = "";
            hosted.scenePath = "Scenes/Main.usda";
        }
        auto model = makeModel(hosted);
        StageInspection shown;
        UsdPrimDetail tree;
        tree.path = "/World/Tree";
        shown.prims = {tree};
        UsdPrimNode world;
        world.path = "/World";
        shown.rootPrims = {world};
        model->stageStore().setStage(shown);
        model->select(std::vector<std::string>{"/World/Tree"}, false);
        ProjectWorkspaceSummary other;
        other.id = "other";
        model->setWorkspaceState("main", {other}, true);
        model->connectionIssues().setInitialProjectFailure(false, "Vorn could not connect");

        model->startInitialRefresh();
        EXPECT_EQ(model->status(), "Loading project");
        EXPECT_TRUE(model->stage().prims.empty());
        EXPECT_TRUE(model->session().sceneSelection().paths().empty());
        EXPECT_TRUE(model->workspaces().empty());
        EXPECT_EQ(model->currentWorkspace(), "main");
        EXPECT_TRUE(model->projectStore().workspaceCatalogLoading());
        EXPECT_EQ(model->initialProjectError(), "");
        EXPECT_FALSE(model->initialProjectResolved());
        if (complete) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/stage"); }, kWaitCap));
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/workspaces"); }, kWaitCap));
            EXPECT_EQ(server.requestsStartingWith("GET /api/projects"), 0u);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/projects"); }, kWaitCap));
            EXPECT_EQ(server.requestsStartingWith("GET /api/stage"), 0u);
            // The list names the folder; the scene is read in it.
            server.answerRequest("GET /api/projects", listOf({"p"}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/stage"); }, kWaitCap))
                << model->status();
            EXPECT_EQ(model->configuration().projectPath, "/projects/p.tovelproject");
            EXPECT_EQ(model->projectId(), "p");
        }
    }
}

// An accepted open enters the destination and asks the server once for its
// project list and once for its workspace catalog: the list the switch
// emptied is the destination's own again.
TEST_F(HostedProjectOpen, AnAcceptedOpenAsksOnceForTheListAndForTheDestinationsWorkspaces) {
    server().holdGets = true;
    auto model = hostedModel(server().url());
    model->hostedSession().openHostedProject(project("a"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("POST /api/projects/open"); }, kWaitCap));
    const std::size_t lists = server().requestsStartingWith("GET /api/projects");
    server().answerRequest("POST /api/projects/open", accepted(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("GET /api/workspaces"); }, kWaitCap))
        << model->status();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("GET /api/stage"); }, kWaitCap));
    EXPECT_EQ(model->status(), "Loading Project a");
    const std::string catalog = "{\"accepted\":true,\"workspaces\":[{\"id\":\"main\",\"name\":\"Main\"},"
                                "{\"id\":\"w2\",\"name\":\"Second\"}]}";
    server().answerRequest("GET /api/workspaces", catalog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->workspaces().size() == 2; }, kWaitCap)) << model->status();
    EXPECT_FALSE(model->projectStore().workspaceCatalogLoading());
    EXPECT_EQ(server().requestsStartingWith("GET /api/projects"), lists + 1);
    EXPECT_EQ(server().requestsStartingWith("GET /api/workspaces"), 1u);
}

// A switch starts by leaving what the start-up sheet said (its error, the
// issue shown): the destination's own load decides anew. The transition
// shows before the destination is named.
TEST_F(HostedProjectOpen, ASwitchClearsTheStartUpErrorAndIssueAndShowsItsTransitionFirst) {
    auto model = hostedModel(server().url());
    model->connectionIssues().registerIssue(
        classifyConnectionIssue(0, std::string("request_failed"), true, std::nullopt, "no route"));
    ASSERT_TRUE(model->connectionIssue().has_value());
    model->connectionIssues().setInitialProjectFailure(false, "Vorn could not connect");
    std::optional<std::string> projectAtTransition;
    QObject::connect(model.get(), &EditorModel::transitionStateChanged, model.get(), [&] {
        if (!projectAtTransition && model->projectTransitionMessage() == "Opening Project a") {
            projectAtTransition = model->projectId();
        }
    });
    model->hostedSession().openHostedProject(project("a"));
    EXPECT_FALSE(model->connectionIssue().has_value());
    EXPECT_EQ(model->initialProjectError(), "");
    EXPECT_TRUE(model->initialProjectResolved());
    EXPECT_EQ(model->status(), "Opening Project a");
    ASSERT_TRUE(projectAtTransition.has_value());
    EXPECT_EQ(*projectAtTransition, "");
    EXPECT_EQ(model->projectId(), "a");
}

// A start-up with no project named asks the server's list; an answer that
// arrives after a newer start-up or a project switch began is dropped, so
// it never opens a project the user has moved away from.
TEST_F(HostedProjectOpen, AStartUpOvertakenByANewerOneOrBySwitchIgnoresItsLateAnswer) {
    for (const bool bySwitch : {false, true}) {
        SCOPED_TRACE(bySwitch ? "a switch began" : "a newer start-up began");
        log_.clear();
        FakeProjectServer server;
        server.holdGets = true;
        auto model = makeModel(withoutFolder(server.url(), "Scenes/Main.usda"));
        ASSERT_TRUE(model->hostedSession().needsProjectChoice());
        model->startInitialRefresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/projects"); }, kWaitCap));
        if (bySwitch) {
            model->hostedSession().openHostedProject(project("b"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("POST /api/projects/open"); }, kWaitCap));
            // Refused: the editor goes back to having no project at all.
            server.answerRequest("POST /api/projects/open",
                                 R"({"accepted":false,"revision":0,"message":"no such package"})");
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->projectId().empty(); }, kWaitCap));
        } else {
            model->startInitialRefresh();
        }
        server.answerRequest("GET /api/projects", listOf({"a"}));
        ASSERT_TRUE(logged("get /api/projects", "dropped")) << model->status();
        EXPECT_EQ(model->projectId(), "");
        EXPECT_EQ(server.bodies.size(), bySwitch ? 1u : 0u);  // no open of "a"
        if (!bySwitch) {
            // The newer start-up's own answer still applies.
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/projects"); }, kWaitCap));
            server.answerRequest("GET /api/projects", listOf({"c"}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("POST /api/projects/open"); }, kWaitCap));
            EXPECT_EQ(server.bodies.back()["path"], "/projects/c.tovelproject");
            EXPECT_EQ(model->projectId(), "c");
        }
    }
}

// An accepted create names the project the server opened for this editor:
// the editor enters it from that reply (no second open), closes the sheet,
// ends the transition and loads the new project's stage.
TEST_F(HostedProjectOpen, AnAcceptedCreateEntersTheNewProjectFromItsReply) {
    server().holdGets = true;
    auto model = hostedModel(server().url());
    model->projectBrowser().setShowProjectBrowser(true);
    model->projectBrowser().setProjectBrowserMode(ProjectConnectionMode::create);
    model->createHostedProject("Orchard");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("POST /api/projects/create"); }, kWaitCap));
    server().answerRequest("POST /api/projects/create",
                           R"({"accepted":true,"revision":0,"message":"Created Orchard","projectId":"orchard-1",)"
                           R"("projectPath":"/projects/Orchard.tovelproject","scene":"Scenes/Main.usda",)"
                           R"("workspace":"main"})");
    const auto stageOfOrchard = [&] {
        return std::any_of(server().heads.begin(), server().heads.end(), [](const QByteArray& head) {
            return head.startsWith("GET /api/stage") && head.contains("orchard-1");
        });
    };
    ASSERT_TRUE(QTest::qWaitFor(stageOfOrchard, kWaitCap)) << model->status();
    EXPECT_EQ(server().bodies.size(), 1u);  // the create only
    EXPECT_EQ(model->projectId(), "orchard-1");
    EXPECT_EQ(model->configuration().projectPath, "/projects/Orchard.tovelproject");
    EXPECT_EQ(model->currentWorkspace(), "main");
    EXPECT_EQ(model->revision(), 1u);
    EXPECT_FALSE(model->projectBrowser().showProjectBrowser());
    EXPECT_EQ(model->projectBrowser().projectBrowserMode(), ProjectConnectionMode::open);
    EXPECT_FALSE(model->transitions().projectConnectionInFlight());
    EXPECT_EQ(model->transitions().projectTransitionMessage(), "");
    EXPECT_FALSE(model->hostedSession().projectOpenInFlight());
}

std::string deepLink(const std::string& id) {
    return R"({"accepted":true,"id":")" + id + R"(","workspace":"main"})";
}

TEST_F(HostedProjectOpen, TwoLinksAnsweredInReverseOrderLeaveTheNewerOneApplied) {
    server().holdGets = true;
    auto model = hostedModel(server().url());
    model->hostedSession().handleIncomingURL(client::project_deep_link(server().url(), "a", "Scenes/Main.usda", "main"));
    model->hostedSession().handleIncomingURL(client::project_deep_link(server().url(), "b", "Scenes/Main.usda", "main"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().waiting() == 2; }, kWaitCap));
    server().answerNewest(deepLink("b"));
    server().answer(deepLink("a"));
    ASSERT_TRUE(logged("get /api/deep-link reply dropped"));
    // The newer link's list opens its project on the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("GET /api/projects"); }, kWaitCap));
    server().answerRequest("GET /api/projects", listOf({"a", "b"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().bodies.size() == 1; }, kWaitCap));
    EXPECT_EQ(server().bodies[0]["path"], "/projects/b.tovelproject");
    EXPECT_EQ(model->projectId(), "b");
    server().answerNewest(accepted(3));
    ASSERT_TRUE(logged(kTimedLine, "post /api/projects/open response accepted=true revision=3"));
    EXPECT_EQ(model->projectId(), "b");
    EXPECT_EQ(server().bodies.size(), 1u);
}

// A link on the command line chooses the start-up's project even when the
// start-up's own list comes back before the link is resolved (on a slow
// machine it can); a link that then fails, or whose server does not answer
// within the start-up's own bound, hands the choice back. Whenever it
// fails, the line says why once the project opened instead is in.
TEST_F(HostedProjectOpen, AStartUpListAnsweredBeforeItsLinkLeavesTheChoiceToTheLink) {
    enum class Link { resolves, resolvesToAProjectTheListLacks, fails, neverAnswers, failsWhileTheStartUpOpens };
    struct Row {
        Link link;
        const char* what;
        const char* opens;
        // The line once the project opened is in; empty: not judged here.
        const char* status;
    };
    const Row rows[] = {
        {Link::resolves, "the link resolves", "b", ""},
        {Link::resolvesToAProjectTheListLacks, "the link resolves to a project the list lacks", "a",
         "Could not open project link: This project is not available to the signed-in user"},
        {Link::fails, "the link fails", "a", "Could not open project link: Vorn returned HTTP 404"},
        {Link::neverAnswers, "the link's server never answers", "a", ""},
        {Link::failsWhileTheStartUpOpens, "the link fails once the start-up's own open is on its way", "a",
         "Could not open project link: Vorn returned HTTP 404"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeProjectServer server;
        auto model = startUpWithALink(server);
        server.answerRequest("GET /api/projects", listOf({"a", "b"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->hostedProjects().size() == 2; }, kWaitCap));
        switch (row.link) {
        case Link::resolves:
        case Link::resolvesToAProjectTheListLacks:
            server.answerRequest("GET /api/deep-link", deepLink(row.link == Link::resolves ? "b" : "c"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/projects"); }, kWaitCap));
            server.answerRequest("GET /api/projects", listOf({"a", "b"}));
            break;
        case Link::fails:
            server.answerRequest("GET /api/deep-link", R"({"message":"no such project"})", "", 404);
            break;
        case Link::neverAnswers:
        case Link::failsWhileTheStartUpOpens: break;
        }
        // The start-up's bound is 8 s, the link's own 60 s; the cap lies
        // between and is only a cap.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodies.size() == 1; }, 2 * kWaitCap)) << model->status();
        EXPECT_EQ(server.bodies[0]["path"], std::string("/projects/") + row.opens + ".tovelproject");
        EXPECT_EQ(model->projectId(), row.opens);
        if (row.link == Link::failsWhileTheStartUpOpens) {
            server.answerRequest("GET /api/deep-link", R"({"message":"no such project"})", "", 404);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return model->status().rfind("Could not open project link: ", 0) == 0; }, kWaitCap));
        }
        if (std::string_view(row.status).empty()) continue;
        // The accepted open asks for the list again as it is applied: the
        // line is read after that.
        ASSERT_FALSE(server.waitingFor("GET /api/projects"));
        server.answerRequest("POST /api/projects/open", accepted(6));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/projects"); }, kWaitCap));
        EXPECT_EQ(model->status(), row.status);
    }
}

// A start-up whose link and list both failed starts over on Retry; what
// the link said then is old news once the retry's project is in.
TEST_F(HostedProjectOpen, ALinkThatFailedBeforeARetryIsNotSaidAfterIt) {
    FakeProjectServer server;
    auto model = startUpWithALink(server);
    server.answerRequest("GET /api/deep-link", R"({"message":"no such project"})", "", 404);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status() == "Could not open project link: Vorn returned HTTP 404"; },
                                kWaitCap));
    server.answerRequest("GET /api/projects", R"({"message":"down for a moment"})", "", 503);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.waitingFor("GET /api/projects"); }, kWaitCap));

    model->startInitialRefresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/projects"); }, kWaitCap));
    server.answerRequest("GET /api/projects", listOf({"a", "b"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodies.size() == 1; }, kWaitCap)) << model->status();
    ASSERT_FALSE(server.waitingFor("GET /api/projects"));
    server.answerRequest("POST /api/projects/open", accepted(6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.waitingFor("GET /api/projects"); }, kWaitCap));
    EXPECT_EQ(model->status(), "Loading Project a");
}

// A link naming another server is resolved there, with the token stored
// for that server, never this one's; only an accepted answer moves the
// editor to that server and its session.
TEST_F(HostedProjectOpen, ALinkIsResolvedOnTheServerItNamesWithThatServersToken) {
    FakeProjectServer refusing;  // answers every GET with 404
    FakeProjectServer other;
    other.holdGets = true;
    EditorConfiguration hosted = configuration();
    hosted.projectServerURL = server().url();
    EditorModelServices services = this->services();
    services.loadSessionToken = [thisURL = server().url(), otherURL = other.url()](const std::string& url) {
        return std::string(url == thisURL ? "token" : url == otherURL ? "other-token" : "");
    };
    auto model = makeModel(hosted, std::move(services));
    ASSERT_EQ(model->vornSessionToken(), "token");

    QSignalSpy alerts(&*model, &EditorModel::alertSoundRequested);
    model->hostedSession().handleIncomingURL("not a link");
    EXPECT_EQ(model->status(), "The URL is not a Vorn project link");
    EXPECT_EQ(alerts.count(), 1);
    model->hostedSession().handleIncomingURL(client::project_deep_link(refusing.url(), "y", "", "main"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status().rfind("Could not open project link: ", 0) == 0; },
                                kWaitCap));
    EXPECT_EQ(model->status(), "Could not open project link: Vorn returned HTTP 404");
    EXPECT_EQ(model->configuration().projectServerURL, server().url());

    model->hostedSession().handleIncomingURL(client::project_deep_link(other.url(), "x", "Scenes/Main.usda", "review"));
    EXPECT_EQ(model->status(), "Opening project link");
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.waitingFor("GET /api/deep-link"); }, kWaitCap));
    const QByteArray head = other.heads.back();
    EXPECT_NE(head.indexOf("p=x"), -1) << head.toStdString();
    EXPECT_NE(head.indexOf("w=review"), -1) << head.toStdString();
    EXPECT_NE(head.toLower().indexOf("authorization: bearer other-token"), -1) << head.toStdString();
    EXPECT_EQ(model->configuration().projectServerURL, server().url());
    other.answerRequest("GET /api/deep-link", R"({"accepted":true,"id":"x","workspace":"review"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.waitingFor("GET /api/projects"); }, kWaitCap));
    EXPECT_EQ(model->configuration().projectServerURL, other.url());
    EXPECT_EQ(model->configuration().webEditorURL, other.url() + "/editor");
    EXPECT_EQ(model->vornSessionToken(), "other-token");
    other.answerRequest("GET /api/projects", listOf({"x"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.bodies.size() == 1; }, kWaitCap));
    EXPECT_EQ(other.bodies[0]["path"], "/projects/x.tovelproject");
    // The switch lands on the workspace the server opens; the linked one is
    // entered only once the switch has been applied.
    EXPECT_EQ(model->currentWorkspace(), "main");
    other.answerRequest("POST /api/projects/open", accepted(6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.bodies.size() == 2; }, kWaitCap)) << model->status();
    EXPECT_EQ(other.bodies[1]["workspace"], "review");
    EXPECT_EQ(model->projectId(), "x");
    for (const QByteArray& each : other.heads) {
        EXPECT_EQ(each.toLower().indexOf("bearer token\r"), -1) << each.toStdString();
    }
    for (const QByteArray& each : refusing.heads) {
        EXPECT_EQ(each.toLower().indexOf("bearer"), -1) << each.toStdString();
    }
}

// The link is accepted but the project list that follows fails: the line
// says the link could not be opened, with why, and nothing of the link is
// left waiting, so a later list opens nothing.
TEST_F(HostedProjectOpen, ALinkWhoseProjectListFailsSaysSoAndALaterListOpensNothing) {
    struct Case {
        const char* name;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"the server fails", 500, R"({"message":"disk full"})"},
        {"the list does not read", 200, "not a list"},
    };
    server().holdGets = true;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto model = hostedModel(server().url());
        const std::string before = model->projectId();
        model->hostedSession().handleIncomingURL(client::project_deep_link(server().url(), "x", "", "review"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("GET /api/deep-link"); }, kWaitCap));
        server().answerRequest("GET /api/deep-link", R"({"accepted":true,"id":"x","workspace":"review"})");
        ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("GET /api/projects"); }, kWaitCap));
        server().answerRequest("GET /api/projects", row.body, "", row.status);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return model->status().rfind("Could not open project link: ", 0) == 0; }, kWaitCap))
            << model->status();
        ASSERT_TRUE(model->connectionIssue().has_value());
        EXPECT_EQ(model->status(), "Could not open project link: " + model->connectionIssue()->message);

        model->hostedSession().loadHostedProjects(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("GET /api/projects"); }, kWaitCap));
        server().answerRequest("GET /api/projects", listOf({"x"}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->hostedProjects().size() == 1; }, kWaitCap));
        EXPECT_TRUE(server().bodies.empty());
        EXPECT_EQ(model->projectId(), before);
        EXPECT_NE(model->currentWorkspace(), "review");
    }
}

// A create on the server: a past revision shown goes first, a blank name
// creates "Untitled", and the window is in its connection before the request
// leaves (a second create meanwhile is refused). A refused create ends the
// connection and shows the creation page with the reason.
TEST_F(HostedProjectOpen, AServerCreateBeginsTheConnectionBeforeItsRequestAndARefusalEndsIt) {
    server().holdGets = true;
    auto model = hostedModel(server().url());
    model->setWorkspaceHistoryPreview(WorkspaceHistoryPreviewState{});
    model->createHostedProject("  ");
    EXPECT_FALSE(model->workspaceHistoryPreview().has_value());
    EXPECT_TRUE(model->transitions().projectConnectionInFlight());
    EXPECT_EQ(model->transitions().projectTransitionMessage(), "Creating Untitled");
    EXPECT_EQ(model->status(), "Creating Untitled");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("POST /api/projects/create"); }, kWaitCap));
    ASSERT_EQ(server().bodies.size(), 1u);
    EXPECT_EQ(server().bodies[0]["name"], "Untitled");
    model->createHostedProject("Orchard");
    EXPECT_EQ(model->status(), "Already opening a project");
    server().answerRequest("POST /api/projects/create",
                           R"({"accepted":false,"revision":0,"message":"a project named Untitled exists already"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->transitions().projectConnectionInFlight(); }, kWaitCap));
    EXPECT_EQ(model->status(), "Create project rejected: a project named Untitled exists already");
    EXPECT_EQ(model->transitions().projectTransitionMessage(), "");
    EXPECT_FALSE(model->transitions().viewportProjectTransitionInFlight());
    EXPECT_TRUE(model->projectBrowser().showProjectBrowser());
    EXPECT_EQ(model->projectBrowser().projectBrowserMode(), ProjectConnectionMode::create);
    EXPECT_EQ(server().bodies.size(), 1u);
}

// After a create the next new project is proposed a name of its own, even
// before the server's list (held here) has the one just made.
TEST_F(HostedProjectOpen, TheProjectAfterAnUntitledOneIsProposedUntitled2) {
    server().holdGets = true;
    auto model = hostedModel(server().url());
    model->newProject();
    ASSERT_EQ(model->projectBrowser().newHostedProjectName(), "Untitled");
    model->createHostedProject(model->projectBrowser().newHostedProjectName());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("POST /api/projects/create"); }, kWaitCap));
    server().answerRequest("POST /api/projects/create",
                           R"({"accepted":true,"revision":0,"message":"Created Untitled","projectId":"untitled-1",)"
                           R"("projectPath":"/projects/Untitled.tovelproject","scene":"Scenes/Main.usda",)"
                           R"("workspace":"main"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->projectId() == "untitled-1"; }, kWaitCap)) << model->status();
    model->newProject();
    EXPECT_EQ(model->projectBrowser().newHostedProjectName(), "Untitled 2");
    EXPECT_EQ(model->projectBrowser().projectBrowserMode(), ProjectConnectionMode::create);
}

// Asking for access to the project a connection issue names: the request
// goes out with the project's id, the issue then reads as pending, and the
// status line shows the server's message. Without a project to ask for, the
// project sheet opens instead.
TEST_F(HostedProjectOpen, AnAccessRequestLeavesTheIssuePending) {
    server().holdGets = true;  // the list refresh that follows stays out of the way
    auto model = hostedModel(server().url());
    model->requestAccessForConnectionIssue();
    EXPECT_EQ(model->status(), "Open Projects to choose another project or request access.");
    EXPECT_TRUE(model->projectBrowser().showProjectBrowser());
    EXPECT_EQ(model->projectBrowser().projectBrowserMode(), ProjectConnectionMode::open);

    VornConnectionIssue issue;
    issue.title = "You need access to this project";
    issue.message = "Ask the owner for access.";
    issue.primaryLabel = "Request Access";
    issue.primaryAction = VornConnectionAction::requestAccess;
    issue.secondaryLabel = "Choose Another Project";
    issue.secondaryAction = VornConnectionAction::chooseProject;
    issue.blocksProject = true;
    issue.project = VornConnectionProject{"garden-1", std::nullopt, false, std::nullopt};
    model->connectionIssues().registerIssue(issue);
    model->requestAccessForConnectionIssue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().waitingFor("POST /api/projects/request-access"); }, kWaitCap));
    EXPECT_EQ(server().bodies.back(), Json({{"projectId", "garden-1"}}));
    server().answerRequest("POST /api/projects/request-access", R"({"accepted":true,"revision":0,"message":"Asked."})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status() == "Asked."; }, kWaitCap)) << model->status();
    const std::optional<VornConnectionIssue>& pending = model->connectionIssue();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->primaryLabel, "Access Requested");
    EXPECT_EQ(pending->primaryAction, VornConnectionAction::none);
    EXPECT_EQ(pending->message,
              "Your access request is pending. Choose another project while you wait for the owner to approve it.");
    EXPECT_EQ(pending->project->requestStatus, std::optional<std::string>("pending"));
    EXPECT_EQ(pending->title, issue.title);
    EXPECT_EQ(pending->secondaryAction, VornConnectionAction::chooseProject);
}

// The session's small answers on the model: the server's display name, the
// project context requests are scoped to, the proposed project name, and the
// viewport re-targeted at the model's scope.
TEST_F(HostedProjectOpen, TheSessionsSmallAnswers) {
    auto model = hostedModel(server().url());
    EXPECT_EQ(model->projectServerName(), "127.0.0.1");
    EXPECT_TRUE(model->hasProjectServerContext());  // the fixture names a project folder
    EditorConfiguration bare = configuration();
    bare.projectPath = "";
    bare.scenePath = " ";
    auto unnamed = makeModel(bare);
    EXPECT_EQ(unnamed->projectServerName(), "Project server");
    EXPECT_FALSE(unnamed->hasProjectServerContext());

    std::vector<HostedProject> listed{project("a"), project("b")};
    listed[0].name = "Untitled";
    listed[1].name = "Untitled 2";
    model->hostedProjectsStore().applyList(listed);
    EXPECT_EQ(model->suggestedHostedProjectName(), "Untitled 3");
    model->newProject();
    EXPECT_EQ(model->projectBrowser().newHostedProjectName(), "Untitled 3");
    EXPECT_EQ(model->projectBrowser().projectBrowserMode(), ProjectConnectionMode::create);
    // A name the user typed stays.
    model->projectBrowser().setNewHostedProjectName("Orchard");
    model->newProject();
    EXPECT_EQ(model->projectBrowser().newHostedProjectName(), "Orchard");

    EXPECT_FALSE(model->preservesViewportFrameDuringTransition());
}

// What the model asks of the viewport host, one line a call: a re-open in
// the running viewport ("retarget", forced or not) or a restart of it.
class ViewportHostRecorder : public NullViewportHost {
public:
    explicit ViewportHostRecorder(std::vector<std::string>& calls) : calls_(calls) {}
    void retarget(const EditorConfiguration& configuration, const std::string& projectId, const std::string& token,
                  bool forceReload) override {
        calls_.push_back("retarget " + line(configuration, projectId, token) + (forceReload ? " forced" : ""));
    }
    void restartAuthoritativeScope(const EditorConfiguration& configuration, const std::string& projectId,
                                   const std::string& token) override {
        calls_.push_back("restart " + line(configuration, projectId, token));
    }

private:
    static std::string line(const EditorConfiguration& configuration, const std::string& projectId,
                            const std::string& token) {
        return configuration.scenePath + " " + configuration.workspace + " " + projectId + " " + token;
    }
    std::vector<std::string>& calls_;
};

// A hosted project known only by its id on the server: no folder here, the
// relative scene of the launch, and the folder the server serves.
class ViewportScopeOfAServedProject : public HostedProjectOpen {
protected:
    std::unique_ptr<EditorModel> servedModel(bool described) {
        EditorConfiguration hosted = withoutFolder(server().url(), "Scenes/Main.usda");
        hosted.projectId = "garden-1";
        auto model = makeModel(hosted);
        if (described) model->projectStore().setServedProjectPath("/srv/projects/Garden.tovelproject");
        model->session().runtimeViewportHost().setHostView(std::make_unique<ViewportHostRecorder>(calls_));
        return model;
    }
    std::vector<std::string> calls_;
};

// Every way the model points the viewport at its scope names the served
// project's scene, never a path under this machine's working folder, and
// names none before the project's description says where it is served.
TEST_F(ViewportScopeOfAServedProject, TheViewportIsAskedForTheServedProjectsScene) {
    auto model = servedModel(true);
    EXPECT_EQ(model->viewportConfiguration().scenePath, "/srv/projects/Garden.tovelproject/Scenes/Main.usda");
    model->restartViewportFromAuthoritativeScope();  // as a stage refresh that found the scope moved does
    model->openRetainedViewportScope(false);
    EXPECT_EQ(calls_, (std::vector<std::string>{
                          "restart /srv/projects/Garden.tovelproject/Scenes/Main.usda main garden-1 token",
                          "retarget /srv/projects/Garden.tovelproject/Scenes/Main.usda main garden-1 token"}));

    calls_.clear();
    auto undescribed = servedModel(false);
    undescribed->restartViewportFromAuthoritativeScope();
    EXPECT_EQ(calls_, (std::vector<std::string>{"restart  main garden-1 token"}));
}

// A history preview opens and closes, and another scene opens, in the
// running viewport: a re-open in place, forced for the preview's workspace
// and for the return to the live one, not forced for the scene; the viewport
// is never restarted for them.
TEST_F(ViewportScopeOfAServedProject, PreviewsAndSceneOpensReopenTheRunningViewport) {
    auto model = servedModel(true);
    ProjectWorkspaceRevision earlier;
    earlier.key = "r1";
    earlier.current = false;
    model->workspaceHistory().previewWorkspaceRevision(earlier, {"garden-1", "Scenes/Main.usda", "main", "r2"});
    ASSERT_TRUE(model->historyPreview().preview()) << model->statusLine().status();
    model->workspaceHistory().closeWorkspaceHistoryPreview(true, true);
    model->workspaceHistory().previewWorkspaceRevision(earlier, {"garden-1", "Scenes/Main.usda", "main", "r2"});
    model->workspaceHistory().closeWorkspaceHistoryPreview(false, false);  // the caller loads a stage itself
    model->openSceneRetained("Scenes/Level2.usda");
    model->openSceneRetained("Scenes/Level2.usda");  // already open: nothing
    const std::string served = "/srv/projects/Garden.tovelproject/Scenes/";
    EXPECT_EQ(calls_, (std::vector<std::string>{
                          "retarget " + served + "Main.usda history-preview--main--r1 garden-1 token forced",
                          "retarget " + served + "Main.usda main garden-1 token forced",
                          "retarget " + served + "Main.usda history-preview--main--r1 garden-1 token forced",
                          "retarget " + served + "Level2.usda main garden-1 token"}));
}

}  // namespace
}  // namespace tovel::editor
