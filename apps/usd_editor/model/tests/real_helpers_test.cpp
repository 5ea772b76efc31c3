// The persistent edit helper with the real tovel_edit_client: against the
// real tovel_project_server the prewarm ends ready; against a closed port the
// helper answers "ping" with a refusal and the client stays not ready.

#include <gtest/gtest.h>

#include <filesystem>

#include "apps/usd_editor/model/process/child_process.hpp"
#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/process/persistent_edit_client.hpp"
#include "apps/usd_editor/model/tests/project_server_process.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

const std::string kEditClient = TOVEL_EDITOR_EDIT_CLIENT;
const std::string kProjectServer = TOVEL_EDITOR_PROJECT_SERVER;
const std::string kSample = TOVEL_EDITOR_SAMPLE;

TEST(RealEditHelper, PrewarmAgainstTheProjectServerEndsReady) {
    TemporaryFolder folder;
    const auto project = folder.path() / "Garden.tovelproject";
    RunningProjectServer running = serveSampleCopy(kProjectServer, kSample, project, folder.path());
    auto& server = running.process;
    const std::string address = running.address;
    ASSERT_FALSE(address.empty()) << server->standardError();

    {
        PersistentEditClient client({kEditClient, address, "alice", "tovel-usd-editor-test",
                                     (project / "Scenes" / "Main.usda").string(), "main", "", ""});
        client.prewarm();
        client.waitForPrewarm();
        EXPECT_TRUE(client.connectionReady());
    }
    // The helper has quit and been reaped; the server ends on SIGTERM.
    EXPECT_EQ(server->stop(), 0);
}

TEST(RealEditHelper, ClosedPortIsNotReady) {
    // Port 1 on loopback: nothing listens there.
    PersistentEditClient client({kEditClient, "127.0.0.1:1", "alice", "tovel-usd-editor-test", "/nowhere/Main.usda",
                                 "main", "", ""});
    client.prewarm();
    client.waitForPrewarm();
    EXPECT_FALSE(client.connectionReady());
    try {
        client.submit("ping", false);
        FAIL() << "a closed port answered";
    } catch (const EditorError& error) {
        EXPECT_EQ(error.code(), 3);
    }
}

}  // namespace
}  // namespace tovel::editor
