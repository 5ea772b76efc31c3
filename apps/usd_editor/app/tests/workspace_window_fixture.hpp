#pragma once

// The real window against the real project server over a copy of Garden
// whose history has two revisions (the sample, then "/AddedLater" added),
// with the project server's other sample beside it, and dialogs that the
// test answers: names come from `name`, confirmations are recorded and
// answered with `confirmAnswer`, alerts are recorded. The toolbar's
// workspace and history popovers open as the user opens them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "apps/usd_editor/app/editor_commands.hpp"
#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/editor_window.hpp"
#include "apps/usd_editor/app/history/workspace_revision_history_popover.hpp"
#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/toolbar/toolbar_context_controls.hpp"
#include "apps/usd_editor/app/toolbar/window_popovers.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/popover_presenter.hpp"
#include "apps/usd_editor/connection/hosted_project_controls.hpp"
#include "apps/usd_editor/connection/project_connection_browser_sheet.hpp"
#include "apps/usd_editor/connection/project_invite_sheet.hpp"
#include "apps/usd_editor/connection/project_share_button.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"

namespace tovel::editor {

inline constexpr int kWaitCap = kChildWaitCap;
inline constexpr const char* kGardenId = "garden-sample-0001";

struct Alert {
    std::string title;
    std::string message;
};

class ScriptedDialogs final : public EditorDialogs {
public:
    std::optional<std::string> name;
    std::vector<ConfirmRequest> asked;
    std::vector<TextPromptRequest> prompted;
    std::vector<Alert> alerts;
    bool confirmAnswer = true;
    // Runs while a confirmation is open (what the user sees then).
    std::function<void()> whileAsking;
    bool confirm(const ConfirmRequest& request) override {
        asked.push_back(request);
        if (whileAsking) whileAsking();
        return confirmAnswer;
    }
    void alert(const std::string& title, const std::string& message) override { alerts.push_back({title, message}); }
    std::optional<std::string> promptText(const TextPromptRequest& request) override {
        prompted.push_back(request);
        return name;
    }
    std::vector<std::string> chooseFiles(const FileChooserRequest&) override { return {}; }
};

inline QAction* entry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// The control named `name` in the history popover's row of `revision`.
inline QPushButton* rowButton(const WorkspaceRevisionHistoryPopover& popover, const ProjectWorkspaceRevision& revision,
                              const char* name) {
    QWidget* row = popover.row(revision.key);
    return row == nullptr ? nullptr : row->findChild<QPushButton*>(QString::fromLatin1(name));
}

class WorkspaceWindow : public EditorWindowFixture {
protected:
    WorkspaceWindow() { openURL_ = [](const std::string&) { return true; }; }
    void SetUp() override {
        EditorWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        auto dialogs = std::make_unique<ScriptedDialogs>();
        dialogs_ = dialogs.get();
        window_->setDialogs(std::move(dialogs));
        window_->resize(1280, 800);
        window_->show();
        ASSERT_TRUE(waitForStage("/World/Crate"));
    }
    std::filesystem::path projectCopy() const override { return root_ / "Garden.tovelproject"; }
    void prepareProject() override {
        ::setenv("TOVEL_SKERRY_REMOTE_URL", ("file://" + (folder_.path() / "remote").string()).c_str(), 1);
        ::unsetenv("VORN_SKERRY_REMOTE_URL");
        ASSERT_TRUE(commitTwoRevisions(TOVEL_EDITOR_PROJECT_TOOL, project_));
        std::filesystem::copy(TOVEL_EDITOR_HELLO_WORLD, root_ / "HelloWorld.tovelproject",
                              std::filesystem::copy_options::recursive);
    }
    RunningProjectServer startServer() override {
        return startProjectServerOverRoot(TOVEL_EDITOR_PROJECT_SERVER, root_);
    }
    // The editor knows only the server: it opens the project the server
    // lists first.
    EditorConfiguration configuration() const override {
        EditorConfiguration configuration =
            parseEditorConfiguration({"editor", "--project-server-url", "http://" + address_}, folder_.path().string());
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        configuration.editClientPath = TOVEL_EDITOR_EDIT_CLIENT;
        return configuration;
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
    ToolbarContextControls& context() const { return window_->contentView().toolbar().contextControls(); }
    // The workspace popover as the user opens it from the toolbar (each
    // opening asks for the list again); an open one is closed first.
    picker::VornDestinationMenu& openedWorkspacePopover() const {
        if (picker::VornDestinationMenu* open = context().workspaceMenu()) open->window()->close();
        QTest::mouseClick(&context().workspaceButton(), Qt::LeftButton);
        picker::VornDestinationMenu* menu = context().workspaceMenu();
        EXPECT_NE(menu, nullptr);
        return *menu;
    }
    // The row's select control of the workspace `id` in the open popover.
    QPushButton* workspaceRow(const std::string& id) const {
        picker::VornDestinationMenu* menu = context().workspaceMenu();
        if (menu == nullptr) return nullptr;
        for (QWidget* row : menu->body()->findChildren<QWidget*>(QStringLiteral("row"))) {
            if (row->property("itemId").toString().toStdString() == id) {
                return row->findChild<QPushButton*>(QStringLiteral("select"));
            }
        }
        return nullptr;
    }
    // A row action of the open popover by its accessible name.
    QToolButton* workspaceRowAction(const QString& accessibleName) const {
        picker::VornDestinationMenu* menu = context().workspaceMenu();
        if (menu == nullptr) return nullptr;
        for (QToolButton* button : menu->body()->findChildren<QToolButton*>()) {
            if (button->accessibleName() == accessibleName) return button;
        }
        return nullptr;
    }
    WindowPopovers& popovers() const { return window_->popovers(); }
    WorkspaceRevisionHistoryPopover* popover() const {
        return qobject_cast<WorkspaceRevisionHistoryPopover*>(popovers().historyPresenter().popover());
    }
    // Opens the history popover from the toolbar and waits for its list.
    WorkspaceRevisionHistoryPopover& openListed() {
        QTest::mouseClick(&popovers().historyButton(), Qt::LeftButton);
        EXPECT_NE(popover(), nullptr);
        EXPECT_TRUE(waitFor([&] {
            return popover() == nullptr || popover()->content() == WorkspaceRevisionHistoryPopover::Content::list;
        }));
        return *popover();
    }
    // The listed revision numbered `number`, none when it is not listed.
    std::optional<ProjectWorkspaceRevision> listedRevision(const WorkspaceRevisionHistoryPopover& shown,
                                                           std::uint64_t number) const {
        for (const ProjectWorkspaceRevision& revision : shown.revisions()) {
            if (revision.number == number) return revision;
        }
        return std::nullopt;
    }
    bool stageHas(const std::string& path) const {
        const auto& prims = model_->stage().prims;
        return std::any_of(prims.begin(), prims.end(), [&](const UsdPrimDetail& prim) { return prim.path == path; });
    }
    QWidget* banner() const { return window_->findChild<QWidget*>(QStringLiteral("historyBannerLayer")); }

    // The projects root the server serves (the Garden copy and HelloWorld's).
    std::filesystem::path root_ = folder_.path() / "projects";
    ScriptedDialogs* dialogs_ = nullptr;
};

}  // namespace tovel::editor
