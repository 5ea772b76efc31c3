// The real window against the real project server over a copy of Garden
// whose history has two revisions: workspaces created through the answered
// prompt, switched and archived from the toolbar's workspace menu; an earlier
// revision previewed read-only with its banner and left with "Exit Preview";
// a restore from the banner; the share menu's invite sheet; and the server's
// refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QTest>

#include "apps/usd_editor/app/editor_commands.hpp"
#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/editor_window.hpp"
#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/connection/hosted_project_controls.hpp"
#include "apps/usd_editor/connection/project_connection_browser_sheet.hpp"
#include "apps/usd_editor/connection/project_invite_sheet.hpp"
#include "apps/usd_editor/connection/project_share_button.hpp"
#include "apps/usd_editor/connection/workspace_menu_button.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/updater/editor_updater.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitCap = kChildWaitCap;
constexpr const char* kGardenId = "garden-sample-0001";

class ScriptedDialogs final : public EditorDialogs {
public:
    std::optional<std::string> name;
    std::vector<ConfirmRequest> asked;
    std::vector<TextPromptRequest> prompted;
    bool confirm(const ConfirmRequest& request) override {
        asked.push_back(request);
        return true;
    }
    std::optional<std::string> promptText(const TextPromptRequest& request) override {
        prompted.push_back(request);
        return name;
    }
    std::vector<std::string> chooseFiles(const FileChooserRequest&) override { return {}; }
};

int runProjectTool(const std::vector<std::string>& arguments) {
    return runToCompletion(TOVEL_EDITOR_PROJECT_TOOL, arguments);
}

