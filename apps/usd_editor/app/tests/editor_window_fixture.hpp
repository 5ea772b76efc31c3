#pragma once

// The real editor window over a model of a temporary copy of the Garden
// sample, with the real tovel_project_server serving that copy as the
// authoring address and the real stage inspector and edit helper: what the
// program runs, minus the process entry. Nothing is shown until a test shows
// the window (showing starts the first refresh).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QSignalSpy>
#include <QTest>

#include "apps/usd_editor/app/editor_commands.hpp"
#include "apps/usd_editor/app/editor_window.hpp"
#include "apps/usd_editor/app/tests/widget_test_application.hpp"
#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"
#include "apps/usd_editor/model/tests/test_model_services.hpp"
#include "apps/usd_editor/model/updater/editor_updater.hpp"

namespace tovel::editor {

// A cap on waiting for a child's result, never a margin.
inline constexpr int kChildWaitCap = 60000;

class EditorWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        widgetTestApplication();
        // The model keeps the preview pictures it receives under the cache
        // home: this test's own, never the user's.
        savedCacheHome_ = environmentValue("XDG_CACHE_HOME");
        std::filesystem::create_directories(cacheHome());
        ::setenv("XDG_CACHE_HOME", cacheHome().c_str(), 1);
        project_ = projectCopy();
        std::filesystem::create_directories(project_.parent_path());
        std::filesystem::copy(TOVEL_EDITOR_SAMPLE, project_, std::filesystem::copy_options::recursive);
        prepareProject();
        if (HasFatalFailure()) return;
        RunningProjectServer running = startServer();
        server_ = std::move(running.process);
        address_ = running.address;
        ASSERT_FALSE(address_.empty()) << server_->standardError();
        defaults_ = std::make_unique<UserDefaults>(folder_.path() / "settings.json");
        model_ = makeModel();
        window_ = std::make_unique<EditorWindow>(*model_);
        commands_ = new VornEditorCommands(*model_, updater_, *window_);
    }
    // Where the sample is copied to (`project_`).
    virtual std::filesystem::path projectCopy() const { return folder_.path() / "Garden.tovelproject"; }
    // Changes the project copy before the server starts serving it.
    virtual void prepareProject() {}
    // The server over the prepared copy (`project_`).
    virtual RunningProjectServer startServer() {
        return startProjectServer(TOVEL_EDITOR_PROJECT_SERVER, project_, folder_.path());
    }
    void TearDown() override {
        window_.reset();
        model_.reset();
        if (server_) {
            EXPECT_EQ(server_->stop(), 0);
        }
        if (savedCacheHome_) {
            ::setenv("XDG_CACHE_HOME", savedCacheHome_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }
    std::filesystem::path cacheHome() const { return folder_.path() / "cache"; }

    // What the model of SetUp is made of: the copy as the project folder.
    virtual EditorConfiguration configuration() const {
        EditorConfiguration configuration = EditorConfiguration::defaults({"editor"}, folder_.path().string());
        configuration.projectServerURL = "";
        configuration.projectPath = project_.string();
        configuration.scenePath = (project_ / "Scenes" / "Main.usda").string();
        configuration.address = address_;
        configuration.inspectorPath = TOVEL_EDITOR_INSPECTOR;
        configuration.editClientPath = TOVEL_EDITOR_EDIT_CLIENT;
        return configuration;
    }
    // The project known only by the server's address, the project id and
    // the scene's relative path: no project folder.
    EditorConfiguration hostedConfiguration() const {
        EditorConfiguration configuration = parseEditorConfiguration(
            {"editor", "--project-server-url", "http://" + address_, "--project-id", "garden-sample-0001", "--scene",
             "Scenes/Main.usda", "--address", address_},
            folder_.path().string());
        configuration.inspectorPath = "/nonexistent/tovel_usd_inspector";
        configuration.editClientPath = TOVEL_EDITOR_EDIT_CLIENT;
        return configuration;
    }
    // Replaces the window and model with ones of `configuration`.
    void reopen(const EditorConfiguration& configuration) {
        window_.reset();
        model_.reset();
        model_ = makeModel(configuration);
        window_ = std::make_unique<EditorWindow>(*model_);
        commands_ = new VornEditorCommands(*model_, updater_, *window_);
    }
    std::unique_ptr<EditorModel> makeModel() { return makeModel(configuration()); }
    std::unique_ptr<EditorModel> makeModel(const EditorConfiguration& configuration) {
        EditorModelServices services = testModelServices(*defaults_, scheduler_, clock_, log_.sink());
        services.randomSeed = 5;
        services.agentSearchPaths = agentSearchPaths_;
        services.agentServiceConstants = agentServiceConstants_;
        services.openURL = openURL_;
        return std::make_unique<EditorModel>(configuration, services);
    }

    // Shows the window, makes it the active one (window shortcuts need that)
    // and waits for the first stage to be applied.
    void showAndLoad() {
        QSignalSpy applied(model_.get(), &EditorModel::stageApplied);
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        ASSERT_TRUE(applied.count() > 0 || applied.wait(kChildWaitCap)) << model_->status();
    }

    TemporaryFolder folder_;
    std::optional<std::string> savedCacheHome_;
    std::filesystem::path project_;
    std::unique_ptr<ChildProcess> server_;
    std::string address_;
    std::unique_ptr<UserDefaults> defaults_;
    QObject schedulerContext_;
    QtScheduler scheduler_{&schedulerContext_};
    SteadyMonotonicClock clock_;
    CapturedLog log_;
    EditorUpdater updater_;
    std::unique_ptr<EditorModel> model_;
    std::unique_ptr<EditorWindow> window_;
    VornEditorCommands* commands_ = nullptr;  // owned by the window
    // Where the agent prompt looks for agents ($HOME and $PATH when empty);
    // set before SetUp to take effect.
    std::function<AgentSearchPaths()> agentSearchPaths_;
    // The hosted agent service (the build's, empty, when none) and the
    // desktop's link opener (the real one when empty); set before SetUp.
    std::optional<AgentServiceConstants> agentServiceConstants_;
    std::function<bool(const std::string&)> openURL_;
};

}  // namespace tovel::editor
