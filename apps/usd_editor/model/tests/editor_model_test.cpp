// The editor model offscreen with the manual scheduler and clock: creation
// from the configuration and the user defaults, published fields, the
// client document's coalescing, and stage refreshes with real children (the
// stage inspector on a copy of the sample, stand-ins for its failures).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "apps/usd_editor/model/tests/qt_test_application.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "apps/usd_editor/model/process/run_process.hpp"
#include "apps/usd_editor/model/stage_normalisation.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/null_viewport_host.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"
#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {
namespace {

const std::string kStandin = TOVEL_EDITOR_HELPER_STANDIN;
const std::string kInspector = TOVEL_EDITOR_INSPECTOR;
const std::string kSample = TOVEL_EDITOR_SAMPLE;
constexpr int kWaitCap = 60000;  // a cap on waiting for a child's result, never a margin

// Models are locals of the test bodies, so they are destroyed before the settings, clock,
// scheduler and log held here. A test that keeps a model in a longer-lived place would break that
// order.
class EditorModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The spies wait by running an event loop, which needs an application object, so it has to
        // exist before a test gets to its first wait.
        qtTestApplication();
        // Stored under the test's own folder, so settings written by one test reach neither
        // another test nor the user's real settings.
        defaults_ = std::make_unique<UserDefaults>(folder_.path() / "config" / "vorn" / "TovelUsdEditor.json");
        ::setenv("EDITOR_STANDIN_MODE", "record", 1);
        ::unsetenv("EDITOR_STANDIN_RECORD");
    }
    // Returns a copy for the test to adjust before it builds a model. Changing that copy
    // afterwards is no way to reconfigure a model.
    EditorConfiguration configuration() const {
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder_.path().string());
        configuration.projectServerURL = "";
        configuration.editClientPath = kStandin;
        configuration.inspectorPath = kInspector;
        return configuration;
    }
    // Models made in the same test share one settings store, which is how a second model can read
    // what a first one wrote. The log callback captures the fixture, so a model must not outlive
    // it.
    std::unique_ptr<EditorModel> makeModel(const EditorConfiguration& configuration) {
        EditorModelServices services = testModelServices(
            *defaults_, scheduler_, clock_, [this](const std::string& line) { logged_.push_back(line); });
        // The same seed for each model, so random draws taken from it repeat from run to run.
        services.randomSeed = 3;
        return std::make_unique<EditorModel>(configuration, services);
    }
    // Runs the client document's coalescing delay and waits for the publication.
    void publishDocument(EditorModel& model) {
        // QSignalSpy::wait counts only signals that arrive while it is waiting. This works because
        // the publication comes through the event loop after advance returns; one emitted inside
        // advance would leave the wait to run to its cap.
        QSignalSpy published(&model.clientDocument(), &EditorClientDocumentState::snapshotChanged);
        // 8 ms, the whole coalescing delay. A request made just before this call is therefore due
        // by the end of it.
        scheduler_.advance(8'000'000);
        ASSERT_TRUE(published.wait(kWaitCap));
    }
    // A refresh's outcome: the stage applied or the status set by a failure.
    void waitForRefresh(EditorModel& model) {
        // The first status change to arrive ends the wait, whatever its text, so callers check the
        // status themselves. No events may run between starting the refresh and this call, or the
        // change could pass before the spy exists. A timeout leaves only this helper, since
        // ASSERT_TRUE returns from the function it stands in, and the test body goes on.
        QSignalSpy status(&model, &EditorModel::statusChanged);
        ASSERT_TRUE(status.wait(kWaitCap));
    }

    // Declared first and so destroyed last, after the settings store whose file lies inside it.
    TemporaryFolder folder_;
    std::unique_ptr<UserDefaults> defaults_;
    ManualMonotonicClock clock_;
    // Built from clock_, which has to be declared above it because members are initialised in
    // declaration order.
    ManualScheduler scheduler_{clock_};
    std::vector<std::string> logged_;
};

