// Workspaces, history and invites of the model against the real project
// server over a copy of Garden whose history has two revisions: creating,
// switching and archiving workspaces, the refusals that must begin nothing,
// listing, previewing and restoring revisions, and an invite on a server
// without mail. The texts the status line shows are checked as written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QTest>

#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Each test runs against its own server process over a temporary copy of the sample, so replies
// come from real project data and not from a stub. A test calls the model, checks at once what
// must be set before the call returns, then waits with waitUntil for what the reply brings. Work
// delayed through scheduler_ is stepped by hand with advance(). Several tests begin a second
// operation while a first is still out, so the order of calls and waits is part of what they
// check.
constexpr int kWaitCap = 60'000;
// The configuration and the history scope built by hand below both use this id, so that the scope
// names the project the model has open.
constexpr const char* kProjectId = "garden-sample-0001";

class WorkspaceOperationsTest : public ModelFixture {
protected:
    // The remote URL is put in the environment before the tool and the server start, because a
    // child process takes its environment at launch. It points into the temporary folder. A failed
    // ASSERT here makes googletest skip the test body, so no test runs without its project and
    // server.
    void SetUp() override {
        ModelFixture::SetUp();
        ::setenv("TOVEL_SKERRY_REMOTE_URL", ("file://" + (folder_.path() / "remote").string()).c_str(), 1);
        ::unsetenv("VORN_SKERRY_REMOTE_URL");
        project_ = folder_.path() / "Garden.tovelproject";
        // Tests create, archive and restore workspaces, so they work on a copy and the sample
        // stays as it was. The copy throws if it fails.
        fs::copy(TOVEL_EDITOR_GARDEN, project_, fs::copy_options::recursive);
        // Committed before the server starts; the preview test relies on finding exactly these two
        // revisions.
        ASSERT_TRUE(commitTwoRevisions(TOVEL_EDITOR_PROJECT_TOOL, project_));
        server_ = startProjectServer(TOVEL_EDITOR_PROJECT_SERVER, project_, folder_.path());
        address_ = server_.address;
        ASSERT_FALSE(address_.empty());
    }
    // Builds a model without waiting for any reply. `server` is the whole URL: empty gives a model
    // of a local project, and a malformed one can be passed to test the refusal. `timing` turns on
    // the timing lines that one test looks for in log_.
    std::unique_ptr<EditorModel> makeModel(const std::string& server, bool timing = false) {
        EditorConfiguration configuration = hostedTestConfiguration(folder_.path().string(), server, kProjectId);
        configuration.projectTimingEnabled = timing;
        configuration.projectPath = project_.string();
        configuration.clientId = "c1";
        auto model = std::make_unique<EditorModel>(configuration,
                                                   testModelServices(*defaults_, scheduler_, clock_, log_.sink()));
        model->configureRuntimeForProjectServerIfNeeded();
        return model;
    }
    // The project document gives the model its scene reference and list.
    std::unique_ptr<EditorModel> openModel(bool timing = false) {
        // The refresh is started, advance(0) runs what is due without delay, and the wait then
        // lets the reply in. The checks use EXPECT because ASSERT cannot be used in a function
        // that returns a value, so a model is returned even after a timeout. The status is
        // followed last, so texts shown while opening are not recorded.
        auto model = makeModel("http://" + address_, timing);
        model->refreshProjectData(false);
        scheduler_.advance(0);
        EXPECT_TRUE(waitUntil([&] { return !model->projectSceneRef().empty(); }));
        followStatus(*model);
        return model;
    }
    // The cap is in milliseconds, so 60'000 is one minute. The wait ends as soon as the condition
    // holds and gives false at the cap. It runs the Qt event loop meanwhile, which is what lets
    // network replies arrive.
    static bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitCap); }
    static std::vector<std::string> ids(const EditorModel& model) {
        std::vector<std::string> out;
        for (const ProjectWorkspaceSummary& summary : model.workspaces()) out.push_back(summary.id);
        return out;
    }
    static std::string status(EditorModel& model) { return model.statusLine().status(); }
    // Whether the status line has shown `text` since the model was opened.
    // An archive's answer is shown until the stage loaded after it says
    // "Loaded composed USD stage"; under load both can land within one
    // turn of the wait's event loop, so the line is followed, not sampled.
    bool shown(const std::string& text) const {
        // The whole text must match. The record is not cleared during a test, so a text shown by
        // an earlier step counts too.
        return std::find(statuses_.begin(), statuses_.end(), text) != statuses_.end();
    }
    // The status line is also the connection's context object, so the connection ends with it and
    // the captured model is not used afterwards. The model must not outlive the fixture, whose
    // statuses_ the lambda fills; the tests keep it in a local variable.
    void followStatus(EditorModel& model) {
        QObject::connect(&model.statusLine(), &StatusLineStore::statusChanged, &model.statusLine(),
                         [this, &model] { statuses_.push_back(status(model)); });
    }
    std::vector<std::string> statuses_;

    fs::path project_;
    // Members of this class are destroyed before those of the base, so this handle goes before the
    // temporary folder the server works in.
    RunningProjectServer server_;
    std::string address_;
};

