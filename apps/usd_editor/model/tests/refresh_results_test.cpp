// Applying refresh results: the seamless workspace commit of parked stage
// and project results, a failure during a switch, history preview and
// restore, a project response's assets and scope, and the timing lines.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QSignalSpy>

#include <memory>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {
namespace {

// Drives an EditorModel with the results its refreshes produce (stages, project responses and
// failures) and reads the outcome back through its getters, signals and log lines. Small functions
// build the stages, assets and responses. The fixture makes each model from one configuration,
// with a test helper program for the edit client and the inspector, and with settings, clock,
// scheduler and log that all models of a test share. Some tests call the apply methods directly,
// with effects visible at once. Others go through refresh(), whose result arrives queued and has
// to be awaited with a signal spy. Signal counts and the document build generation show whether a
// repeated result caused any work.
const std::string kStandin = TOVEL_EDITOR_HELPER_STANDIN;
constexpr int kWaitCap = 60000;  // a cap on waiting for a queued result, never a margin

ProjectAssetItem asset(const std::string& path) {
    ProjectAssetItem item;
    item.path = path;
    // For a path without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole path
    // becomes the name.
    item.name = path.substr(path.rfind('/') + 1);
    item.kind = "Mesh";
    return item;
}

// Makes a stage with the single root prim "/World". The tests recognise which stage is shown by
// its scene uri, and the revision is also passed separately where a stage is applied directly.
RemoteStageResponse envelope(std::uint64_t revision, const std::string& uri) {
    RemoteStageResponse response;
    response.revision = revision;
    response.stage.sceneUri = uri;
    UsdPrimNode root;
    root.path = "/World";
    root.name = "World";
    response.stage.rootPrims.push_back(root);
    return response;
}

// A response that is easy to tell from a fresh model: it moves the workspace from "main" to
// "feature" and the asset count from 0 to 1.
ProjectResponse featureProject() {
    ProjectResponse project;
    project.id = "p1";
    project.workspace = "feature";
    ProjectWorkspaceSummary main, feature;
    main.id = "main";
    main.name = "Main";
    feature.id = "feature";
    feature.name = "Feature";
    project.workspaces = std::vector<ProjectWorkspaceSummary>{main, feature};
    project.assets = {asset("Assets/chair.usdz")};
    return project;
}

// Shares one settings file, clock, scheduler and log among all models a test makes, so a test can
// replace a model and still see what it stored or left scheduled.
class RefreshResultsTest : public ::testing::Test {
protected:
    // The application must exist before a model can receive queued results. The helper's mode is
    // set again for every test, because the environment outlives a test and one of them switches
    // it to failing.
    void SetUp() override {
        qtTestApplication();
        defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
        ::setenv("EDITOR_STANDIN_MODE", "record", 1);
        ::unsetenv("EDITOR_STANDIN_RECORD");
    }
    // With both addresses empty the project is local; either one makes it hosted. The scene path
    // does not lead to a real stage, so tests supply their own or expect the refresh to fail.
    std::unique_ptr<EditorModel> makeModel(std::uint64_t revision = 0, std::string server = "",
                                           std::string remoteStage = "") {
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder_.path().string());
        configuration.projectServerURL = std::move(server);
        configuration.remoteStageURL = std::move(remoteStage);
        configuration.editClientPath = kStandin;
        configuration.inspectorPath = kStandin;
        configuration.projectPath = "/work/Garden";
        configuration.scenePath = "/nowhere/Main.usda";
        configuration.revision = revision;
        configuration.projectTimingEnabled = true;
        // Read when the model is made, so a test has to set timingLogs_ before calling makeModel.
        configuration.timingLogsEnabled = timingLogs_;
        EditorModelServices services = testModelServices(*defaults_, scheduler_, clock_, log_.sink());
        services.randomSeed = 5;
        return std::make_unique<EditorModel>(configuration, services);
    }
    // A primed refresh: no request, the stage is normalised on a worker and
    // handed over queued.
    static void primedRefresh(EditorModel& model, const RemoteStageResponse& response) {
        // The spy is connected before the refresh starts, so the signal cannot be missed. A failed
        // wait ends only this function, not the calling test.
        QSignalSpy applied(&model, &EditorModel::stageApplied);
        model.refresh(true, std::nullopt, response);
        ASSERT_TRUE(applied.wait(kWaitCap));
    }