TEST_F(EditorModelTest, LaunchScopeAndSceneResolution) {
    HostedProjectLaunchScopeStore store(*defaults_);
    const std::string server = "https://vorn.example";
    // The scope is saved for this server URL, which the configuration of each row then names as
    // well.
    store.save({"p1", "/work/Garden", "Scenes/Main.usda", ""}, server);
    const struct {
        const char* projectId;
        const char* projectPath;
        const char* scenePath;
        const char* expectedId;
        const char* expectedPath;
        const char* expectedScene;
        const char* expectedWorkspace;
    } cases[] = {
        // No target: the scope's project, path and scene in workspace "main".
        {"", "", "", "p1", "/work/Garden", "/work/Garden/Scenes/Main.usda", "main"},
        // Another project id: the scope is ignored.
        {"p2", "", "x.usda", "p2", "", "x.usda", "main"},
        // Same id: only empty fields are filled.
        {"p1", "", "/abs/s.usda", "p1", "/work/Garden", "/abs/s.usda", "main"},
        {"p1", "/mine", "", "p1", "/mine", "/work/Garden/Scenes/Main.usda", "main"},
        // A relative scene climbs out of the project folder.
        {"p1", "/a/Proj", "../Other/s.usda", "p1", "/a/Proj", "/a/Other/s.usda", "main"},
    };
    // In the fourth row only the scene is missing. It is filled from the scope and resolved
    // against the scope's own folder, giving /work/Garden/Scenes/Main.usda, although the project
    // path stays at the configured /mine. A relative scene given in the configuration, as in the
    // last row, is resolved against the configured path instead.
    for (const auto& c : cases) {
        // The local variable hides the method of the same name from its own initialiser on, so the
        // call needs "this->".
        auto configuration = this->configuration();
        configuration.projectServerURL = server;
        configuration.address = "grpc://127.0.0.1:50051";
        configuration.projectId = c.projectId;
        configuration.projectPath = c.projectPath;
        configuration.scenePath = c.scenePath;
        configuration.workspace = "feature";
        auto model = makeModel(configuration);
        EXPECT_EQ(model->projectId(), c.expectedId) << c.scenePath;
        EXPECT_EQ(model->configuration().projectPath, c.expectedPath) << c.scenePath;
        EXPECT_EQ(model->configuration().scenePath, c.expectedScene) << c.scenePath;
        // With no project id the configured "feature" is replaced along with the rest of the
        // target. A configured id keeps it, even when that id is the saved p1.
        if (std::string(c.projectId).empty()) EXPECT_EQ(model->currentWorkspace(), c.expectedWorkspace);
        else EXPECT_EQ(model->currentWorkspace(), "feature");
    }
}

// Stored identity values are cleaned when the model is created: a name of blanks counts as none
// and gives the default, "Alice Smith" becomes the id "alice-smith", and the colour is put in
// lower case.
TEST_F(EditorModelTest, IdentityClientIdAndTimingSwitch) {
    defaults_->setText("tovel.editor.userName", "   ");
    defaults_->setText("tovel.editor.userId", "Alice Smith");
    defaults_->setText("tovel.editor.userColor", "#ABCDEF");
    defaults_->setData("tovel.editor.userProfiles",
                       R"([{"id":"alice-smith","displayName":"Old","color":"#000000"},
                           {"id":"alice-smith","displayName":"Older","color":"#000000"},
                           {"id":"bob","displayName":"Bob","color":"#111111"}])");
    auto model = makeModel(configuration());
    EXPECT_EQ(model->userName(), "Vorn User");
    EXPECT_EQ(model->userId(), "alice-smith");
    EXPECT_EQ(model->userColor(), "#abcdef");
    // Three profiles are stored and two carry the user's own id. Both of those go and the current
    // identity is added at the end, which leaves bob first and then alice-smith under the new
    // display name.
    ASSERT_EQ(model->userProfiles().size(), 2u);
    EXPECT_EQ(model->userProfiles()[0].id, "bob");
    EXPECT_EQ(model->userProfiles()[1].displayName, "Vorn User");
    const std::string& clientId = model->configuration().clientId;
    // No client id was configured, so one is generated: the fixed prefix followed by 36
    // characters. The configured "my-client" further down is taken unchanged.
    ASSERT_EQ(clientId.size(), std::string("tovel-usd-editor-").size() + 36);
    EXPECT_EQ(clientId.rfind("tovel-usd-editor-", 0), 0u);
    // find_first_of treats its argument as a set of characters, so this looks for any single
    // upper-case letter from A to F in the whole id.
    EXPECT_EQ(clientId.find_first_of("ABCDEF"), std::string::npos);

    auto custom = configuration();
    custom.clientId = "my-client";
    EXPECT_EQ(makeModel(custom)->configuration().clientId, "my-client");

    // Both values are tried, so a switch stuck at either one would fail.
    for (const bool on : {false, true}) {
        auto timed = configuration();
        timed.projectTimingEnabled = on;
        EXPECT_EQ(makeModel(timed)->projectTimingEnabled(), on);
    }
}