TEST_F(WorkspaceOperationsTest, ACreatedWorkspaceIsEnteredThenLeftAndArchived) {
    auto model = openModel();
    // The prompt stands in for the dialog and must be set before createWorkspace. It answers
    // within the call, which is why the status can be checked right after it.
    model->workspaceCatalog().setNamePrompt(
        [](const std::string& title, const std::string&, const std::string& initial, const std::string&) {
            EXPECT_EQ(title, "New Workspace");
            EXPECT_EQ(initial, "New Workspace");
            // The spaces around the name are cut before it is used: "  Orchard " is shown as
            // "Orchard" and gets the id "orchard".
            return std::optional<std::string>("  Orchard ");
        });
    model->createWorkspace();
    EXPECT_EQ(status(*model), "Creating Orchard");
    ASSERT_TRUE(waitUntil([&] { return model->currentWorkspace() == "orchard"; }));
    // Created, appended, then entered without a transition on screen.
    EXPECT_EQ(ids(*model), (std::vector<std::string>{"main", "orchard"}));
    EXPECT_EQ(model->transportWorkspace(), "orchard");
    // The new name can be current while the connection is still in flight, and a switch begun then
    // would be refused as already opening a project.
    ASSERT_TRUE(waitUntil([&] { return !model->transitions().projectConnectionInFlight(); }));

    model->refreshWorkspaceCatalog();
    ASSERT_TRUE(waitUntil([&] { return !model->projectStore().workspaceCatalogLoading(); }));
    EXPECT_EQ(model->projectStore().workspaceCatalogError(), "");
    for (const ProjectWorkspaceSummary& summary : model->workspaces()) {
        // Exactly one entry is marked: for "main" both sides are false, for "orchard" both are
        // true.
        EXPECT_EQ(summary.current, summary.id == "orchard") << summary.id;
    }

    // The list starts with "main" and ends with the created workspace, so front() and back() pick
    // these two here and in the archive calls below.
    model->switchWorkspace(model->workspaces().front());
    EXPECT_EQ(model->currentWorkspace(), "main");  // reconnected before the answer
    ASSERT_TRUE(waitUntil([&] { return !model->transitions().projectConnectionInFlight(); }));
    EXPECT_EQ(model->currentWorkspace(), "main");

    std::vector<ConfirmRequest> asked;
    // Set before both archive calls, so an empty `asked` proves that the refusal for main came
    // before any question. The answer is given inside the call, so the second request can be
    // counted without a wait.
    model->setConfirmDialog([&](const ConfirmRequest& request, std::function<void(bool)> answer) {
        asked.push_back(request);
        answer(true);
    });
    model->archiveWorkspace(model->workspaces().front());
    EXPECT_EQ(status(*model), "Main workspace cannot be archived");
    EXPECT_TRUE(asked.empty());
    // The archive leaves nothing of the old stage selected.
    model->select(std::vector<std::string>{"/World/AddedLater"}, false);
    model->archiveWorkspace(model->workspaces().back());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "Archive Workspace?");
    EXPECT_EQ(asked[0].informative, "Archive \"Orchard\"? This will hide it from the workspace list.");
    ASSERT_TRUE(waitUntil([&] { return shown("Archived workspace Orchard."); })) << status(*model);
    // The path selected just before the archive is gone and the selection is /World alone.
    EXPECT_EQ(model->session().sceneSelection().paths(), std::vector<std::string>{"/World"});
    // The list is fetched again so that the check covers what the server now lists, not just what
    // the model removed itself.
    model->refreshWorkspaceCatalog();
    ASSERT_TRUE(waitUntil([&] { return !model->projectStore().workspaceCatalogLoading(); }));
    EXPECT_EQ(model->projectStore().workspaceCatalogError(), "");
    EXPECT_EQ(ids(*model), std::vector<std::string>{"main"});
}

