// "Switch Workspace...": the real chooser on the offscreen platform lists the
// unarchived workspaces under their names (their ids when unnamed) with the
// open one preselected, and "Switch" on another opens it; without any
// workspace nothing is shown.

#include <gtest/gtest.h>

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

namespace tovel::editor {
namespace {

ProjectWorkspaceSummary workspace(const std::string& id, const std::string& name, std::optional<bool> archived = {}) {
    ProjectWorkspaceSummary summary;
    summary.id = id;
    summary.name = name;
    summary.archived = archived;
    return summary;
}

class WorkspaceSwitcherTest : public ModelFixture {
protected:
    void SetUp() override {
        widgetTestApplication();
        ModelFixture::SetUp();
    }
};

TEST_F(WorkspaceSwitcherTest, TheChooserListsTheOpenWorkspacesAndSwitchOpensTheChosenOne) {
    auto model = makeModel();
    model->setWorkspaceState("review",
                             {workspace("main", "Main"), workspace("old", "Old", true), workspace("review", "Review"),
                              workspace("sketch", "")},
                             true);
    QMainWindow window;
    window.show();
    WidgetEditorDialogs dialogs(window);
    bool seen = false;
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = window.findChild<QDialog*>("workspaceSwitcher");
        ASSERT_NE(dialog, nullptr);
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
        chooser->setCurrentIndex(2);
        for (QAbstractButton* button : buttons) {
            if (button->text() == "Switch") {
                EXPECT_TRUE(static_cast<QPushButton*>(button)->isDefault());
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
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
    QTimer::singleShot(0, &window, [&] {
        if (auto* dialog = window.findChild<QDialog*>("workspaceSwitcher")) dialog->reject();
    });
    presentWorkspaceSwitcher(*model, dialogs);
    EXPECT_EQ(model->status(), "");
    EXPECT_EQ(model->currentWorkspace(), "review");
}

TEST_F(WorkspaceSwitcherTest, OnlyArchivedWorkspacesShowNoChooser) {
    auto model = makeModel();
    model->setWorkspaceState("main", {workspace("old", "Old", true)}, true);
    QMainWindow window;
    WidgetEditorDialogs dialogs(window);
    presentWorkspaceSwitcher(*model, dialogs);
    EXPECT_EQ(model->status(), "No workspaces are available");
    EXPECT_EQ(window.findChild<QDialog*>("workspaceSwitcher"), nullptr);
}

}  // namespace
}  // namespace tovel::editor
