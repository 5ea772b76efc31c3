// The real window against the real project server over a copy of Garden
// whose history has two revisions: workspaces created through the answered
// prompt, switched and archived from the toolbar's workspace popover; an
// earlier revision chosen in the history popover, previewed read-only with
// its banner and left with "Exit Preview";
// a restore from the banner; the share menu's invite sheet; and the server's
// refusals.

#include <QPointer>

#include "apps/usd_editor/app/tests/workspace_window_fixture.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

TEST_F(WorkspaceWindow, AWorkspaceIsCreatedEnteredLeftAndArchivedFromThePopover) {
    dialogs_->name = "Orchard";
    auto* create = openedWorkspacePopover().body()->findChild<QPushButton*>(QStringLiteral("create"));
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_EQ(context().workspaceMenu(), nullptr);
    ASSERT_EQ(dialogs_->prompted.size(), 1u);
    EXPECT_EQ(dialogs_->prompted[0].title, "New Workspace");
    EXPECT_EQ(dialogs_->prompted[0].initialText, "New Workspace");
    ASSERT_TRUE(waitFor([&] { return model_->currentWorkspace() == "orchard"; })) << model_->status();
    ASSERT_TRUE(waitForStage("/World/Crate"));
    ASSERT_TRUE(waitFor([&] { return context().workspaceTitle().text() == QStringLiteral("Orchard"); }))
        << context().workspaceTitle().text().toStdString();
    EXPECT_FALSE(model_->seamlessWorkspaceTransitionInFlight());

    // Back to main from the popover, then archive the new one.
    openedWorkspacePopover();
    ASSERT_TRUE(waitFor([&] { return workspaceRow("main") != nullptr; }));
    QTest::mouseClick(workspaceRow("main"), Qt::LeftButton);
    EXPECT_EQ(context().workspaceMenu(), nullptr);
    ASSERT_TRUE(waitFor([&] { return model_->currentWorkspace() == "main"; }));
    ASSERT_TRUE(waitForStage("/World/Crate"));
    openedWorkspacePopover();
    ASSERT_TRUE(waitFor([&] { return workspaceRowAction(QStringLiteral("Archive Orchard")) != nullptr; }));
    EXPECT_EQ(workspaceRowAction(QStringLiteral("Archive Main")), nullptr);
    QTest::mouseClick(workspaceRowAction(QStringLiteral("Archive Orchard")), Qt::LeftButton);
    ASSERT_FALSE(dialogs_->asked.empty());
    EXPECT_EQ(dialogs_->asked.back().message, "Archive Workspace?");
    ASSERT_TRUE(waitFor([&] { return model_->status() == "Archived workspace Orchard."; })) << model_->status();
    // A project document begun before the archive may still land with the
    // old list: the list is asked for again until the archive shows.
    openedWorkspacePopover();
    ASSERT_TRUE(waitFor([&] {
        if (model_->projectStore().workspaceCatalogLoading()) return false;
        if (model_->workspaces().size() == 1) return true;
        openedWorkspacePopover();
        return false;
    }));
    EXPECT_EQ(model_->workspaces()[0].id, "main");
}

TEST_F(WorkspaceWindow, AnEarlierRevisionIsPreviewedReadOnlyLeftAndRestored) {
    const auto rowOf = [&](std::uint64_t number, const char* name) -> QPushButton* {
        const std::optional<ProjectWorkspaceRevision> listed = listedRevision(*popover(), number);
        return listed ? rowButton(*popover(), *listed, name) : nullptr;
    };
    openListed();
    ASSERT_NE(rowOf(1, "HistoryRevisionRow"), nullptr);
    EXPECT_NE(rowOf(2, "HistoryRevisionRowCurrent"), nullptr);
    QTest::mouseClick(rowOf(1, "HistoryRevisionRow"), Qt::LeftButton);
    EXPECT_EQ(popover(), nullptr);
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
    openListed();
    ASSERT_NE(rowOf(1, "HistoryRevisionRow"), nullptr);
    QTest::mouseClick(rowOf(1, "HistoryRevisionRow"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !model_->workspaceHistoryPreviewLoading(); }));
    auto* restore = window_->findChild<QPushButton*>(QStringLiteral("historyRestore"));
    ASSERT_NE(restore, nullptr);
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(dialogs_->asked.back().confirmLabel, "Restore as New Revision");
    ASSERT_TRUE(waitFor([&] { return !model_->workspaceHistoryPreview().has_value(); })) << model_->status();
    EXPECT_EQ(model_->status(), "Restored workspace as a new revision");
    ASSERT_TRUE(waitFor([&] { return !stageHas("/AddedLater") && model_->primsByPath().count("/World/Crate") > 0; }));
    openListed();
    EXPECT_NE(rowOf(3, "HistoryRevisionRowCurrent"), nullptr);
}

TEST_F(WorkspaceWindow, TheShareMenuOpensTheInviteSheetWhichSends) {
    NativeProjectShareButton& share = controls().shareButton();
    // The open project has a web link, so the button offers its menu.
    ASSERT_TRUE(share.isEnabled());
    ASSERT_EQ(share.menu(), &share.shareMenu());
    QAction* invite = entry(share.shareMenu(), QStringLiteral("Invite Collaborator…"));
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
    // The server answers a moved head with 409; the user reads the status.
    EXPECT_EQ(refused->message, "Project server returned HTTP 409");
    EXPECT_FALSE(model_->workspaceHistoryRestoreInFlight());
    EXPECT_TRUE(stageHas("/AddedLater"));
}

TEST_F(WorkspaceWindow, TheProjectSheetListsOpensCreatesAndDeletesProjects) {
    QAction* browse = entry(controls().projectMenu(), QStringLiteral("Browse Projects…"));
    ASSERT_NE(browse, nullptr);
    browse->trigger();
    // The menu's browse is the model's open: the list asked for again, and
    // the status says what the sheet is for.
    EXPECT_EQ(model_->status(), "Choose a project");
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
    // No listed project is "Untitled": that is the name proposed.
    EXPECT_TRUE(waitFor([&] { return sheet->nameField().text() == QStringLiteral("Untitled"); }))
        << sheet->nameField().text().toStdString();
    EXPECT_EQ(sheet->size(), QSize(720, 520));
    EXPECT_EQ(sheet->serverLine().text().toStdString(), "http://" + address_);
    sheet->nameField().selectAll();
    QTest::keyClicks(&sheet->nameField(), "Orchard");
    EXPECT_FALSE(sheet->inFlightSpinner().isVisibleTo(sheet));
    QTest::keyClick(&sheet->nameField(), Qt::Key_Return);
    // The creation runs with the window in its connection: the sheet has
    // done its work and goes, and the window says what it waits for.
    ASSERT_TRUE(model_->hostedSession().operationInFlight());
    EXPECT_EQ(model_->transitions().projectTransitionMessage(), "Creating Orchard");
    EXPECT_FALSE(model_->projectBrowser().showProjectBrowser());
    ASSERT_TRUE(waitFor([&] { return controls().projectSheet() == nullptr; }));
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
    // While the deletion runs nothing can start another operation or close
    // the sheet (the answer needs the event loop).
    ASSERT_TRUE(model_->hostedSession().operationInFlight());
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