    // Declared first and so destroyed last: the folder is still there when the settings object
    // that uses a file in it goes away.
    TemporaryFolder folder_;
    std::unique_ptr<UserDefaults> defaults_;
    ManualMonotonicClock clock_;
    // Built on clock_, which therefore has to be declared above it.
    ManualScheduler scheduler_{clock_};
    CapturedLog log_;
    bool timingLogs_ = false;
};

// Runs a workspace switch in which the project result, if there is one, arrives before the stage.
// The result is parked until the stage completes the switch; then both are applied in one commit.
TEST_F(RefreshResultsTest, SeamlessCommitAppliesTheParkedResultsTogether) {
    const struct {
        const char* name;
        bool parkProject;
        bool currentGeneration;
        bool withProject;
        std::optional<std::string> failureMessage;
        // "deferred" means that the commit took no project result. A failed fetch still counts as
        // taken, so its row expects the generation "0".
        const char* projectGeneration;  // in the commit's timing line
        const char* workspace;
        std::size_t assets;
        const char* status;
    } cases[] = {
        {"project and stage", true, true, true, std::nullopt, "0", "feature", 1, "Loaded composed USD stage"},
        {"no project result", false, true, true, std::nullopt, "deferred", "main", 0, "Loaded composed USD stage"},
        {"older project result", true, false, true, std::nullopt, "deferred", "main", 0,
         "Loaded composed USD stage"},
        {"failed project fetch", true, true, false, std::string("Could not load the workspace"), "0", "main", 0,
         "Could not load the workspace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all rows, and the check at the end compares the full list of commit
        // lines.
        log_.clear();
        // Hosted (the stage from a server): a local project would list its
        // folder again when the switch ends.
        auto model = makeModel(10, "", "http://127.0.0.1:9/api/stage");
        // A shown stage, so only the switch itself makes the commit a first stage.
        model->applyRefreshResultNow(envelope(10, "before").stage, 10, 0, false, 0);
        // Keeps the active layer's identifier for the length of the switch; the commit has to
        // release it again.
        model->beginSeamlessWorkspaceTransition();
        EXPECT_TRUE(model->retainedWorkspaceActiveLayerIdentifier());
        if (c.parkProject) {
            RetainedWorkspaceProjectRefresh parked;
            if (c.withProject) parked.project = featureProject();
            // With one added, the number no longer matches the model's, and the commit must not
            // use the result.
            parked.generation = model->projectDataGeneration() + (c.currentGeneration ? 0 : 1);
            parked.failureMessage = c.failureMessage;
            model->retainWorkspaceProjectRefresh(parked);
            // Not ready without the stage: nothing is applied yet.
            EXPECT_EQ(model->currentWorkspace(), "main");
            EXPECT_TRUE(model->retainedWorkspaceProjectRefresh());
        }
        // This supplies the missing half and triggers the commit. Revision 4 replaces the shown
        // 10.
        primedRefresh(*model, envelope(4, "switched"));
        EXPECT_EQ(model->stage().sceneUri, "switched");
        EXPECT_EQ(model->revision(), 4u);  // a switch may land on a lower revision
        // After a failed project fetch the new stage is shown all the same, but the workspace
        // stays "main" and the failure message takes the place of the usual status.
        EXPECT_EQ(model->currentWorkspace(), c.workspace);
        EXPECT_EQ(model->projectAssets().size(), c.assets);
        EXPECT_EQ(model->status(), c.status);
        EXPECT_FALSE(model->seamlessWorkspaceTransitionInFlight());
        EXPECT_FALSE(model->retainedWorkspaceStageRefresh());
        EXPECT_FALSE(model->retainedWorkspaceActiveLayerIdentifier());
        // A result of another data generation stays parked, unused.
        EXPECT_EQ(model->retainedWorkspaceProjectRefresh().has_value(), c.parkProject && !c.currentGeneration);
        // The shown stage and the switch each ask for the project's metadata.
        EXPECT_EQ(model->projectMetadataRefreshDelays(), (std::vector<std::uint64_t>{40'000'000, 40'000'000}));
        // The edit helper follows the workspace the switch landed on.
        ASSERT_TRUE(model->persistentEditClient());
        EXPECT_EQ(model->persistentEditClient()->settings().workspace, c.workspace);
        EXPECT_EQ(log_.linesStartingWith("Vorn project timing: workspace UI snapshot commit "),
                  std::vector<std::string>{"Vorn project timing: workspace UI snapshot commit stageGeneration=" +
                                           std::to_string(model->refreshGeneration()) +
                                           " projectGeneration=" + c.projectGeneration});
    }
}

// Covers the other way a switch can end: no stage arrives. The parked project must still be
// applied, and every marker of the switch must be cleared, or the model would go on waiting for a
// commit.
TEST_F(RefreshResultsTest, AFailedRefreshEndsTheSwitchAndAppliesTheParkedProject) {
    ::setenv("EDITOR_STANDIN_MODE", "inspector-exit3", 1);
    auto model = makeModel();
    model->beginSeamlessWorkspaceTransition();
    RetainedWorkspaceProjectRefresh parked;
    parked.project = featureProject();
    parked.generation = model->projectDataGeneration();
    model->retainWorkspaceProjectRefresh(parked);
    // Both flags are set by hand so that the checks below can see the failure path clear them.
    model->setPreserveViewportDuringTransition(true);
    model->setStageRefreshInFlight(true);
    // Connected after the preparation, so a status change made there cannot be taken for the
    // outcome.
    QSignalSpy status(model.get(), &EditorModel::statusChanged);
    // No primed response is passed, so the inspector helper really runs, and it fails in the mode
    // set above.
    model->refresh(true);
    ASSERT_TRUE(status.wait(kWaitCap));
    EXPECT_EQ(model->status(), "Refresh failed: Nothing was changed. Try again, or return to your projects.");
    EXPECT_EQ(model->currentWorkspace(), "feature");
    EXPECT_EQ(model->projectAssets().size(), 1u);
    EXPECT_FALSE(model->seamlessWorkspaceTransitionInFlight());
    EXPECT_FALSE(model->retainedWorkspaceProjectRefresh());
    EXPECT_FALSE(model->retainedWorkspaceActiveLayerIdentifier());
    EXPECT_FALSE(model->preserveViewportDuringTransition());
    EXPECT_FALSE(model->stageRefreshInFlight());
    // A local project: no start-up error state.
    EXPECT_EQ(model->initialProjectError(), "");
}

// Takes one model through a preview, a restore, an ordinary later stage and a transition that
// keeps the viewport. The steps build on each other: the revision and status left by one are what
// the next starts from.
TEST_F(RefreshResultsTest, HistoryPreviewAndRestore) {
    auto model = makeModel(10);
    // A shown preview: an older revision is applied without lowering the revision.
    model->setWorkspaceHistoryPreview(WorkspaceHistoryPreviewState{});
    model->setWorkspaceHistoryPreviewLoading(true);
    model->applyRefreshResultNow(envelope(3, "preview").stage, 3, 0, false, 0);
    EXPECT_EQ(model->stage().sceneUri, "preview");
    EXPECT_EQ(model->revision(), 10u);
    // Revision 3 is below the model's 10, yet it must not be counted as a stale result that needs
    // another try.
    EXPECT_EQ(model->staleStageRefreshRetries(), 0);
    EXPECT_EQ(model->status(), "Viewing an earlier revision · Read-only");
    EXPECT_FALSE(model->workspaceHistoryPreviewLoading());
    EXPECT_TRUE(model->projectMetadataRefreshDelays().empty());  // the first stage, but a preview
    // The preview has to end here, or the restored stage would be applied as a preview too.
    model->setWorkspaceHistoryPreview(std::nullopt);

    // A restore: the restored stage is applied even when older, then the
    // viewport's reconnect ends the restore.
    model->markWorkspaceHistoryRestoreStageRefreshPending();
    // The first of two phases: applying the stage clears "pending" and sets "awaiting viewport".
    // The restore as a whole stays in flight until the viewport connects.
    model->applyRefreshResultNow(envelope(5, "restored").stage, 5, 0, false, 0);
    EXPECT_EQ(model->stage().sceneUri, "restored");
    EXPECT_EQ(model->status(), "Refreshing restored viewport");
    EXPECT_FALSE(model->workspaceHistoryRestoreStageRefreshPending());
    EXPECT_TRUE(model->workspaceHistoryRestoreAwaitingViewportFrame());
    EXPECT_TRUE(model->workspaceHistoryRestoreInFlight());
    // A lost connection does not count as the viewport's return, so the restore keeps waiting.
    model->viewportConnectionChanged(false);
    EXPECT_TRUE(model->workspaceHistoryRestoreAwaitingViewportFrame());
    model->viewportConnectionChanged(true);
    EXPECT_FALSE(model->workspaceHistoryRestoreAwaitingViewportFrame());
    EXPECT_FALSE(model->workspaceHistoryRestoreInFlight());
    EXPECT_EQ(model->status(), "Restored workspace as a new revision");
    // Later connects only log.
    model->setStatus("Ready");
    model->viewportConnectionChanged(true);
    EXPECT_EQ(model->status(), "Ready");

    // Outside a switch a later stage leaves the status as it is.
    model->applyRefreshResultNow(envelope(11, "later").stage, 11, 0, false, 0);
    EXPECT_EQ(model->status(), "Ready");
    EXPECT_EQ(model->revision(), 11u);
    // A transition that keeps the viewport applies an older stage at once.
    model->setPreserveViewportDuringTransition(true);
    model->setStageRefreshInFlight(true);
    // Applying the stage also ends the transition and the refresh. The revision stays 11, unlike
    // in a workspace switch, where the lower number is taken over.
    model->applyRefreshResultNow(envelope(2, "kept viewport").stage, 2, 0, false, 0);
    EXPECT_EQ(model->stage().sceneUri, "kept viewport");
    EXPECT_EQ(model->revision(), 11u);
    EXPECT_FALSE(model->preserveViewportDuringTransition());
    EXPECT_FALSE(model->stageRefreshInFlight());
}

// Checks how a response chooses the catalog's scope and whether the catalog counts as loaded, then
// how a newly created asset is merged with the lists that follow.
TEST_F(RefreshResultsTest, ProjectResponseScopeCatalogAndPendingCreations) {
    const struct {
        const char* name;
        std::optional<std::string> id;
        std::optional<std::string> path;
        std::optional<std::string> workspace;
        std::optional<bool> complete;
        // After the first bar comes the id, else the path, else the configured project path; after
        // the second, the workspace or "main". An empty id counts as absent, so the second row
        // gives "|Garden|main".
        const char* scopeKey;
        bool loading;
    } cases[] = {
        {"id and workspace", "p1", "Garden", "feature", true, "|p1|feature", false},
        {"empty id: the path", "", "Garden", std::nullopt, std::nullopt, "|Garden|main", false},
        {"neither: the configured project", std::nullopt, std::nullopt, "", false, "|/work/Garden|main", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hosted: a local project would answer the follow-up from its folder at once.
        auto model = makeModel(0, "", "http://127.0.0.1:9/api/stage");
        ProjectResponse response;
        response.id = c.id;
        response.path = c.path;
        response.workspace = c.workspace;
        response.assetCatalogComplete = c.complete;
        response.assets = {asset("Assets/a.usdz")};
        QSignalSpy loading(model.get(), &EditorModel::projectAssetCatalogLoadingChanged);
        model->applyRemoteProjectResponse(response);
        EXPECT_EQ(model->projectAssetCatalogStore().recentScopeKeys(), std::vector<std::string>{c.scopeKey});
        EXPECT_EQ(model->projectAssetCatalogLoading(), c.loading);
        // Only a change is signalled. A complete catalog turns loading from true to false, one
        // signal; an incomplete one leaves it true, none.
        EXPECT_EQ(loading.count(), c.loading ? 0 : 1);  // the catalog starts out loading
        // Only an explicit "not complete" asks for a follow-up. A response that says nothing about
        // completeness, as in the second row, counts as complete.
        EXPECT_EQ(model->projectMetadataRefreshDelays(),
                  c.loading ? std::vector<std::uint64_t>{250'000'000} : std::vector<std::uint64_t>{});
        EXPECT_EQ(model->currentWorkspace(), c.workspace && !c.workspace->empty() ? *c.workspace : "main");
    }

    // A creation the catalog does not list yet stays overlaid until it does.
    auto model = makeModel();
    model->insertPendingCreatedProjectAsset(asset("Assets/new.usdz"));
    ProjectResponse response;
    response.id = "p1";
    response.assets = {asset("Assets/a.usdz")};
    model->applyRemoteProjectResponse(response);
    // One asset from the response plus the one still pending.
    EXPECT_EQ(model->projectAssets().size(), 2u);
    EXPECT_EQ(model->pendingCreatedProjectAssets().size(), 1u);
    const std::uint64_t generation = model->clientDocumentBuildGeneration();
    model->applyRemoteProjectResponse(response);  // the same list: no rebuild
    EXPECT_EQ(model->clientDocumentBuildGeneration(), generation);
    // Once listed, the asset leaves the pending set and the count stays 2: the overlay must not
    // show it a second time beside the server's item.
    response.assets.push_back(asset("Assets/new.usdz"));
    model->applyRemoteProjectResponse(response);
    EXPECT_TRUE(model->pendingCreatedProjectAssets().empty());
    EXPECT_EQ(model->projectAssets().size(), 2u);
}

// Moves the manual clock through the minute a created asset may wait for its confirmation. Every
// row acts at 30 s and is checked one second before the deadline, at it, and long after it.
TEST_F(RefreshResultsTest, AnUnconfirmedCreationExpiresAfterAMinute) {
    constexpr std::uint64_t kSecond = 1'000'000'000;
    enum class Meanwhile { nothing, createdAgain, confirmed, discarded };
    const struct {
        const char* name;
        Meanwhile meanwhile;       // at 30 s
        // Creating the asset again at 30 s restarts the minute, hence 30 + 60 = 90.
        std::uint64_t expiresAt;   // seconds after the creation; 0: never
        std::size_t listedAfter;   // project assets once every task ran
    } cases[] = {
        {"unconfirmed", Meanwhile::nothing, 60, 0},
        {"created again", Meanwhile::createdAgain, 90, 0},
        {"confirmed by the catalog", Meanwhile::confirmed, 0, 1},
        // Withdrawing removes the row at once and leaves the status alone.
        {"discarded", Meanwhile::discarded, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        model->setStatus("Ready");
        ProjectAssetItem created = asset("Assets/new.usdz");
        model->insertPendingCreatedProjectAsset(created);
        ASSERT_EQ(model->projectAssets(), std::vector<ProjectAssetItem>{created});
        // The manual clock has not moved since the insertion, so the two times can be compared
        // exactly.
        EXPECT_EQ(model->pendingCreatedProjectAssets().at(created.path).createdAt, clock_.nowNanoseconds());
        scheduler_.advance(30 * kSecond);
        switch (c.meanwhile) {
            case Meanwhile::nothing: break;
            case Meanwhile::createdAgain: model->insertPendingCreatedProjectAsset(created); break;
            case Meanwhile::confirmed: {
                ProjectResponse response;
                ProjectAssetItem listed = created;
                // The listed item now differs from the created one, so confirmation cannot depend
                // on the two being equal.
                listed.contentHash = 42;  // what the server adds when it has the file
                response.assets = {listed};
                model->applyRemoteProjectResponse(response);
                break;
            }
            case Meanwhile::discarded: model->discardPendingCreatedProjectAsset(created.path); break;
        }
        // A second before the minute (from the last creation) nothing has happened.
        const std::uint64_t due = c.expiresAt == 0 ? 60 : c.expiresAt;
        scheduler_.advance((due - 30 - 1) * kSecond);
        EXPECT_EQ(model->projectAssets().size(), c.meanwhile == Meanwhile::discarded ? 0u : 1u);
        EXPECT_EQ(model->status(), "Ready");
        scheduler_.advance(kSecond);
        EXPECT_EQ(model->status(), c.expiresAt != 0 ? "Asset creation was not confirmed" : "Ready");
        // Runs whatever is still scheduled. A confirmed asset must survive this, while an expired
        // one must not come back.
        scheduler_.advance(120 * kSecond);
        EXPECT_TRUE(model->pendingCreatedProjectAssets().empty());
        EXPECT_EQ(model->projectAssets().size(), c.listedAfter);
        model.reset();
        // The rows share the scheduler, so a task left behind would run during the next row.
        EXPECT_EQ(scheduler_.pending(), 0u);
    }

    // A project switch drops the old scope's creations and their expiry.
    auto switching = makeModel();
    switching->setStatus("Ready");
    switching->insertPendingCreatedProjectAsset(asset("Assets/old.usdz"));
    // Clearing has to cancel the timer as well as the rows; otherwise the old project's expiry
    // would change the status shown for the new one.
    switching->clearProjectScopedPresentationForTransition();
    EXPECT_TRUE(switching->pendingCreatedProjectAssets().empty());
    // One second past the point at which the dropped creation would have expired.
    scheduler_.advance(61 * kSecond);
    EXPECT_EQ(switching->status(), "Ready");
    switching.reset();
    EXPECT_EQ(scheduler_.pending(), 0u);

    // Teardown cancels the expiry: the scheduler outlives the model.
    auto model = makeModel();
    model->insertPendingCreatedProjectAsset(asset("Assets/late.usdz"));
    // A task that survived this would run against a destroyed model.
    model.reset();
    EXPECT_EQ(scheduler_.pending(), 0u);
}

// Applies a full description, the same one again, one with a single change, and one that is nearly
// empty. The signal counts add up over all four, so each expected list shows which parts the
// latest step published.
TEST_F(RefreshResultsTest, AProjectDescriptionPublishesWhoWorksInIt) {
    auto model = makeModel();
    // Taken before anything is applied, to prove later that the description did not rename the
    // user.
    const std::string ownId = model->userId();
    const std::string ownName = model->userName();
    QSignalSpy ids(model.get(), &EditorModel::projectIdChanged);
    QSignalSpy scenes(model.get(), &EditorModel::projectScenesChanged);
    QSignalSpy clients(model.get(), &EditorModel::activeSceneClientsChanged);
    QSignalSpy agents(model.get(), &EditorModel::activeAgentsChanged);
    QSignalSpy comments(model.get(), &EditorModel::workspaceCommentsChanged);
    QSignalSpy profiles(model.get(), &EditorModel::userProfilesChanged);
    // The order is ids, scenes, clients, agents, comments, profiles; the expected lists below
    // follow it.
    const auto counts = [&] {
        return std::vector<qsizetype>{ids.count(),    scenes.count(),   clients.count(),
                                      agents.count(), comments.count(), profiles.count()};
    };

    ProjectResponse full;
    full.id = "p1";
    full.sceneRef = "Scenes/Main.usda";
    full.mainScene = "Scenes/Intro.usda";
    SceneClientSummary ann, bot;
    ann.id = "c1";
    ann.name = "Ann";
    ann.color = "#112233";
    bot.id = "a1";
    bot.name = "Bot";
    bot.kind = "ai";
    full.activeSceneClients = std::map<std::string, std::vector<SceneClientSummary>>{{"Scenes/Main.usda", {ann}}};
    full.activeAgents = std::vector<SceneClientSummary>{bot};
    ProjectWorkspaceComment comment;
    comment.id = "k1";
    comment.author = "Ann";
    comment.body = "Move the tree";
    full.workspaceComments = std::vector<ProjectWorkspaceComment>{comment};
    // Three profiles go in and two are expected afterwards: Ann's and the user's own. Ids are
    // normalised, "Ann Lee" to "ann-lee", and colours put in lower case; "!!!" leaves nothing to
    // use as an id.
    full.profiles = std::vector<UserProfileSummary>{
        {"Ann Lee", "Ann", std::nullopt, "#AABBCC"},
        {ownId, "Someone else", std::nullopt, "#000000"},  // never overrides the user's own profile
        {"!!!", "Nobody", std::nullopt, "#000000"},        // no usable id
    };
    model->applyProjectWorkspaceState(full);
    // The scene reference and the main scene both changed but share one signal, so scenes count 1
    // and not 2.
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(model->projectId(), "p1");
    EXPECT_EQ(model->projectSceneRef(), "Scenes/Main.usda");
    EXPECT_EQ(model->projectMainScene(), "Scenes/Intro.usda");
    EXPECT_EQ(model->activeSceneClients(), *full.activeSceneClients);
    EXPECT_EQ(model->activeAgents(), *full.activeAgents);
    EXPECT_EQ(model->workspaceComments(), *full.workspaceComments);
    // Searches by id, so the checks do not depend on the order of the merged list.
    const auto profileOf = [](const std::vector<UserProfileSummary>& list, const std::string& id) {
        for (const auto& profile : list) {
            if (profile.id == id) return std::optional<UserProfileSummary>(profile);
        }
        return std::optional<UserProfileSummary>();
    };
    // A copy, so the later comparison shows whether the model's own list has changed.
    const auto applied = model->userProfiles();
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(profileOf(applied, "ann-lee"), (UserProfileSummary{"ann-lee", "Ann", std::nullopt, "#aabbcc"}));
    ASSERT_TRUE(profileOf(applied, ownId));
    EXPECT_EQ(profileOf(applied, ownId)->displayName, ownName);

    // The same description again changes and stores nothing.
    model->applyProjectWorkspaceState(full);
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 1, 1, 1, 1}));

    // One client's colour differs: only the clients are published.
    ProjectResponse recoloured = full;
    (*recoloured.activeSceneClients)["Scenes/Main.usda"][0].color = "#445566";
    model->applyProjectWorkspaceState(recoloured);
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 1, 2, 1, 1, 1}));

    // Absent fields read as empty; absent profiles leave the known ones.
    ProjectResponse bare;
    bare.id = "p1";
    model->applyProjectWorkspaceState(bare);
    // Compared with the step before, scenes, clients, agents and comments each rise by one because
    // they were emptied. The id is the same and the profiles are absent, so those two stay at 1.
    EXPECT_EQ(counts(), (std::vector<qsizetype>{1, 2, 3, 2, 2, 1}));
    EXPECT_EQ(model->projectSceneRef(), "");
    EXPECT_EQ(model->projectMainScene(), "");
    EXPECT_TRUE(model->activeSceneClients().empty());
    EXPECT_TRUE(model->activeAgents().empty());
    EXPECT_TRUE(model->workspaceComments().empty());
    EXPECT_EQ(model->userProfiles(), applied);

    // The merged profiles were stored: a second model starts with them.
    model.reset();
    EXPECT_TRUE(profileOf(makeModel()->userProfiles(), "ann-lee"));
}