QAction* entry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// The shared window fixture, with the Garden copy's history initialised and
// one more revision committed, served from a projects root beside HelloWorld
// and opened by the server's address alone.
class WorkspaceWindow : public EditorWindowFixture {
protected:
    void SetUp() override {
        ::setenv("TOVEL_SKERRY_REMOTE_URL", ("file://" + (folder_.path() / "remote").string()).c_str(), 1);
        ::unsetenv("VORN_SKERRY_REMOTE_URL");
        openURL_ = [](const std::string&) { return true; };
        EditorWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        EditorConfiguration configuration =
            parseEditorConfiguration({"editor", "--project-server-url", "http://" + address_}, folder_.path().string());
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        configuration.editClientPath = TOVEL_EDITOR_EDIT_CLIENT;
        reopen(configuration);
        auto dialogs = std::make_unique<ScriptedDialogs>();
        dialogs_ = dialogs.get();
        window_->setDialogs(std::move(dialogs));
        window_->resize(1280, 800);
        window_->show();
        ASSERT_TRUE(waitForStage("/World/Crate"));
    }
    void prepareProject() override {
        ASSERT_EQ(runProjectTool({"initialize-history", project_.string()}), 0);
        std::ofstream(project_ / "Scenes" / "Main.usda", std::ios::app) << "\ndef Xform \"AddedLater\"\n{\n}\n";
        ASSERT_EQ(runProjectTool({"commit-workspace", project_.string(), "main", "Scenes/Main.usda"}), 0);
    }
    RunningProjectServer startServer() override {
        root_ = folder_.path() / "projects";
        fs::create_directories(root_);
        const fs::path garden = root_ / "Garden.tovelproject";
        fs::rename(project_, garden);
        project_ = garden;
        fs::copy(TOVEL_EDITOR_HELLO_WORLD, root_ / "HelloWorld.tovelproject", fs::copy_options::recursive);
        return startProjectServerOverRoot(TOVEL_EDITOR_PROJECT_SERVER, root_);
    }
    const HostedProject* listed(const std::string& name) const {
        for (const HostedProject& project : model_->hostedProjects()) {
            if (project.name == name) return &project;
        }
        return nullptr;
    }
    bool waitFor(const std::function<bool()>& done) const { return QTest::qWaitFor(done, kWaitCap); }
    ::testing::AssertionResult waitForStage(const std::string& prim) {
        if (waitFor([&] {
                return model_->projectId() == kGardenId && model_->primsByPath().count(prim) > 0 &&
                       !model_->stageRefreshInFlight() && !model_->initialStageLoadInFlight() &&
                       !model_->transitions().projectConnectionInFlight();
            })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "status " << model_->status();
    }
    HostedProjectControls& controls() const {
        auto* found = window_->findChild<HostedProjectControls*>(QStringLiteral("hostedProjectControls"));
        EXPECT_NE(found, nullptr);
        return *found;
    }
    WorkspaceMenuButton& workspaces() const { return controls().workspaceButton(); }
    // The menu as it is when the user opens it.
    QMenu& openedWorkspaceMenu() const {
        emit workspaces().workspaceMenu().aboutToShow();
        return workspaces().workspaceMenu();
    }
    QAction* revision(int number) const {
        for (QAction* action : workspaces().historyMenu().actions()) {
            if (action->text().startsWith(QStringLiteral("#") + QString::number(number) + " ")) return action;
        }
        return nullptr;
    }
    bool stageHas(const std::string& path) const {
        const auto& prims = model_->stage().prims;
        return std::any_of(prims.begin(), prims.end(), [&](const UsdPrimDetail& prim) { return prim.path == path; });
    }
    QWidget* banner() const { return window_->findChild<QWidget*>(QStringLiteral("historyBannerLayer")); }

    fs::path root_;
    ScriptedDialogs* dialogs_ = nullptr;
};

TEST_F(WorkspaceWindow, AWorkspaceIsCreatedEnteredLeftAndArchivedFromTheMenu) {
    dialogs_->name = "Orchard";
    QAction* create = entry(openedWorkspaceMenu(), QStringLiteral("New Workspace…"));
    ASSERT_NE(create, nullptr);
    create->trigger();
    ASSERT_EQ(dialogs_->prompted.size(), 1u);
    EXPECT_EQ(dialogs_->prompted[0].title, "New Workspace");
    EXPECT_EQ(dialogs_->prompted[0].initialText, "New Workspace");
    ASSERT_TRUE(waitFor([&] { return model_->currentWorkspace() == "orchard"; })) << model_->status();
    ASSERT_TRUE(waitForStage("/World/Crate"));
    EXPECT_EQ(workspaces().text(), QStringLiteral("Orchard"));
    EXPECT_FALSE(model_->seamlessWorkspaceTransitionInFlight());

    // Back to main from the menu, then archive the new one.
    ASSERT_TRUE(waitFor([&] { return entry(openedWorkspaceMenu(), QStringLiteral("Main")) != nullptr; }));
    entry(workspaces().workspaceMenu(), QStringLiteral("Main"))->trigger();
    ASSERT_TRUE(waitFor([&] { return model_->currentWorkspace() == "main"; }));
    ASSERT_TRUE(waitForStage("/World/Crate"));
    openedWorkspaceMenu();
    QMenu* archive = &workspaces().archiveMenu();
    QAction* orchard = entry(*archive, QStringLiteral("Orchard"));
    ASSERT_NE(orchard, nullptr);
    EXPECT_EQ(entry(*archive, QStringLiteral("Main")), nullptr);
    orchard->trigger();
    ASSERT_FALSE(dialogs_->asked.empty());
    EXPECT_EQ(dialogs_->asked.back().message, "Archive Workspace?");
    ASSERT_TRUE(waitFor([&] { return model_->status() == "Archived workspace Orchard."; })) << model_->status();
    // A project document begun before the archive may still land with the
    // old list: the list is asked for again until the archive shows.
    openedWorkspaceMenu();
    ASSERT_TRUE(waitFor([&] {
        if (model_->projectStore().workspaceCatalogLoading()) return false;
        if (model_->workspaces().size() == 1) return true;
        openedWorkspaceMenu();
        return false;
    }));
    EXPECT_EQ(model_->workspaces()[0].id, "main");
}

TEST_F(WorkspaceWindow, AnEarlierRevisionIsPreviewedReadOnlyLeftAndRestored) {
    openedWorkspaceMenu();
    ASSERT_TRUE(waitFor([&] { return revision(1) != nullptr && revision(2) != nullptr; }));
    EXPECT_TRUE(revision(2)->isChecked());
    revision(1)->trigger();
    ASSERT_TRUE(model_->workspaceHistoryPreview().has_value());
    ASSERT_TRUE(waitFor([&] { return !model_->workspaceHistoryPreviewLoading(); }));
    ASSERT_TRUE(waitForStage("/World/Crate"));
    EXPECT_FALSE(stageHas("/AddedLater")) << model_->status();
    ASSERT_NE(banner(), nullptr);
    EXPECT_TRUE(banner()->isVisible());
    model_->deletePrim("/World/Crate");
    EXPECT_EQ(model_->status(), "History preview is read-only");

    auto* exit = window_->findChild<QPushButton*>(QStringLiteral("historyExitPreview"));
    ASSERT_NE(exit, nullptr);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_FALSE(model_->workspaceHistoryPreview().has_value());
    EXPECT_FALSE(banner()->isVisible());
    ASSERT_TRUE(waitFor([&] { return stageHas("/AddedLater"); }));

    // Preview again and restore it from the banner.
    openedWorkspaceMenu();
    ASSERT_TRUE(waitFor([&] { return revision(1) != nullptr; }));
    revision(1)->trigger();
    ASSERT_TRUE(waitFor([&] { return !model_->workspaceHistoryPreviewLoading(); }));
    auto* restore = window_->findChild<QPushButton*>(QStringLiteral("historyRestore"));
    ASSERT_NE(restore, nullptr);
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(dialogs_->asked.back().confirmLabel, "Restore");
    ASSERT_TRUE(waitFor([&] { return !model_->workspaceHistoryPreview().has_value(); })) << model_->status();
    EXPECT_EQ(model_->status(), "Restored workspace as a new revision");
    ASSERT_TRUE(waitFor([&] { return !stageHas("/AddedLater") && model_->primsByPath().count("/World/Crate") > 0; }));
    openedWorkspaceMenu();
    ASSERT_TRUE(waitFor([&] { return revision(3) != nullptr && revision(3)->isChecked(); }));
}

TEST_F(WorkspaceWindow, TheShareMenuOpensTheInviteSheetWhichSends) {
    NativeProjectShareButton& share = controls().shareButton();
    QAction* invite = entry(*share.menu(), QStringLiteral("Invite Collaborator…"));
    ASSERT_NE(invite, nullptr);
    invite->trigger();
    ProjectInviteSheet* sheet = controls().inviteSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Invite to Garden"));
    ASSERT_TRUE(waitFor([&] { return sheet->emailField().hasFocus(); }));
    QTest::keyClicks(&sheet->emailField(), "   ");
    EXPECT_FALSE(sheet->inviteButton().isEnabled());
    sheet->emailField().clear();
    QTest::keyClicks(&sheet->emailField(), " ada@example.org ");
    sheet->setRole(QStringLiteral("Viewer"));
    ASSERT_TRUE(sheet->inviteButton().isEnabled());
    QTest::mouseClick(&sheet->inviteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return controls().inviteSheet() == nullptr; }));
    ASSERT_TRUE(waitFor([&] { return model_->status() != "Sending invite"; }));
    EXPECT_EQ(model_->status(),
              "Invite created for ada@example.org, but email was not sent (no mail service configured)");
}