TEST_F(WorkspaceOperationsTest, RefusedRequestsBeginNothingAndTakeTheirStepsBack) {
    auto model = openModel();
    // Built by hand, as the server has no such workspace: a switch to it can begin but must fail
    // when the server answers.
    ProjectWorkspaceSummary elsewhere;
    elsewhere.id = "elsewhere";
    elsewhere.name = "Elsewhere";
    // A transition runs: the switch is refused before its coordinator switch begins.
    ASSERT_TRUE(model->transitions().beginProjectConnection("Opening Garden", true));
    model->switchWorkspace(elsewhere);
    EXPECT_EQ(status(*model), "Already opening a project");
    EXPECT_EQ(model->currentWorkspace(), "main");
    // Ends the transition the test began itself; while it runs, the next switch would get the same
    // refusal.
    model->transitions().clearConnectionTransition();

    // A workspace the server does not have: the optimistic reconnect is
    // undone, and nothing made for the destination meanwhile is kept.
    model->switchWorkspace(elsewhere);
    EXPECT_EQ(model->currentWorkspace(), "elsewhere");
    bool committed = false;
    // A deferred commit, a world draft and a retry count are planted while the open is still out.
    // They belong to the destination, so the failure must clear all three and not carry them over
    // to main.
    model->scheduleDeferredPropertyCommit("/World/Tree|Transform|position", [&](EditorModel&) { committed = true; });
    model->draftsStore().setWorldDrafts({{"gravity", "-3"}});
    model->editRetries().operationRetryAttempts()["/World/Tree|Transform|position"] = 2;
    ASSERT_TRUE(waitUntil([&] { return !model->transitions().projectConnectionInFlight(); }));
    EXPECT_FALSE(model->hasPendingAuthoringChanges());
    EXPECT_TRUE(model->worldDrafts().empty());
    EXPECT_TRUE(model->editRetries().operationRetryAttempts().empty());
    // A jump far past the commit's delay: if it were still scheduled it would run now, so
    // `committed` staying false shows it was cancelled and not just late.
    scheduler_.advance(1'000'000'000);
    EXPECT_FALSE(committed);
    EXPECT_EQ(model->currentWorkspace(), "main");
    // The name is held in the configuration as well as in the model, and both must be back at main
    // or later requests could address the wrong workspace.
    EXPECT_EQ(model->projectStore().configuration().workspace, "main");
    EXPECT_FALSE(model->transitions().seamlessWorkspaceTransitionInFlight());
    // rfind from position 0 compares the start only, since the rest of the text depends on the
    // failure.
    EXPECT_EQ(status(*model).rfind("Workspace operation failed: ", 0), 0u) << status(*model);

    // An address that cannot be built: nothing is sent and nothing stays moved.
    auto unreachable = makeModel("http://[");
    unreachable->switchWorkspace(elsewhere);
    EXPECT_EQ(status(*unreachable), "Invalid project server URL");
    EXPECT_EQ(unreachable->currentWorkspace(), "main");
    EXPECT_FALSE(unreachable->transitions().projectConnectionInFlight());
    EXPECT_FALSE(unreachable->transitions().seamlessWorkspaceTransitionInFlight());
}

TEST_F(WorkspaceOperationsTest, ASwitchDropsTheSettingEditsNotYetSent) {
    auto model = openModel();
    // The key joins the asset and the setting with the ASCII unit separator. The pending edit and
    // its scheduled commit must use the same key to belong together.
    const std::string key = std::string("tovel://asset/Crate") + '\x1f' + "roughness";
    model->pendingAssets().setPendingAssetDescriptorSettingEdit(key, PendingAssetDescriptorSettingEdit{});
    model->assetDescriptorSettings().scheduleAssetDescriptorSettingCommit(key, "tovel://asset/Crate", "roughness");
    // A refused switch begins nothing and so keeps them.
    ASSERT_TRUE(model->transitions().beginProjectConnection("Opening Garden", true));
    ProjectWorkspaceSummary elsewhere;
    elsewhere.id = "elsewhere";
    elsewhere.name = "Elsewhere";
    model->switchWorkspace(elsewhere);
    EXPECT_EQ(model->pendingAssets().pendingAssetDescriptorSettingEdits().size(), 1u);
    model->transitions().clearConnectionTransition();
    model->switchWorkspace(elsewhere);
    // Checked without a wait: the edits are dropped as the switch begins, not when its failure
    // arrives.
    EXPECT_TRUE(model->pendingAssets().pendingAssetDescriptorSettingEdits().empty());
    ASSERT_TRUE(waitUntil([&] { return status(*model).starts_with("Workspace operation failed: "); }));
}

TEST_F(WorkspaceOperationsTest, RefreshesBegunForAFailedSwitchNeverLandAfterIt) {
    auto model = openModel(true);
    ProjectWorkspaceSummary elsewhere;
    elsewhere.id = "elsewhere";
    elsewhere.name = "Elsewhere";
    model->switchWorkspace(elsewhere);
    ASSERT_TRUE(model->transitions().seamlessWorkspaceTransitionInFlight());
    // Refreshes for the workspace being entered, as the server's change
    // events start them while the open is out.
    model->stageRefresh().refresh(true);
    // Both generations are read while the switch is out. The failure must change them, so that a
    // reply begun under the old number can be told apart and ignored.
    const std::uint64_t stageGeneration = model->refreshGeneration();
    const std::uint64_t documentGeneration = model->projectDataGeneration();
    model->refreshRemoteProjectDataOnce(std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return status(*model).starts_with("Workspace operation failed: "); }))
        << status(*model);
    const std::string failed = status(*model);
    EXPECT_EQ(model->currentWorkspace(), "main");
    EXPECT_NE(model->refreshGeneration(), stageGeneration);
    EXPECT_NE(model->projectDataGeneration(), documentGeneration);
    // The prefix ends at "status=", so any reply status matches. The space after the number keeps
    // generation 4 from matching a line for generation 41.
    const std::string answered =
        "Vorn project timing: project metadata reply generation=" + std::to_string(documentGeneration) + " status=";
    // An unchanged status means something only once the late reply has been handled, and this log
    // line is the sign of that.
    ASSERT_TRUE(waitUntil([&] { return !log_.linesStartingWith(answered).empty(); }));
    EXPECT_EQ(status(*model), failed);
}