TEST_F(EditorModelTest, SettingsAreReadBackByASecondModel) {
    {
        // The inner block destroys this model before the second is created, so whatever the second
        // one reports has to come from the settings store.
        auto model = makeModel(configuration());
        model->setHierarchyOrder(HierarchyOrder::scene);
        model->setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::folders);
        model->setSnapEnabled(true);
        model->setSnapAlignToSurface(true);
        model->setShowHierarchyStatus(true);
        // The two switches turned on above appear as 1. The numbers were not set here, so they are
        // the starting values, and a changed default would show up in this line.
        EXPECT_EQ(model->snapSettingsLine(), "snap|1|0|1|0.25|15|0.1|0");
    }
    auto second = makeModel(configuration());
    EXPECT_EQ(second->hierarchyOrder(), HierarchyOrder::scene);
    EXPECT_EQ(second->projectAssetBrowserOrganization(), ProjectAssetBrowserOrganization::folders);
    EXPECT_TRUE(second->snapFlags().enabled);
    EXPECT_TRUE(second->snapFlags().alignToSurface);
    EXPECT_FALSE(second->snapFlags().surfaceMode);
    EXPECT_TRUE(second->showHierarchyStatus());
    // An assignment of the same order writes nothing: a hand edit survives it.
    defaults_->setText("VornEditor.hierarchyOrder", "hand-edited");
    second->setHierarchyOrder(HierarchyOrder::scene);
    EXPECT_EQ(defaults_->text("VornEditor.hierarchyOrder"), "hand-edited");
}