TEST_F(WorkspaceWindow, TheServerRefusesBadWorkspacesAndAMovedHead) {
    for (const char* id : {".", ".."}) {
        ProjectWorkspaceSummary bad;
        bad.id = id;
        bad.name = id;
        model_->switchWorkspace(bad);
        ASSERT_TRUE(waitFor([&] { return !model_->transitions().projectConnectionInFlight(); }));
        EXPECT_EQ(model_->currentWorkspace(), "main") << id;
        EXPECT_EQ(model_->projectStore().configuration().workspace, "main") << id;
    }
    ProjectWorkspaceSummary main;
    main.id = "main";
    main.name = "Main";
    model_->archiveWorkspace(main);
    EXPECT_EQ(model_->status(), "Main workspace cannot be archived");

    std::optional<WorkspaceRevisionsResponse> listed;
    model_->workspaceHistory().fetchWorkspaceRevisions(
        [&](std::optional<WorkspaceRevisionsResponse> reply, std::optional<WorkspaceHistoryError>) {
            listed = std::move(reply);
        });
    ASSERT_TRUE(waitFor([&] { return listed.has_value(); }));
    WorkspaceHistoryScope moved = *historyScope(*listed);
    moved.headKey = listed->revisions->at(1).key;
    std::optional<WorkspaceHistoryError> refused;
    bool answered = false;
    model_->workspaceHistory().restoreWorkspaceRevision(listed->revisions->at(1), moved,
                                                        [&](std::optional<WorkspaceHistoryError> error) {
                                                            refused = std::move(error);
                                                            answered = true;
                                                        });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(model_->workspaceHistoryRestoreInFlight());
    EXPECT_TRUE(stageHas("/AddedLater"));
}

