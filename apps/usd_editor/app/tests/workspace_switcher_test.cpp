// "Switch Workspace...": the real chooser on the offscreen platform lists the
// unarchived workspaces under their names (their ids when unnamed) with the
// open one preselected, and "Switch" on another opens it; without any
// workspace nothing is shown. Then the same against the real project server
// over a copy of Garden with a second workspace the project tool made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/app/workspace_switcher.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"

namespace tovel::editor {
namespace {

// Leaving out `archived` keeps it unset, which is a different value from false. The chooser test
// relies on an unset flag counting as not archived.
ProjectWorkspaceSummary workspace(const std::string& id, const std::string& name, std::optional<bool> archived = {}) {
    ProjectWorkspaceSummary summary;
    summary.id = id;
    summary.name = name;
    summary.archived = archived;
    return summary;
}

class WorkspaceSwitcherTest : public ModelFixture {
protected:
    // Qt needs its application object before any widget is built, so it is created ahead of
    // everything else.
    void SetUp() override {
        widgetTestApplication();
        ModelFixture::SetUp();
    }
};

TEST_F(WorkspaceSwitcherTest, TheChooserListsTheOpenWorkspacesAndSwitchOpensTheChosenOne) {
    auto model = makeModel();
    // Four workspaces go in and "old" is archived, so the chooser holds three. Leaving it out
    // moves "review" from position 2 in this list to index 1 in the chooser.
    model->setWorkspaceState("review",
                             {workspace("main", "Main"), workspace("old", "Old", true), workspace("review", "Review"),
                              workspace("sketch", "")},
                             true);
    QMainWindow window;
    window.show();
    WidgetEditorDialogs dialogs(window);
    bool seen = false;
    // Presenting the switcher does not return until its dialog closes, so the checks are queued
    // beforehand and run from the dialog's own event loop. Queued after the call, they would come
    // too late to answer it.
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = window.findChild<QDialog*>("workspaceSwitcher");
        ASSERT_NE(dialog, nullptr);
        // Records that the callback really found the dialog. Without this flag the test could pass
        // with none of the expectations below having run.
        seen = true;
        auto* chooser = dialog->findChild<QComboBox*>();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->size(), QSize(320, 28));
        ASSERT_EQ(chooser->count(), 3);
        EXPECT_EQ(chooser->itemText(0), "Main");
        EXPECT_EQ(chooser->itemText(1), "Review");
        EXPECT_EQ(chooser->itemText(2), "sketch");
        EXPECT_EQ(chooser->currentIndex(), 1);
        const auto buttons = dialog->findChild<QDialogButtonBox*>()->buttons();
        ASSERT_EQ(buttons.size(), 2);
        // Index 2 is "sketch", not the preselected "review", so the click asks for a real change
        // of workspace.
        chooser->setCurrentIndex(2);
        for (QAbstractButton* button : buttons) {
            if (button->text() == "Switch") {
                EXPECT_TRUE(static_cast<QPushButton*>(button)->isDefault());
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        // If the click did not close the dialog, rejecting it ends the event loop and lets the
        // test go on to its checks.
        if (dialog->isVisible()) dialog->reject();
    });
    presentWorkspaceSwitcher(*model, dialogs);
    EXPECT_TRUE(seen);
    // "Switch" asked for the open of the chosen workspace; with no project
    // server to send it to, the request layer refuses it and nothing moves
    // (the switch itself is driven against the real server in the window's
    // workspace tests).
    EXPECT_EQ(model->status(), "Invalid project server URL");
    EXPECT_EQ(model->currentWorkspace(), "review");

    // "Cancel" asks for nothing.
    model->setStatus("");
    // A single-shot timer fires once, so the second dialog needs its own.
    QTimer::singleShot(0, &window, [&] {
        if (auto* dialog = window.findChild<QDialog*>("workspaceSwitcher")) dialog->reject();
    });
    presentWorkspaceSwitcher(*model, dialogs);
    // The status was cleared before this round; still being empty shows that no open was even
    // attempted, since the attempt above left a message.
    EXPECT_EQ(model->status(), "");
    EXPECT_EQ(model->currentWorkspace(), "review");
}

TEST_F(WorkspaceSwitcherTest, OnlyArchivedWorkspacesShowNoChooser) {
    auto model = makeModel();
    model->setWorkspaceState("main", {workspace("old", "Old", true)}, true);
    QMainWindow window;
    WidgetEditorDialogs dialogs(window);
    // No timer is queued to answer a dialog: the call has to return on its own, leaving a status
    // message in place of the chooser.
    presentWorkspaceSwitcher(*model, dialogs);
    EXPECT_EQ(model->status(), "No workspaces are available");
    EXPECT_EQ(window.findChild<QDialog*>("workspaceSwitcher"), nullptr);
}

// Presents the switcher; once its chooser shows, `choose` runs on it and
// "Switch" is clicked. False when no chooser showed.
bool switchThroughTheChooser(EditorModel& model, const std::function<void(QComboBox&)>& choose) {
    QMainWindow window;
    window.show();
    WidgetEditorDialogs dialogs(window);
    bool seen = false;
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = window.findChild<QDialog*>("workspaceSwitcher");
        if (dialog == nullptr) return;
        seen = true;
        // The choice is made before the click, because "Switch" acts on whatever is selected at
        // that moment.
        if (auto* chooser = dialog->findChild<QComboBox*>()) choose(*chooser);
        for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons()) {
            if (button->text() == "Switch") QTest::mouseClick(button, Qt::LeftButton);
        }
        if (dialog->isVisible()) dialog->reject();
    });
    presentWorkspaceSwitcher(model, dialogs);
    return seen;
}