TEST_F(EditorModelTest, RevisionBurstGivesOneEpochAfterACalmSecond) {
    auto model = makeModel(configuration());
    QSignalSpy epoch(model.get(), &EditorModel::composedPreviewRefreshEpochChanged);
    // Assigning the current revision is not a change and must not start the delay: two full
    // seconds pass without an epoch.
    model->setRevision(model->revision());
    scheduler_.advance(2'000'000'000);
    EXPECT_EQ(epoch.count(), 0);
    for (int i = 0; i < 5; ++i) {
        model->setRevision(model->revision() + 1);
        scheduler_.advance(100'000'000);
    }
    // The five changes fall at 0, 0.1, 0.2, 0.3 and 0.4 s and the loop ends at 0.5 s. This step
    // reaches 1.399999999 s, one nanosecond short of a second after the last change; the next one
    // completes it. A delay counted from the first change would have fired at 1 s.
    scheduler_.advance(899'999'999);
    EXPECT_EQ(epoch.count(), 0);
    scheduler_.advance(1);
    EXPECT_EQ(epoch.count(), 1);
    EXPECT_EQ(model->composedPreviewRefreshEpoch(), 1);
    // The delay runs once per burst; a repeating timer would add more epochs during these five
    // seconds.
    scheduler_.advance(5'000'000'000);
    EXPECT_EQ(epoch.count(), 1);
}

TEST_F(EditorModelTest, WorkspacePresentationRepublishesOnlyChanges) {
    auto model = makeModel(configuration());
    QSignalSpy presented(&model->workspacePresentation(), &WorkspacePresentationState::snapshotChanged);
    std::vector<ProjectWorkspaceSummary> workspaces(1);
    workspaces[0].id = "main";
    workspaces[0].name = "Main";
    model->setWorkspaces(workspaces);
    EXPECT_EQ(presented.count(), 1);
    // The same content handed over again raises no signal, while a difference in one field, the
    // client count below, is enough for one.
    model->setWorkspaces(workspaces);
    EXPECT_EQ(presented.count(), 1);
    workspaces[0].activeClientCount = 2;
    model->setWorkspaces(workspaces);
    EXPECT_EQ(presented.count(), 2);
    // Kept in a named variable so that it lives until the end of the test and covers the workspace
    // change that follows.
    const auto suppressed = model->suppressWorkspacePresentationUpdates();
    model->setCurrentWorkspace("other");
    EXPECT_EQ(presented.count(), 2);
}

TEST_F(EditorModelTest, ClientDocumentRebuildsCoalesceAndDropStaleGenerations) {
    auto model = makeModel(configuration());
    auto& document = model->clientDocument();
    QSignalSpy hierarchy(&document.hierarchyProjection(), &EditorClientDocumentProjectionState::revisionChanged);
    QSignalSpy project(&document.projectProjection(), &EditorClientDocumentProjectionState::revisionChanged);
    StageInspection stage;
    stage.sceneUri = "a";
    model->setStage(stage);
    scheduler_.advance(2'000'000);
    // This asks for the project part only, yet both projections move below. The replacement task
    // takes over the hierarchy part still owed from setStage; dropping it would leave the
    // hierarchy on the old stage.
    model->scheduleClientDocumentRebuild(false, true);
    // The second request came at 2 ms and starts the 8 ms again, so it is due at 10 ms. This stops
    // at 9.999999 ms, well past the 8 ms at which the first task would have run.
    scheduler_.advance(7'999'999);
    EXPECT_EQ(scheduler_.pending(), 1u);  // the first request's task was cancelled
    publishDocument(*model);
    EXPECT_EQ(hierarchy.count(), 1);
    EXPECT_EQ(project.count(), 1);
    EXPECT_EQ(document.snapshot()->stage.sceneUri, "a");
    // Only the project flag: the hierarchy pane is left alone.
    model->scheduleClientDocumentRebuild(false, true);
    publishDocument(*model);
    EXPECT_EQ(hierarchy.count(), 1);
    EXPECT_EQ(project.count(), 2);
}

// Whether a helper is created depends on the target: a project id with only a relative scene
// leaves nothing local to edit, while an absolute scene without a project id does.
TEST_F(EditorModelTest, HostedProjectWithoutLocalFilesStartsNoHelper) {
    auto hosted = configuration();
    hosted.projectId = "p1";
    hosted.scenePath = "Scenes/Main.usda";
    EXPECT_EQ(makeModel(hosted)->persistentEditClient(), nullptr);
    auto local = configuration();
    local.scenePath = "/abs/Main.usda";
    EXPECT_NE(makeModel(local)->persistentEditClient(), nullptr);
}

TEST_F(EditorModelTest, LocalRefreshAppliesTheInspectorsStage) {
    const auto project = folder_.path() / "Garden.tovelproject";
    // The inspector is run on a copy, so nothing a run leaves in the project reaches the shared
    // sample.
    std::filesystem::copy(kSample, project, std::filesystem::copy_options::recursive);
    auto configuration = this->configuration();
    // Timing has to be on for the log line checked at the end of this test.
    configuration.projectTimingEnabled = true;
    configuration.projectPath = project.string();
    configuration.scenePath = "Scenes/Main.usda";
    // The inspector's first run on a project cooks it, and a later run reads
    // some records back from that cook; warm it so both runs below agree.
    (void)runProcess(kInspector, {(project / "Scenes/Main.usda").string()}, "", false);
    auto model = makeModel(configuration);
    model->startInitialRefresh();
    // Still loading straight after the call, because the result is delivered through the event
    // loop, which has not run yet.
    EXPECT_TRUE(model->initialStageLoadInFlight());
    waitForRefresh(*model);
    EXPECT_EQ(model->status(), "Loaded composed USD stage");
    EXPECT_FALSE(model->initialStageLoadInFlight());
    // The expected stage takes the same route as the model's: the inspector's output, decoded and
    // then normalised. The comparison therefore covers how the model runs the inspector and
    // applies its result, not whether the inspector reads the scene correctly.
    const StageInspection expected = normalizedAuthoringStage(
        decode_record<StageInspection>(runProcess(kInspector, {(project / "Scenes/Main.usda").string()}, "", false)));
    EXPECT_EQ(model->stage(), expected);
    EXPECT_FALSE(model->stage().rootPrims.empty());
    EXPECT_EQ(model->layerPaneLayers(), expected.layers);
    // Applying the stage only schedules the client document. The projections hold it once the
    // delay has run and the rebuilt document has been published.
    publishDocument(*model);
    EXPECT_EQ(model->clientDocument().hierarchyProjection().snapshot()->stage, expected);
    EXPECT_EQ(model->clientDocument().projectProjection().snapshot()->stage, expected);
    // The whole line has to match, including the generation, which is 1 because this is the
    // model's first refresh.
    EXPECT_NE(std::find(logged_.begin(), logged_.end(), "Vorn project timing: stage refresh completed generation=1"),
              logged_.end());
}

TEST_F(EditorModelTest, FailedRefreshesKeepTheStage) {
    for (const char* mode : {"inspector-exit3", "inspector-nonjson", "inspector-deep"}) {
        ::setenv("EDITOR_STANDIN_MODE", mode, 1);
        auto configuration = this->configuration();
        configuration.inspectorPath = kStandin;
        configuration.scenePath = "/nowhere/Main.usda";
        auto model = makeModel(configuration);
        // A recognisable stage set before the refresh. If a failed run cleared or replaced the
        // stage, its URI would no longer be "kept".
        StageInspection kept;
        kept.sceneUri = "kept";
        model->setStage(kept);
        model->refresh(false);
        waitForRefresh(*model);
        EXPECT_EQ(model->status().rfind("Refresh failed: ", 0), 0u) << mode << ": " << model->status();
        EXPECT_EQ(model->stage().sceneUri, "kept") << mode;
    }
    // Here the program does not exist, so the failure lies in starting it and not in its output.
    // It has to be reported the same way, as a status change that arrives after refresh has
    // returned.
    auto missing = configuration();
    missing.inspectorPath = "/nonexistent/tovel_usd_inspector";
    missing.scenePath = "/nowhere/Main.usda";
    auto model = makeModel(missing);
    model->refresh(false);
    waitForRefresh(*model);
    EXPECT_EQ(model->status().rfind("Refresh failed: ", 0), 0u) << model->status();
}

TEST_F(EditorModelTest, ASupersedingRefreshStopsTheFirstRun) {
    ::setenv("EDITOR_STANDIN_MODE", "inspector-block", 1);
    const std::string record = (folder_.path() / "record.txt").string();
    ::setenv("EDITOR_STANDIN_RECORD", record.c_str(), 1);
    auto configuration = this->configuration();
    configuration.inspectorPath = kStandin;
    configuration.scenePath = "/nowhere/Main.usda";
    auto model = makeModel(configuration);
    model->refresh(false);
    // The first run is up once it has recorded its start.
    while (!std::filesystem::exists(record)) QCoreApplication::processEvents();
    ::setenv("EDITOR_STANDIN_MODE", "inspector-exit3", 1);
    // The mode was changed after the first child had started with its own copy of the environment,
    // so that one stays blocked while the new one exits with an error.
    model->refresh(false);
    EXPECT_EQ(model->refreshGeneration(), 2u);
    waitForRefresh(*model);
    // The second run's failure is the one reported; the stopped first run never is.
    EXPECT_EQ(model->status(), "Refresh failed: Nothing was changed. Try again, or return to your projects.");
    // The status holds only the latest text and could hide an earlier report. The log keeps each
    // line, so a failure logged for the stopped run would appear here as a second entry.
    std::vector<std::string> failures;
    for (const auto& line : logged_) {
        if (line.rfind("Vorn editor connection failure ", 0) == 0) failures.push_back(line);
    }
    EXPECT_EQ(failures, std::vector<std::string>{"Vorn editor connection failure code=request_failed "
                                                 "domain=TovelUsdEditor nativeCode=3 "
                                                 "diagnostic=OpenUSD could not open scene\n"});
}

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

class EditorModelApplyTest : public EditorModelTest {};

// The scene URI serves as a label that shows which of several results the model holds.
StageInspection namedStage(const std::string& uri) {
    StageInspection stage;
    stage.sceneUri = uri;
    return stage;
}

TEST_F(EditorModelApplyTest, StaleResultsAreDroppedEightTimesThenApplied) {
    ::setenv("EDITOR_STANDIN_MODE", "inspector-exit3", 1);
    auto configuration = this->configuration();
    configuration.inspectorPath = kStandin;
    configuration.revision = 10;
    auto model = makeModel(configuration);
    model->applyRefreshResultNow(namedStage("same"), 10, 1, false, 0);
    EXPECT_EQ(model->stage().sceneUri, "same");  // equal revision: applied, revision unchanged
    EXPECT_EQ(model->revision(), 10u);
    // The model is at revision 10 and these results carry 9, so each is dropped and counted, from
    // 1 up to 8. The ninth is let through, so a source that keeps answering with an older revision
    // cannot hold the stage back for good, and the count returns to 0.
    for (int i = 1; i <= 8; ++i) {
        model->applyRefreshResultNow(namedStage("old"), 9, 1, false, 0);
        EXPECT_EQ(model->stage().sceneUri, "same") << i;
        EXPECT_EQ(model->staleStageRefreshRetries(), i);
    }
    model->applyRefreshResultNow(namedStage("old"), 9, 1, false, 0);
    EXPECT_EQ(model->stage().sceneUri, "old");
    EXPECT_EQ(model->revision(), 10u);  // applied without lowering the revision
    EXPECT_EQ(model->staleStageRefreshRetries(), 0);
    // A result without a revision cannot be compared, so it is applied at once and leaves the
    // revision at 10.
    model->applyRefreshResultNow(namedStage("local"), std::nullopt, 1, false, 0);
    EXPECT_EQ(model->stage().sceneUri, "local");
    EXPECT_EQ(model->revision(), 10u);
}

TEST_F(EditorModelApplyTest, ScheduledRefreshesCoalesceAndWaitForQuiet) {
    ::setenv("EDITOR_STANDIN_MODE", "inspector-exit3", 1);
    auto configuration = this->configuration();
    configuration.inspectorPath = kStandin;
    auto model = makeModel(configuration);
    // Read from the model instead of assumed, so the checks below count only the refreshes this
    // test causes.
    const std::uint64_t start = model->refreshGeneration();
    model->scheduleStageRefresh(0.25);
    scheduler_.advance(200'000'000);
    model->scheduleStageRefresh(0.25);  // replaces the first
    model->noteViewportTransformActivity();
    // The second request and the viewport activity both fall at 0.2 s, so this reaches 0.45 s,
    // when the request is due. The refresh still waits for 0.35 s of quiet and so starts at 0.55
    // s, which the next two steps approach to within a nanosecond and then reach.
    scheduler_.advance(250'000'000);
    EXPECT_EQ(model->refreshGeneration(), start);  // 0.25 s passed, but only 0.25 s of quiet
    scheduler_.advance(99'999'999);
    EXPECT_EQ(model->refreshGeneration(), start);
    scheduler_.advance(1);
    // The generation rises when a refresh starts, so it can be checked before the child has given
    // any result.
    EXPECT_EQ(model->refreshGeneration(), start + 1);  // one refresh, 0.35 s after the activity
    waitForRefresh(*model);
    // Five more seconds show that neither the replaced request nor the postponed one left a task
    // behind.
    scheduler_.advance(5'000'000'000);
    EXPECT_EQ(model->refreshGeneration(), start + 1);
}

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

class EditorModelIndexTest : public EditorModelTest {
protected:
    // The entity path stays empty unless given. A prim that has one can be selected by it:
    // "/World/A" below is selected as "/e/A".
    static UsdPrimDetail prim(const std::string& path, const std::string& entityPath = "") {
        UsdPrimDetail detail;
        detail.path = path;
        detail.entityPath = entityPath;
        return detail;
    }
    // Setting the stage schedules a rebuild of the client document, and publishDocument then
    // carries it out. Checks made afterwards see the new stage and the document built from it.
    void publish(EditorModel& model, std::vector<UsdPrimDetail> prims) {
        StageInspection stage;
        stage.prims = std::move(prims);
        model.setStage(stage);
        publishDocument(model);
    }
};

TEST_F(EditorModelIndexTest, SelectionFollowsTheStage) {
    auto model = makeModel(configuration());
    // An empty selection on a stage with "/World" becomes "/World".
    publish(*model, {prim("/Other"), prim("/World"), prim("/World/A", "/e/A"), prim("/World/B")});
    EXPECT_EQ(model->session().sceneSelection().primaryPath(), "/World");
    EXPECT_EQ(model->session().sceneSelection().paths(), std::vector<std::string>{"/World"});
    // Several prims of which the primary vanished: the rest stay, the first leads.
    model->session().applySceneSelection("/World/Gone", {"/World/Gone", "/e/A", "/World/B"}, true);
    publish(*model, {prim("/Other"), prim("/World"), prim("/World/A", "/e/A"), prim("/World/B")});
    // "/World/Gone" matches no prim and is dropped, while "/e/A" is kept because it matches an
    // entity path. Since something survived, "/World" is not chosen, although the stage has it.
    EXPECT_EQ(model->session().sceneSelection().primaryPath(), "/e/A");
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as a separator between macro arguments.
    EXPECT_EQ(model->session().sceneSelection().paths(), (std::vector<std::string>{"/e/A", "/World/B"}));
    EXPECT_EQ(model->presentation().selectedPrimPath(), "/e/A");
    // Everything vanished and no "/World": the first prim.
    publish(*model, {prim("/First"), prim("/Second")});
    EXPECT_EQ(model->session().sceneSelection().paths(), std::vector<std::string>{"/First"});
    // With a project asset in the inspector the prim selection follows, the presentation store does not.
    model->selectProjectAsset(ProjectAssetSelectionKind::project, "Assets/a.usda");
    publish(*model, {prim("/Second")});
    // "/First" has left the stage, so the session moves on to "/Second". The presentation store
    // keeps "/First", and the inspector stays on the asset the user picked.
    EXPECT_EQ(model->session().sceneSelection().primaryPath(), "/Second");
    EXPECT_EQ(model->presentation().selectedPrimPath(), "/First");
    EXPECT_TRUE(model->session().inspector().target().projectAsset);
    // An empty stage: an empty selection.
    publish(*model, {});
    EXPECT_EQ(model->session().sceneSelection().primaryPath(), "");
    EXPECT_TRUE(model->session().sceneSelection().paths().empty());
}

TEST_F(EditorModelIndexTest, PendingCreatedAssetsLiveUnderAMinute) {
    auto model = makeModel(configuration());
    UsdAsset material;
    material.path = "/World/TovelAssets/NewMaterial";
    material.kind = "material";
    model->addPendingCreatedAsset(material);
    clock_.advance(59'900'000'000);
    EXPECT_EQ(model->activePendingCreatedAssets().size(), 1u);
    // The builder's stage carries it until the stage lists it.
    model->scheduleClientDocumentRebuild(true, false);
    publishDocument(*model);
    // The stage is empty, so this one material can only come from the list of pending assets.
    EXPECT_EQ(model->clientDocument().snapshot()->materialAssets.size(), 1u);
    // 59.9 s plus this 0.1 s brings the asset's age to at least 60 s, and it is no longer
    // returned.
    clock_.advance(100'000'000);
    EXPECT_TRUE(model->activePendingCreatedAssets().empty());
    // The first entry has expired, so a live one is needed to show that reconciling removes it and
    // not its age.
    model->addPendingCreatedAsset(material);
    UsdAsset listed;
    listed.path = material.path;  // differs in every other field
    model->reconcilePendingCreatedAssets({listed});
    EXPECT_TRUE(model->activePendingCreatedAssets().empty());
}

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

// The patch collapses by default what a build over the edited stage would:
// what the user opened stays open in the hierarchy's own collapse state,
// which only takes defaults for paths it did not know.
TEST_F(EditorModelTest, StructuralPatchCollapsesAsABuildWould) {
    auto model = makeModel(configuration());
    const auto node = [](const std::string& path, std::vector<UsdPrimNode> children = {}) {
        UsdPrimNode n;
        n.path = path;
        // Cuts the path at its last slash: "/W/Old" gives "/W", while "/W" gives an empty text,
        // which the next line turns into the root "/".
        n.parent = path.substr(0, path.rfind('/'));
        if (n.parent.empty()) n.parent = "/";
        n.children = std::move(children);
        return n;
    };
    StageInspection stage;
    stage.rootPrims = {node("/W", {node("/W/Old", {node("/W/Old/L")}), node("/W/Leaf"), node("/W/Gone", {node("/W/Gone/L")})})};
    model->setStage(stage);
    publishDocument(*model);
    auto& document = model->clientDocument();
    // Both revisions are noted before the patch, so the checks below can demand exactly one step
    // for each projection.
    const auto hierarchyBefore = document.hierarchyProjection().revision();
    const auto projectBefore = document.projectProjection().revision();
    // A copy, because the patch puts a new snapshot in the place of this one.
    const auto bounds = document.snapshot()->projectAssetDropBoundsByPath;

    // A node added with a child, a child added under a leaf, a subtree gone.
    stage.rootPrims = {node("/W", {node("/W/Old", {node("/W/Old/L")}), node("/W/Leaf", {node("/W/Leaf/C")}),
                                   node("/W/New", {node("/W/New/L")})})};
    model->setStage(stage);
    // Takes effect before it returns, with no time advanced and no wait. The rebuild scheduled by
    // setStage has not run, so the checks below see the patch's own work.
    model->publishStructuralClientDocumentPatch();
    // Refers into the document's current snapshot, so nothing may publish another one while it is
    // in use.
    const auto& patched = *document.snapshot();
    // The seven are /W, /W/Old, /W/Old/L, /W/Leaf, /W/Leaf/C, /W/New and /W/New/L. Both paths
    // under /W/Gone have to be gone.
    EXPECT_EQ(patched.hierarchyNodesByPath.size(), 7u);
    // Nodes with children start collapsed, except the root /W. /W/Leaf joins them because it has
    // just gained a child, and /W/Gone no longer appears.
    EXPECT_EQ(*patched.defaultCollapsedHierarchyPaths,
              (std::unordered_set<std::string>{"/W/Old", "/W/Leaf", "/W/New"}));
    // Compared with a full build of the same stage as well, so the patch and the builder cannot
    // drift apart unnoticed.
    EXPECT_EQ(*patched.defaultCollapsedHierarchyPaths, *makeSnapshot(stage, {}).defaultCollapsedHierarchyPaths);
    EXPECT_EQ(document.hierarchyProjection().revision(), hierarchyBefore + 1);
    EXPECT_EQ(document.projectProjection().revision(), projectBefore + 1);
    EXPECT_EQ(patched.projectAssetDropBoundsByPath, bounds);
}

// A rebuild after a structural patch starts from the patched document; a
// project change that came before the patch, and that the patch therefore
// did not carry, still reaches the rebuilt document.
TEST_F(EditorModelTest, ARebuildAfterAPatchTakesTheProjectChangedBeforeIt) {
    auto model = makeModel(configuration());
    // Puts any path other than "/W" directly under "/W", which is enough for the two levels used
    // here.
    const auto node = [](const std::string& path) {
        UsdPrimNode n;
        n.path = path;
        n.parent = path == "/W" ? "/" : "/W";
        return n;
    };
    StageInspection stage;
    stage.rootPrims = {node("/W")};
    model->setStage(stage);
    publishDocument(*model);
    ProjectAssetItem rock;
    rock.path = "Meshes/rock.usdc";
    rock.name = "rock.usdc";
    rock.folder = "Meshes";
    rock.kind = "USD";
    model->projectStore().setProjectAssets({rock});
    // Time is not advanced after this, so the request is still waiting when the patch is
    // published.
    model->scheduleClientDocumentRebuild(false, true);

    stage.rootPrims.edit(0).children.push_back(node("/W/New"));
    model->setStage(stage);
    model->publishStructuralClientDocumentPatch();
    EXPECT_TRUE(model->clientDocument().snapshot()->projectAssets.empty());
    // Asks for the hierarchy only. That the rock still turns up below shows that the project part
    // requested before the patch was remembered and not cleared by it.
    model->scheduleClientDocumentRebuild(true, false);
    publishDocument(*model);
    const auto& rebuilt = *model->clientDocument().snapshot();
    EXPECT_NE(rebuilt.hierarchyNodesByPath.find("/W/New"), nullptr);
    EXPECT_EQ(rebuilt.projectAssets, std::vector<ProjectAssetItem>{rock});
    // The asset was the only thing set; the folder list is derived from its folder field during
    // the rebuild.
    EXPECT_EQ(rebuilt.projectFolders, std::vector<std::string>{"Meshes"});
}

// A host view that, like the real one, reports its disconnect into the model
// while it shuts down, and notes whether the controllers were still there.
class DisconnectingHost final : public NullViewportHost {
public:
    // The flag is taken by reference so that the destructor reads its value at that moment, not
    // the one it had when the host was made.
    DisconnectingHost(EditorModel& model, const bool& controllersGone, std::optional<bool>& sawControllers)
        : model_(model), controllersGone_(controllersGone), sawControllers_(sawControllers) {}
    // Notes the state first and then calls into the model, which is itself being destroyed at that
    // point. That call is why the controllers must still exist.
    ~DisconnectingHost() override {
        sawControllers_ = !controllersGone_;
        model_.viewportConnectionChanged(false);
    }

private:
    EditorModel& model_;
    const bool& controllersGone_;
    std::optional<bool>& sawControllers_;
};

TEST_F(EditorModelTest, TheViewportHostGoesBeforeTheControllersItReportsInto) {
    bool controllersGone = false;
    // Empty until the host's destructor runs, so a host that was never destroyed can be told from
    // one that found the controllers gone. Both results are declared before the model and so
    // outlive it, as the host writes into them while the model is being torn down.
    std::optional<bool> sawControllers;
    auto model = makeModel(configuration());
    // The edit queue is the one controller that says when it goes; the
    // others go with it, in one block of the model's members.
    QObject::connect(&model->editQueue(), &QObject::destroyed, [&controllersGone] { controllersGone = true; });
    // The model's session takes ownership of the host, so the host's destructor runs as part of
    // the reset below.
    model->session().runtimeViewportHost().setHostView(
        std::make_unique<DisconnectingHost>(*model, controllersGone, sawControllers));
    model.reset();
    ASSERT_TRUE(sawControllers.has_value());
    EXPECT_TRUE(*sawControllers);
}

}  // namespace
}  // namespace tovel::editor