TEST_F(WorkspaceWindow, TheProjectSheetListsOpensCreatesAndDeletesProjects) {
    QAction* browse = entry(controls().projectMenu(), QStringLiteral("Browse Projects…"));
    ASSERT_NE(browse, nullptr);
    browse->trigger();
    ProjectConnectionBrowserSheet* sheet = controls().projectSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->picker().inputs().items.size() == 2; }));
    const auto& items = sheet->picker().inputs().items;
    EXPECT_EQ(items[0].name + "," + items[1].name, "Garden,HelloWorld");
    // The open project's row cannot delete it; the other's can.
    QWidget* gardenActions = sheet->rowActions(listed("Garden")->path);
    ASSERT_NE(gardenActions, nullptr);
    QAction* deleteGarden = gardenActions->findChild<QAction*>(QStringLiteral("deleteProject"));
    ASSERT_NE(deleteGarden, nullptr);
    EXPECT_FALSE(deleteGarden->isEnabled());
    delete gardenActions;

    // The creation page: Return in the name field creates the project.
    sheet->picker().inputs().onCreate();
    ASSERT_TRUE(sheet->showsCreationPage());
    EXPECT_EQ(sheet->size(), QSize(720, 520));
    EXPECT_EQ(sheet->serverLine().text().toStdString(), "http://" + address_);
    sheet->nameField().selectAll();
    QTest::keyClicks(&sheet->nameField(), "Orchard");
    EXPECT_FALSE(sheet->inFlightSpinner().isVisibleTo(sheet));
    QTest::keyClick(&sheet->nameField(), Qt::Key_Return);
    // While the creation runs the spinner turns and nothing can start a
    // second one or close the sheet (the answer needs the event loop).
    ASSERT_TRUE(model_->hostedSession().operationInFlight());
    EXPECT_TRUE(sheet->inFlightSpinner().isVisibleTo(sheet));
    EXPECT_EQ(sheet->createButton().text(), QStringLiteral("Opening..."));
    EXPECT_EQ(sheet->createButton().property("symbol").toString(), QStringLiteral("hourglass"));
    for (const char* name : {"projectSheetClose", "projectSheetBack", "newProjectName", "createProjectButton"}) {
        QWidget* control = sheet->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->isEnabled()) << name;
    }
    // Nor can Escape or the window's own close: the sheet stays up.
    const QPointer<ProjectConnectionBrowserSheet> running = sheet;
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_FALSE(running.isNull());
    EXPECT_FALSE(sheet->close());
    ASSERT_FALSE(running.isNull());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(model_->projectBrowser().showProjectBrowser());
    EXPECT_EQ(controls().projectSheet(), sheet);
    ASSERT_TRUE(waitFor([&] { return listed("Orchard") != nullptr; })) << model_->status();
    EXPECT_TRUE(fs::is_regular_file(root_ / "Orchard.tovelproject" / "project.json"));
    ASSERT_TRUE(waitFor([&] { return !model_->hostedSession().operationInFlight(); }));

    // Back to Garden: the open project cannot be deleted.
    model_->projectBrowser().openProject();
    sheet = controls().projectSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return listed("Garden") != nullptr && !model_->hostedProjectsLoading(); }));
    sheet->picker().inputs().onSelect(projectPickerItem(*listed("Garden")));
    ASSERT_TRUE(waitForStage("/World/Crate"));

    // Deleting asks first, then the project's folder goes.
    model_->projectBrowser().openProject();
    sheet = controls().projectSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return listed("Orchard") != nullptr && !listed("Orchard")->isCurrent; }));
    const HostedProject orchard = *listed("Orchard");
    sheet->deleteProjectAfterConfirmation(orchard);
    EXPECT_EQ(dialogs_->asked.back().message, "Are you sure?");
    EXPECT_EQ(dialogs_->asked.back().confirmLabel, "Delete Orchard");
    ASSERT_TRUE(waitFor([&] { return listed("Orchard") == nullptr; })) << model_->status();
    EXPECT_FALSE(fs::exists(root_ / "Orchard.tovelproject"));

    // Choosing HelloWorld opens it and closes the sheet.
    model_->projectBrowser().openProject();
    sheet = controls().projectSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->picker().inputs().items.size() == 2; }));
    sheet->picker().inputs().onSelect(projectPickerItem(*listed("HelloWorld")));
    EXPECT_EQ(controls().projectSheet(), nullptr);
    ASSERT_TRUE(waitFor([&] { return model_->projectId() == "hello-world-sample-0001"; }));
    ASSERT_TRUE(waitFor([&] { return window_->windowTitle().contains(QStringLiteral("HelloWorld")); }))
        << window_->windowTitle().toStdString();
}

}  // namespace
}  // namespace tovel::editor
