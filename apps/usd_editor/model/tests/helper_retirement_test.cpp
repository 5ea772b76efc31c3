// Giving up the edit helper while a command is in flight: the reply of that
// command is still read, and the helper is stopped ("quit") right after.

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "apps/usd_editor/model/process/edit_helper_controller.hpp"
#include "apps/usd_editor/model/tests/event_wait.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

TEST(HelperRetirement, ACommandInFlightIsAnsweredBeforeTheStop) {
    qtTestApplication();
    TemporaryFolder folder;
    const std::string record = (folder.path() / "record.txt").string();
    ::setenv("EDITOR_STANDIN_RECORD", record.c_str(), 1);
    ::setenv("EDITOR_STANDIN_MODE", "slow-reply", 1);

    EditorConfiguration configuration;
    configuration.editClientPath = TOVEL_EDITOR_HELPER_STANDIN;
    configuration.projectPath = "/work/Garden";
    configuration.scenePath = "/work/Garden/Scenes/Main.usda";
    configuration.clientId = "c1";
    ManualMonotonicClock clock;
    ManualScheduler scheduler{clock};
    WorkerThreads workers;
    WorkspaceStore workspaces;
    StageStore stage{scheduler, 1};
    UserIdentityStore identity{{"Ann", "ann", "#112233"}, {}, ""};
    ProjectStore project(configuration);
    // A grace no scheduler can run out: the stop must be answered by the
    // helper's own exit, never by the kill that ends the grace.
    EditHelperController helper({project, identity, workspaces, stage}, workers, {}, kEditReplyLimit,
                                std::chrono::hours(1));

    std::shared_ptr<PersistentEditClient> client = helper.persistentEditClientForConfiguration();
    // The prewarm's readiness exchange done first: had the command taken the
    // helper before it, the prewarm would be pinging when the client goes,
    // and a client going mid-ping stops its helper hard, by design.
    client->waitForPrewarm();
    std::future<std::string> reply = std::async(std::launch::async, [client] {
        return client->submit("component\t1\tset\t/World/Spinner\tScript\tspeed\t9", false);
    });
    client.reset();  // the command's own reference keeps the helper
    waitUntil([&] { return !recordedLines(record, "waiting").empty(); });

    helper.retirePersistentEditClient();
    EXPECT_EQ(helper.persistentEditClient(), nullptr);
    std::ofstream(record + ".release") << "go";
    const std::string answer = reply.get();
    EXPECT_NE(answer.find("\"accepted\":true"), std::string::npos) << answer;
    EXPECT_NE(answer.find("late component"), std::string::npos) << answer;
    // The future gave up the command's reference in get(); once the worker
    // has dropped the controller's, the client is gone, and its teardown
    // waits for the helper to be reaped: the record is complete here. (A
    // wait for "quit" would never end if the helper had been killed.)
    workers.joinAll();
    // The stop came after the command and was the graceful one.
    const std::vector<std::string> lines = recordedLines(record, "line:");
    ASSERT_GE(lines.size(), 3u) << "record: " << lines.size() << " lines";
    EXPECT_EQ(lines[lines.size() - 2].rfind("component\t1\tset", 0), 0u);
    EXPECT_EQ(lines.back(), "quit");
}

}  // namespace
}  // namespace tovel::editor