// Leaves the bounds unmarked, so an asset made here has none to publish unless the test sets
// hasBoundsMetadata.
UsdAsset stageAsset(std::uint64_t id, std::string source, std::string storeURI = "") {
    UsdAsset asset;
    asset.id = id;
    asset.source = std::move(source);
    asset.storeURI = std::move(storeURI);
    return asset;
}

// Publishes one list of stage assets under four configurations. Only a hosted project takes them
// over, and only those that are files inside the project folder.
TEST_F(RefreshResultsTest, StageAssetsOfAHostedProjectJoinTheProjectList) {
    const struct {
        const char* server;
        const char* remoteStage;
        bool publishes;
    } scopes[] = {
        {"", "", false},
        {" \n", "\t ", false},
        {"https://vorn.example", "", true},
        {"", "https://vorn.example/api/stage", true},
    };
    for (const auto& scope : scopes) {
        SCOPED_TRACE(std::string("server=\"") + scope.server + "\" remote=\"" + scope.remoteStage + "\"");
        auto model = makeModel(0, scope.server, scope.remoteStage);
        // The server's item of a path the stage reports too.
        ProjectResponse response;
        response.id = "p1";
        ProjectAssetItem known = asset("Assets/known.fbx");
        known.folder = "Assets";
        known.cooked = true;
        known.contentHash = 7;
        known.contentUrl = "https://vorn.example/content/7";
        response.assets = {known};
        model->applyRemoteProjectResponse(response);

        UsdAsset bounded = stageAsset(11, "/work/Garden/Assets/known.fbx");
        bounded.hasBoundsMetadata = true;
        bounded.boundsCenter = {1, 2, 3};
        bounded.boundsDimensions = {4, 5, 6};
        UsdAsset unbounded = stageAsset(12, "/work/Garden/Assets/Props/crate.usdz");
        unbounded.boundsCenter = {9, 9, 9};  // stand-ins: never published
        // Seven assets yield three rows: 11 updates the known item, 12 and 17 are added. 13
        // repeats the path of 12, and the first one wins. 14 comes from a store, 15 lies outside
        // the project folder, and 16 is a prim path and not a file.
        const std::vector<UsdAsset> stageAssets{
            bounded,
            unbounded,
            stageAsset(13, "/work/Garden/Assets/Props/crate.usdz"),  // the same path again
            stageAsset(14, "/work/Garden/Assets/cube.usda", "tovel-store://builtin/cube"),
            stageAsset(15, "/elsewhere/rock.png"),
            stageAsset(16, "/World/Looks/Wood"),
            stageAsset(17, "/work/Garden/Textures/wood.PNG"),
        };
        const std::uint64_t generation = model->clientDocumentBuildGeneration();
        model->publishProjectAssetsFromStage(stageAssets);
        if (!scope.publishes) {
            EXPECT_EQ(model->projectAssets(), std::vector<ProjectAssetItem>{known});
            // An unchanged generation shows that the call did not rebuild the client document
            // either.
            EXPECT_EQ(model->clientDocumentBuildGeneration(), generation);
            continue;
        }
        // The stage adds only bounds and runtime id. What the server said, such as the hash, the
        // content address and the kind "Mesh", has to be kept.
        ProjectAssetItem updated = known;
        updated.boundsCenter = std::vector<double>{1, 2, 3};
        updated.boundsDimensions = std::vector<double>{4, 5, 6};
        updated.runtimeAssetId = 11;
        // Spells out the fields derived from a stage path: relative to the project folder, split
        // into folder and name, with the kind taken from the extension whatever its case, so
        // ".PNG" gives "Image".
        const auto fromStage = [](std::string path, std::string name, std::string folder, std::string kind,
                                  std::uint64_t runtimeId) {
            ProjectAssetItem item;
            item.path = std::move(path);
            item.name = std::move(name);
            item.folder = std::move(folder);
            item.kind = std::move(kind);
            item.runtimeAssetId = runtimeId;
            return item;
        };
        EXPECT_EQ(model->projectAssets(),
                  (std::vector<ProjectAssetItem>{
                      updated, fromStage("Assets/Props/crate.usdz", "crate.usdz", "Assets/Props", "USDZ", 12),
                      fromStage("Textures/wood.PNG", "wood.PNG", "Textures", "Image", 17)}));
        EXPECT_NE(model->clientDocumentBuildGeneration(), generation);

        // The same stage again changes nothing and rebuilds nothing.
        const std::uint64_t published = model->clientDocumentBuildGeneration();
        model->publishProjectAssetsFromStage(stageAssets);
        EXPECT_EQ(model->clientDocumentBuildGeneration(), published);
        EXPECT_EQ(model->projectAssets().size(), 3u);
    }
}

