// Two editor models against the real project server and the real tool
// client over a copy of Garden: a selection made in one reaches the other
// through its watcher; with the server gone the watcher retries on its
// back-off; stopping it leaves no child. A server that checks tokens takes
// the watcher and the presence publisher of an editor signed in to it.
// Another tool client's selection and an edit client's new prim reach an
// editor through its watcher: the presence and the mirrored prim show
// before any refresh, and the presence goes with the wall clock.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>

#include <QTest>

#include "apps/usd_editor/model/collaboration/remote_selection_presence.hpp"
#include "apps/usd_editor/model/tests/edits_fixture.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitCap = 60'000;

class ToolWatcherRealTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        project_ = folder_.path() / "Garden.tovelproject";
        fs::copy(TOVEL_EDITOR_GARDEN, project_, fs::copy_options::recursive);
        startServer({});
    }
    void startServer(const fs::path& tokenFile) {
        if (server_.process) server_.process->stop();
        server_ = startProjectServer(TOVEL_EDITOR_PROJECT_SERVER, project_, folder_.path(), tokenFile);
        ASSERT_FALSE(server_.address.empty());
    }
    void TearDown() override {
        if (server_.process) server_.process->stop();
    }
    // Signed in with the fixture's "token"; `serverURL` names the project
    // server the token belongs to.
    std::unique_ptr<EditorModel> editor(const std::string& clientId, const std::string& serverURL = "") {
        EditorConfiguration configuration = this->configuration();
        configuration.projectServerURL = serverURL;
        configuration.projectPath = project_.string();
        configuration.scenePath = (project_ / "Scenes" / "Main.usda").string();
        configuration.address = server_.address;
        configuration.toolClientPath = TOVEL_EDITOR_TOOL_CLIENT;
        configuration.clientId = clientId;
        EditorModelServices services = this->services();
        services.wallClock = &wall_;
        return makeModel(configuration, std::move(services));
    }
    std::string scene() const { return (project_ / "Scenes" / "Main.usda").string(); }

    fs::path project_;
    RunningProjectServer server_;
    ManualWallClock wall_;
};

