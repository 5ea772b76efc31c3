// The persistent edit helper of the open scope: whether start-up pre-warms
// one, when asking again gives the same helper or a new one, and when the
// session token may travel with it. The helper program leads nowhere: only
// the launch settings are looked at.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/process/edit_helper_controller.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

class EditHelperControllerTest : public ::testing::Test {
protected:
    void SetUp() override { qtTestApplication(); }
    // The client id is the same for each configuration, so the cases differ only in the project
    // id, the project path and the scene.
    static EditorConfiguration configuration(const char* projectId, const char* projectPath, const char* scene) {
        EditorConfiguration configuration;
        configuration.editClientPath = "/nonexistent/tovel_edit_client";
        configuration.projectId = projectId;
        configuration.projectPath = projectPath;
        configuration.scenePath = scene;
        configuration.clientId = "c1";
        return configuration;
    }

    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    WorkerThreads workers_;
    WorkspaceStore workspaces_;
    // Built from scheduler_, which is itself built from clock_, so these members have to keep
    // their order.
    StageStore stage_{scheduler_, 1};
    // The tests find "ann" again as the helper's author and "secret" as its token.
    UserIdentityStore identity_{{"Ann", "ann", "#112233"}, {}, "secret"};
};

TEST_F(EditHelperControllerTest, StartUpPrewarmsUnlessHostedWithoutLocalFiles) {
    // Only a project id with neither a project path nor an absolute scene path holds the pre-warm
    // back. A scene such as /abs/Main.usda is enough to allow it even with p1 and no project path.
    const struct {
        const char* projectId;
        const char* projectPath;
        const char* scene;
        bool prewarmed;
    } cases[] = {
        {"p1", "", "Scenes/Main.usda", false},
        {"p1", "", "", false},
        {" ", "", "Scenes/Main.usda", true},  // a blank id is no hosted project
        {"p1", "/work/Garden", "Scenes/Main.usda", true},
        {"p1", "", "/abs/Main.usda", true},
        {"", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.projectId) + "|" + c.projectPath + "|" + c.scene);
        ProjectStore project(configuration(c.projectId, c.projectPath, c.scene));
        EditHelperController helper({project, identity_, workspaces_, stage_}, workers_, {});
        helper.prewarmAtStartup();
        // persistentEditClient() only looks: the unwarmed rows expect null, so asking must not
        // start a helper.
        EXPECT_EQ(helper.persistentEditClient() != nullptr, c.prewarmed);
    }
}

TEST_F(EditHelperControllerTest, TheSameScopeKeepsItsHelperAnotherOneRetiresIt) {
    ProjectStore project(configuration("", "/work/Garden", "/work/Garden/Main.usda"));
    EditHelperController helper({project, identity_, workspaces_, stage_}, workers_, {});
    std::shared_ptr<PersistentEditClient> first = helper.persistentEditClientForConfiguration();
    EXPECT_EQ(first->settings().executable, "/nonexistent/tovel_edit_client");
    EXPECT_EQ(first->settings().workspace, "main");
    EXPECT_EQ(first->settings().author, "ann");
    EXPECT_EQ(helper.persistentEditClientForConfiguration(), first);
    // The raw address is kept only for comparison and is not dereferenced. The weak pointer
    // watches the helper's life, and the reset gives up the test's own share, which would
    // otherwise keep the retired helper alive and fail the expired() check.
    const PersistentEditClient* firstHelper = first.get();
    const std::weak_ptr<PersistentEditClient> retired = first;
    first.reset();

    // Workspace and active layer change together, and the next call must notice the new scope by
    // itself, without being told to retire the old helper.
    workspaces_.setCurrentWorkspace("feature");
    stage_.setActiveLayerIdentifier("layer.usda");
    const auto second = helper.persistentEditClientForConfiguration();
    EXPECT_NE(second.get(), firstHelper);
    EXPECT_EQ(second->settings().workspace, "feature");
    EXPECT_EQ(second->settings().activeLayer, "layer.usda");
    // The old helper went to a worker for its teardown, which joining waits for.
    EXPECT_EQ(workers_.unjoined(), 1u);
    workers_.joinAll();
    EXPECT_TRUE(retired.expired());
    // The local second still shares this helper, so what is checked is that the controller lets go
    // of it, not that it is destroyed.
    helper.retirePersistentEditClient();
    EXPECT_EQ(helper.persistentEditClient(), nullptr);
    workers_.joinAll();
}

TEST_F(EditHelperControllerTest, TheTokenTravelsOnlyToTheServersOwnAuthoringAddress) {
    // The token goes along when the authoring address has the server's host, as in the first row.
    // An address on another host gets an empty token, and so does any address when no project
    // server is set.
    const struct {
        const char* address;
        const char* server;
        const char* token;
    } cases[] = {
        {"grpcs://vorn.example:443", "https://vorn.example", "secret"},
        {"grpc://127.0.0.1:50051", "https://vorn.example", ""},
        {"grpcs://vorn.example:443", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The local variable hides the fixture's function of the same name, so the call needs
        // this->.
        EditorConfiguration configuration = this->configuration("", "/work/Garden", "/work/Garden/Main.usda");
        configuration.address = c.address;
        configuration.projectServerURL = c.server;
        ProjectStore project(configuration);
        EditHelperController helper({project, identity_, workspaces_, stage_}, workers_, {});
        EXPECT_EQ(helper.editHelperToken(), c.token);
        // The launch settings are checked as well as the getter, since they are what the helper is
        // started with.
        EXPECT_EQ(helper.persistentEditClientForConfiguration()->settings().authorizationToken, c.token);
    }
}

}  // namespace
}  // namespace tovel::editor