TEST_F(WorkspaceOperationsTest, ADocumentAskedForBeforeAnArchiveIsNotAppliedAfterIt) {
    auto model = openModel();
    model->workspaceCatalog().setNamePrompt([](const std::string&, const std::string&, const std::string&,
                                               const std::string&) { return std::optional<std::string>("Orchard"); });
    model->createWorkspace();
    ASSERT_TRUE(waitUntil([&] { return model->currentWorkspace() == "orchard"; }));
    ASSERT_TRUE(waitUntil([&] { return !model->transitions().projectConnectionInFlight(); }));
    model->setConfirmDialog([](const ConfirmRequest&, std::function<void(bool)> answer) { answer(true); });
    // Read before the request and the archive, so that the check below can show that the archive
    // moved the generation on.
    const std::uint64_t generation = model->projectDataGeneration();
    // Still listing "orchard" when the server answers it before the archive.
    model->refreshRemoteProjectDataOnce(std::nullopt, true);
    // Here the archived workspace is the current one, so the model must also fall back to main. No
    // wait stands between the document request and this call, so the two overlap.
    model->archiveWorkspace(model->workspaces().back());
    ASSERT_TRUE(waitUntil([&] { return shown("Archived workspace Orchard."); })) << status(*model);
    EXPECT_NE(model->projectDataGeneration(), generation);
    EXPECT_EQ(model->currentWorkspace(), "main");
}

TEST_F(WorkspaceOperationsTest, HistoryOfAWorkspaceIdThatIsNoPathSegmentSendsNothing) {
    auto model = openModel();
    // URL rules remove "." and ".." as path segments, so a request built with such an id would
    // address another path than the workspace's.
    for (const char* id : {".", ".."}) {
        // Sets the id directly, because a switch would have to go through the server first.
        model->setWorkspaceState(id, model->workspaces(), false);
        // Answered at once: a request would answer only from the event loop.
        std::optional<WorkspaceHistoryError> listed;
        model->workspaceHistory().fetchWorkspaceRevisions(
            [&](std::optional<WorkspaceRevisionsResponse>, std::optional<WorkspaceHistoryError> error) {
                listed = std::move(error);
            });
        ASSERT_TRUE(listed) << id;
        EXPECT_EQ(listed->message, "Invalid project server URL") << id;

        // The head key and the revision key are made up: the restore is refused before anything
        // could compare them.
        const WorkspaceHistoryScope scope{kProjectId, model->workspaceHistory().historyScene(), id, "head"};
        ProjectWorkspaceRevision earlier;
        earlier.key = "earlier";
        std::optional<WorkspaceHistoryError> restored;
        model->workspaceHistory().restoreWorkspaceRevision(
            earlier, scope, [&](std::optional<WorkspaceHistoryError> error) { restored = std::move(error); });
        ASSERT_TRUE(restored) << id;
        EXPECT_EQ(restored->message, "Invalid project server URL") << id;
        // A restore refused this early must not leave the flag up, or the model would seem to be
        // restoring with no reply to end it.
        EXPECT_FALSE(model->historyPreview().restoreInFlight()) << id;
    }
}

