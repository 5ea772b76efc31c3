// Where the requests go: the workspace a history preview sends, the remote
// stage cache's scope key, and pointing the configuration at the server.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

// Wires real stores into a ProjectServerAddresses and checks the URLs, workspace and cache key it
// derives from them. The tests change the stores after the addresses object is built and expect
// the next call to reflect it, so nothing may be cached at construction. Data also flows back:
// pointing the configuration at a server is seen by reading the same ProjectStore again. Each test
// supplies its own ProjectStore, because the configuration under test goes in through its
// constructor, while the other stores are fixture members made anew for each test.
class ProjectServerAddressesTest : public ::testing::Test {
protected:
    void SetUp() override { qtTestApplication(); }
    ProjectServerAddresses addressesFor(ProjectStore& project) {
        return ProjectServerAddresses({project, workspaces_, history_, stage_, identity_});
    }

    // Declaration order matters from here on: the scheduler is built from the clock, and stage_
    // from the scheduler, so each must be declared after what it uses.
    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    WorkspaceStore workspaces_;
    HistoryPreviewStore history_;
    StageStore stage_{scheduler_, 1};
    UserIdentityStore identity_{{"Ann", "ann", "#112233"}, {}, ""};
};

TEST_F(ProjectServerAddressesTest, AHistoryPreviewSendsItsOwnWorkspace) {
    ProjectStore project{EditorConfiguration{}};
    const auto addresses = addressesFor(project);
    // A blank name counts as no workspace and falls back to "main".
    workspaces_.setCurrentWorkspace(" ");
    EXPECT_EQ(addresses.transportWorkspace(), "main");
    workspaces_.setCurrentWorkspace("feature");
    EXPECT_EQ(addresses.transportWorkspace(), "feature");
    WorkspaceHistoryPreviewState preview;
    preview.previewWorkspace = "preview-7";
    history_.setPreview(preview);
    // The preview takes precedence although the current workspace is still "feature".
    EXPECT_EQ(addresses.transportWorkspace(), "preview-7");
}

TEST_F(ProjectServerAddressesTest, WebEditorURLsCarryTheClientAndProfile) {
    EditorConfiguration configuration;
    configuration.webEditorURL = " https://web.example/editor?x=1 ";
    configuration.clientId = "c 1";
    ProjectStore project{configuration};
    const auto addresses = addressesFor(project);
    // Only the scheme and host of the configured address survive: the surrounding spaces, the
    // "/editor" path and the "x=1" query are gone. The client id "c 1" is percent-encoded to
    // "c%201", and the profile id comes from identity_.
    EXPECT_EQ(addresses.remoteURL("/api/project"), "https://web.example/api/project?clientId=c%201&profileId=ann");
    // A clientId given by the caller replaces the configured one instead of appearing twice;
    // profileId is still added.
    EXPECT_EQ(addresses.remoteURL("/api/project", {{"clientId", "given"}}),
              "https://web.example/api/project?clientId=given&profileId=ann");
    configuration.webEditorURL = "not a url";
    ProjectStore unparsed{configuration};
    // An address that cannot be parsed yields no URL at all, so callers have to test the result
    // before using it.
    EXPECT_FALSE(addressesFor(unparsed).remoteURL("/api/project"));
}

// The key joins its parts with newlines: server, project id, project path, scene path, workspace
// and active layer. The relative scene path is resolved against the project path and normalized,
// so "Scenes/../Scenes/Main.usda" becomes "/work/Garden/Scenes/Main.usda", and two spellings of
// one scene share a key.
TEST_F(ProjectServerAddressesTest, TheScopeKeyNamesEveryPartOfTheScope) {
    EditorConfiguration configuration;
    configuration.projectServerURL = "https://vorn.example";
    configuration.projectId = "p1";
    configuration.projectPath = "/work/Garden";
    configuration.scenePath = "Scenes/../Scenes/Main.usda";
    ProjectStore project(configuration);
    const auto addresses = addressesFor(project);
    stage_.setActiveLayerIdentifier("layer.usda");
    EXPECT_EQ(addresses.remoteStageScopeKey(),
              "https://vorn.example\np1\n/work/Garden\n/work/Garden/Scenes/Main.usda\nmain\nlayer.usda");
    // Each part changes the key: another workspace is another cache entry.
    const std::string before = addresses.remoteStageScopeKey();
    workspaces_.setCurrentWorkspace("feature");
    EXPECT_NE(addresses.remoteStageScopeKey(), before);
    // The active layer travels in the API URLs too.
    const auto url = addresses.projectServerAPIURL("/api/stage");
    ASSERT_TRUE(url);
    EXPECT_NE(url->find("activeLayer=layer.usda"), std::string::npos) << *url;
}

TEST_F(ProjectServerAddressesTest, PointingTheConfigurationAtTheServer) {
    const struct {
        const char* server;
        const char* remoteStage;
        const char* address;
        const char* expectedRemoteStagePrefix;
        const char* expectedAddress;
    } cases[] = {
        // No server: nothing changes.
        {"", "", "127.0.0.1:50051", "", "127.0.0.1:50051"},
        // A server: its stage URL and the address derived from it.
        {"https://vorn.example", "", "127.0.0.1:50051", "https://vorn.example/api/stage?", "grpcs://vorn.example:443"},
        // A configured remote stage stays; another machine's address stays.
        {"https://vorn.example", "https://stage.example/api/stage", "grpc://other.example:50051",
         "https://stage.example/api/stage", "grpc://other.example:50051"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        EditorConfiguration configuration;
        configuration.projectServerURL = c.server;
        configuration.remoteStageURL = c.remoteStage;
        configuration.address = c.address;
        configuration.scenePath = "/work/Main.usda";
        ProjectStore project(configuration);
        auto addresses = addressesFor(project);
        addresses.configureRuntimeForProjectServerIfNeeded();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the query after "/api/stage?" is left unchecked.
        EXPECT_EQ(project.configuration().remoteStageURL.rfind(c.expectedRemoteStagePrefix, 0), 0u)
            << project.configuration().remoteStageURL;
        // An empty prefix matches any string, so the check above proves nothing for such a row and
        // the URL is compared exactly here.
        if (std::string(c.expectedRemoteStagePrefix).empty()) {
            EXPECT_EQ(project.configuration().remoteStageURL, "");
        }
        EXPECT_EQ(project.configuration().address, c.expectedAddress);
    }
}

}  // namespace
}  // namespace tovel::editor