TEST_F(ToolWatcherRealTest, ASelectionInOneEditorReachesTheOtherAndTheWatcherOutlivesTheServer) {
    auto first = editor("editor-a");
    auto second = editor("editor-b");
    first->setUserIdentity("Ada", "ada", "#27ae60");
    first->select("/World/Spinner", false);
    scheduler_.advance(kSelectionPresenceDebounce);
    TOVEL_WAIT_UNTIL(!first->selectionPresencePublisher().toolClientRunning(), kWaitCap);

    // The server hands a new watcher the selections the others hold.
    second->startToolWatcher();
    ASSERT_TRUE(second->toolWatcher().running());
    TOVEL_WAIT_UNTIL(second->remoteSelectionPresencesByPath().count("/World/Spinner") == 1, kWaitCap);
    const RemoteSelectionPresence& seen = second->remoteSelectionPresencesByPath().at("/World/Spinner").front();
    EXPECT_EQ(seen.clientId, "editor-a");
    EXPECT_EQ(seen.name, "Ada");
    EXPECT_EQ(seen.color, "#27ae60");

    // The server gone: the watcher ends and is started again, 0.2 s, 0.4 s,
    // ... and then every 5 s.
    server_.process->stop();
    const std::vector<std::uint64_t> delays{200'000'000,   400'000'000,   800'000'000,  1'600'000'000,
                                            3'200'000'000, 5'000'000'000, 5'000'000'000};
    DeferredTasks& deferred = second->toolWatcherRestarts();
    for (std::size_t attempt = 0; attempt < delays.size(); ++attempt) {
        SCOPED_TRACE(attempt);
        TOVEL_WAIT_UNTIL(!second->toolWatcher().running() && deferred.toolWatcherReconnectPending(), kWaitCap);
        EXPECT_EQ(deferred.toolWatchRestartAttempt(), static_cast<int>(std::min<std::size_t>(attempt + 1, 6)));
        scheduler_.advance(delays[attempt]);
        ASSERT_TRUE(second->toolWatcher().running());
    }
    const pid_t child = second->toolWatcher().pid();
    second->stopToolWatcher();
    EXPECT_FALSE(second->toolWatcher().running());
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(deferred.toolWatcherReconnectPending());
}

TEST_F(ToolWatcherRealTest, AServerThatChecksTokensTakesTheWatcherAndThePublisherOfItsSignedInEditor) {
    const fs::path tokenFile = folder_.path() / "token";
    std::ofstream(tokenFile) << "token\n";
    startServer(tokenFile);
    const std::string serverURL = "http://" + server_.address;
    auto first = editor("editor-a", serverURL);
    auto second = editor("editor-b", serverURL);
    first->setUserIdentity("Ada", "ada", "#27ae60");
    first->select("/World/Spinner", false);
    scheduler_.advance(kSelectionPresenceDebounce);
    TOVEL_WAIT_UNTIL(!first->selectionPresencePublisher().toolClientRunning(), kWaitCap);

    second->startToolWatcher();
    TOVEL_WAIT_UNTIL(second->remoteSelectionPresencesByPath().count("/World/Spinner") == 1 ||
                         second->toolWatcherRestarts().toolWatchRestartAttempt() > 0,
                     kWaitCap);
    ASSERT_EQ(second->remoteSelectionPresencesByPath().count("/World/Spinner"), 1u);
    EXPECT_EQ(second->remoteSelectionPresencesByPath().at("/World/Spinner").front().clientId, "editor-a");
    EXPECT_TRUE(second->toolWatcher().running());
    second->stopToolWatcher();
}

TEST_F(ToolWatcherRealTest, AnotherClientsSelectionAndNewPrimShowAtOnceAndThePresenceExpires) {
    auto model = editor("editor-b");
    model->setStage(stageOf({"/World", "/World/Crate"}));
    model->startToolWatcher();
    ASSERT_EQ(runToCompletion(TOVEL_EDITOR_TOOL_CLIENT,
                              {"--address", server_.address, "--client-id", "peer", "--display-name", "Peer",
                               "--color", "#2F80ED", "--scene", scene(), "--workspace", "main", "--select",
                               "/World/Crate"}),
              0);
    TOVEL_WAIT_UNTIL(model->remoteSelectionPresencesByPath().count("/World/Crate") == 1, kWaitCap);
    const RemoteSelectionPresence seen = model->remoteSelectionPresencesByPath().at("/World/Crate").front();
    EXPECT_EQ(seen.clientId, "peer");
    EXPECT_EQ(seen.name, "Peer");
    EXPECT_EQ(seen.color, "#2f80ed");
    EXPECT_EQ(seen.updatedAt, wall_.now());

    // The watcher is subscribed by now, so the edit's stage change reaches it.
    const std::uint64_t revision = model->revision();
    ASSERT_EQ(runToCompletion(TOVEL_EDITOR_EDIT_CLIENT, {"--json", "--scene", scene(), "--client-id", "other-editor",
                                                         server_.address, "0", "--prim-op", "add", "/World",
                                                         "Lantern", "sphere"}),
              0);
    const auto holdsLantern = [&] {
        const auto& prims = model->stageStore().stage().prims;
        return std::any_of(prims.begin(), prims.end(),
                           [](const UsdPrimDetail& prim) { return prim.path == "/World/Lantern"; });
    };
    TOVEL_WAIT_UNTIL(holdsLantern(), kWaitCap);
    EXPECT_GT(model->revision(), revision);
    // Nothing has refreshed the stage: the manual scheduler has not moved.
    EXPECT_TRUE(log_.linesStartingWith("Vorn project timing: stage refresh begin").empty());

    wall_.advance(kRemotePresenceLife);
    scheduler_.advance(kRemoteSelectionCleanupDelay);
    EXPECT_TRUE(model->remoteSelectionPresencesByPath().empty());
    model->stopToolWatcher();
}

}  // namespace
}  // namespace tovel::editor