TEST_F(WorkspaceOperationsTest, AnEarlierRevisionIsPreviewedReadOnlyAndRestoredLive) {
    auto model = openModel();
    std::optional<WorkspaceRevisionsResponse> listed;
    model->workspaceHistory().fetchWorkspaceRevisions(
        [&](std::optional<WorkspaceRevisionsResponse> reply, std::optional<WorkspaceHistoryError> error) {
            // googletest evaluates the streamed message only when the check fails, so error is
            // dereferenced only when it holds a value.
            EXPECT_FALSE(error) << error->message;
            listed = std::move(reply);
        });
    ASSERT_TRUE(waitUntil([&] { return listed.has_value(); }));
    const std::optional<WorkspaceHistoryScope> scope = historyScope(*listed);
    ASSERT_TRUE(scope);
    ASSERT_EQ(listed->revisions->size(), 2u);
    // Revisions are listed newest first: index 0 is the head and index 1 the one before it.
    const ProjectWorkspaceRevision head = listed->revisions->at(0);
    const ProjectWorkspaceRevision earlier = listed->revisions->at(1);

    model->workspaceHistory().previewWorkspaceRevision(head, *scope);
    EXPECT_FALSE(model->historyPreview().preview());  // the head is never previewed
    model->workspaceHistory().previewWorkspaceRevision(earlier, *scope);
    ASSERT_TRUE(model->historyPreview().preview());
    // Only the transport name changes for a preview. It joins a fixed prefix, the workspace and
    // the revision key with double dashes.
    EXPECT_EQ(model->transportWorkspace(), "history-preview--main--" + earlier.key);
    EXPECT_EQ(status(*model), "Loading earlier revision · Read-only");
    // The event loop has not run since the preview began, so this closes it while its stage is
    // still loading.
    model->workspaceHistory().closeWorkspaceHistoryPreview(true, true);
    EXPECT_FALSE(model->historyPreview().preview());
    EXPECT_EQ(status(*model), "Returning to current workspace");

    std::optional<WorkspaceHistoryError> moved;
    // A separate flag is needed because an empty error means success: `moved` alone could not tell
    // a success from no answer yet.
    bool movedAnswered = false;
    WorkspaceHistoryScope stale = *scope;
    // The scope now claims that the older revision is the head, as if the list had been read
    // before the newest commit.
    stale.headKey = earlier.key;
    model->workspaceHistory().restoreWorkspaceRevision(earlier, stale, [&](std::optional<WorkspaceHistoryError> error) {
        moved = std::move(error);
        movedAnswered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return movedAnswered; }));
    ASSERT_TRUE(moved);  // the head moved since: refused
    // The refusal must lower the flag, as the same model starts a valid restore next.
    EXPECT_FALSE(model->historyPreview().restoreInFlight());

    bool answered = false;
    model->workspaceHistory().restoreWorkspaceRevision(earlier, *scope, [&](std::optional<WorkspaceHistoryError> error) {
        EXPECT_FALSE(error) << error->message;
        answered = true;
    });
    EXPECT_EQ(status(*model), "Restoring workspace revision");
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(status(*model), "Restored workspace as a new revision");
    EXPECT_TRUE(model->historyPreview().restoreInFlight());  // until the viewport shows it
}

TEST_F(WorkspaceOperationsTest, AnInviteWithoutMailSaysSo) {
    auto model = openModel();
    model->inviteCollaborator();
    ASSERT_TRUE(model->projectInvites().inviteSheetProject());
    // A copy, so both submits use the same project whatever the first one does to the sheet.
    const HostedProject project = *model->projectInvites().inviteSheetProject();
    // A blank address counts as empty and is refused before the call returns. In the next submit
    // the spaces around the address are cut, as the final text shows.
    model->projectInvites().submitProjectInvite(project, "   ", "Editor");
    EXPECT_EQ(status(*model), "Invite needs an email address");
    model->projectInvites().submitProjectInvite(project, " ada@example.org ", "Viewer");
    EXPECT_EQ(status(*model), "Sending invite");
    // Waits for the text to change and not for the expected one, so a wrong answer fails at once
    // in the comparison below and not after a minute.
    ASSERT_TRUE(waitUntil([&] { return status(*model) != "Sending invite"; }));
    EXPECT_EQ(status(*model),
              "Invite created for ada@example.org, but email was not sent (no mail service configured)");

    // With an empty server address the project is local: the request is refused in the status line
    // and no sheet is opened.
    auto local = makeModel("");
    local->inviteCollaborator();
    EXPECT_EQ(status(*local), "Invites are available for hosted projects");
    EXPECT_FALSE(local->projectInvites().inviteSheetProject());
}

}  // namespace
}  // namespace tovel::editor