// Covers what the end of a refresh leaves behind: the log lines with their threshold, and the
// asset pointers that are no longer resolving.
TEST_F(RefreshResultsTest, TimingLinesAndResolvedAssetPointers) {
    timingLogs_ = true;
    auto model = makeModel();
    // The flag decides whether a refresh ends the wait. A and B end with the next refresh, while C
    // stays until something else ends it.
    model->beginResolvingAssetPointers({"/World/A", "/World/B"}, true);
    model->beginResolvingAssetPointers({"/World/C"}, false);
    QSignalSpy resolving(model.get(), &EditorModel::resolvingAssetPointersChanged);
    const struct {
        std::uint64_t elapsed;
        std::size_t timingLines;
    } cases[] = {{8'000'000, 0}, {8'000'001, 1}};
    for (const auto& c : cases) {
        log_.clear();
        model->applyRefreshResultNow(StageInspection{}, std::nullopt, 7, false, c.elapsed);
        const auto timing = log_.linesStartingWith("Tovel editor timing stage-refresh ");
        ASSERT_EQ(timing.size(), c.timingLines);
        if (!timing.empty()) {
            EXPECT_EQ(timing[0], "Tovel editor timing stage-refresh 8000us");
        }
        const auto phases = log_.linesStartingWith("Vorn project timing: stage refresh phase=");
        // The phase lines do not depend on the threshold and appear in both rows. Their times are
        // 0.0 because the manual clock stands still.
        EXPECT_EQ(phases, (std::vector<std::string>{
                              "Vorn project timing: stage refresh phase=publish-stage phaseMs=0.0 totalMs=0.0",
                              "Vorn project timing: stage refresh phase=active-layer phaseMs=0.0 totalMs=0.0",
                              "Vorn project timing: stage refresh phase=drafts phaseMs=0.0 totalMs=0.0",
                              "Vorn project timing: stage refresh phase=finish-state phaseMs=0.0 totalMs=0.0"}));
    }
    // The pointers waiting for a refresh ended with the first one, one change each.
    EXPECT_EQ(resolving.count(), 2);
    EXPECT_EQ(model->resolvingAssetPointers(), std::set<std::string>{"/World/C"});
}

}  // namespace
}  // namespace tovel::editor