class WorkspaceSwitcherRealServerTest : public ModelFixture {
protected:
    void SetUp() override {
        widgetTestApplication();
        ModelFixture::SetUp();
        ::setenv("TOVEL_SKERRY_REMOTE_URL", ("file://" + (folder_.path() / "remote").string()).c_str(), 1);
        ::unsetenv("VORN_SKERRY_REMOTE_URL");
        project_ = folder_.path() / "Garden.tovelproject";
        // The project tool and the server write to the project, so they work on a copy and the
        // shared sample stays as it was.
        std::filesystem::copy(TOVEL_EDITOR_GARDEN, project_, std::filesystem::copy_options::recursive);
        ASSERT_EQ(runToCompletion(TOVEL_EDITOR_PROJECT_TOOL, {"initialize-history", project_.string()}), 0);
        ASSERT_EQ(runToCompletion(TOVEL_EDITOR_PROJECT_TOOL, {"create-workspace", project_.string(), "main", "Orchard"}),
                  0);
        // The server starts only after the tool has finished, so the history and the second
        // workspace already exist when it opens the project.
        server_ = startProjectServer(TOVEL_EDITOR_PROJECT_SERVER, project_, folder_.path());
        ASSERT_FALSE(server_.address.empty());
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion stopped SetUp early, in which case no
        // server process may exist.
        if (server_.process) {
            EXPECT_EQ(server_.process->stop(), 0);
        }
    }

    std::filesystem::path project_;
    RunningProjectServer server_;
};

TEST_F(WorkspaceSwitcherRealServerTest, TheServersWorkspacesAreListedAndSwitchEntersTheChosenOne) {
    EditorConfiguration configuration = this->configuration();
    configuration.projectServerURL = "http://" + server_.address;
    configuration.projectId = "garden-sample-0001";
    configuration.projectPath = project_.string();
    configuration.scenePath = "Scenes/Main.usda";
    EditorModelServices services = this->services();
    services.loadSessionToken = [](const std::string&) { return std::string(); };
    auto model = makeModel(configuration, std::move(services));
    model->configureRuntimeForProjectServerIfNeeded();
    model->refreshProjectData(false);
    scheduler_.advance(0);
    // The server is a separate process whose replies arrive through the Qt event loop, so the test
    // keeps that loop running while it waits, for at most 60 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->projectSceneRef().empty(); }, 60'000)) << model->status();
    model->refreshWorkspaceCatalog();
    // An idle loading flag alone would not prove that the catalog arrived, so the count of two is
    // awaited as well.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !model->projectStore().workspaceCatalogLoading() && model->workspaces().size() == 2; }, 60'000))
        << model->projectStore().workspaceCatalogError();
    EXPECT_EQ(model->currentWorkspace(), "main");
    // The order of the list is not assumed: whichever entry is not "main" is taken. It is copied
    // because its id is still needed after the switch, when the model may hold a new list.
    const ProjectWorkspaceSummary orchard =
        model->workspaces()[0].id == "main" ? model->workspaces()[1] : model->workspaces()[0];
    EXPECT_EQ(orchard.name, "Orchard");

    // A failed ASSERT inside this lambda leaves only the lambda; the helper still clicks "Switch"
    // and closes the dialog.
    EXPECT_TRUE(switchThroughTheChooser(*model, [&](QComboBox& chooser) {
        ASSERT_EQ(chooser.count(), 2);
        EXPECT_EQ(chooser.itemText(chooser.currentIndex()), "Main");
        chooser.setCurrentIndex(chooser.findText("Orchard"));
    }));
    // The wait covers both the new workspace id and the end of the connection, so the checks that
    // follow read a settled model.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->currentWorkspace() == orchard.id && !model->transitions().projectConnectionInFlight(); },
        60'000))
        << model->status();
    EXPECT_EQ(model->transportWorkspace(), orchard.id);

    // Opened again, the chooser preselects the workspace now open.
    EXPECT_TRUE(switchThroughTheChooser(
        *model, [](QComboBox& chooser) { EXPECT_EQ(chooser.itemText(chooser.currentIndex()), "Orchard"); }));
}

}  // namespace
}  // namespace tovel::editor
