// The project store: published fields signal only a change, the asset list
// reports whether it changed, and the window title's project label.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

SceneClientSummary client(const char* id, const char* name) {
    SceneClientSummary summary;
    summary.id = id;
    summary.name = name;
    return summary;
}

TEST(ProjectStore, PublishedFieldsSignalOnlyAChange) {
    qtTestApplication();
    EditorConfiguration configuration;
    configuration.projectId = "p1";
    ProjectStore store(configuration);
    EXPECT_EQ(store.projectId(), "p1");
    QSignalSpy ids(&store, &ProjectStore::projectIdChanged);
    QSignalSpy scenes(&store, &ProjectStore::projectScenesChanged);
    QSignalSpy clients(&store, &ProjectStore::activeSceneClientsChanged);
    QSignalSpy agents(&store, &ProjectStore::activeAgentsChanged);
    QSignalSpy comments(&store, &ProjectStore::workspaceCommentsChanged);
    QSignalSpy loading(&store, &ProjectStore::projectAssetCatalogLoadingChanged);
    QSignalSpy workspacesLoading(&store, &ProjectStore::workspaceCatalogLoadingChanged);
    EXPECT_TRUE(store.projectAssetCatalogLoading());  // nothing is known before the first answer
    EXPECT_TRUE(store.workspaceCatalogLoading());
    for (int i = 0; i < 2; ++i) {
        store.setProjectId("p2");
        store.setProjectScenes("Scenes/Main.usda", "");
        store.setActiveSceneClients({{"Scenes/Main.usda", {client("c1", "Ann")}}});
        store.setActiveAgents({client("a1", "Bot")});
        ProjectWorkspaceComment comment;
        comment.id = "k1";
        comment.body = "Move the tree";
        store.setWorkspaceComments({comment});
        store.setProjectAssetCatalogLoading(false);
        store.setWorkspaceCatalogLoading(false);
    }
    for (const QSignalSpy* spy : {&ids, &scenes, &clients, &agents, &comments, &loading, &workspacesLoading}) {
        EXPECT_EQ(spy->count(), 1);
    }
    store.setProjectScenes("Scenes/Main.usda", "Scenes/Intro.usda");  // either scene counts
    EXPECT_EQ(scenes.count(), 2);

    ProjectAssetItem item;
    item.path = "Assets/a.usdz";
    EXPECT_TRUE(store.setProjectAssets({item}));
    EXPECT_FALSE(store.setProjectAssets({item}));
    EXPECT_EQ(store.projectAssets().size(), 1u);
}

TEST(ProjectStore, ProjectLabel) {
    qtTestApplication();
    const struct {
        const char* projectPath;
        const char* remoteStageURL;
        const char* scenePath;
        const char* label;
    } cases[] = {
        {"/work/Garden.tovelproject", "", "", "Garden"},
        {"/work/.hidden", "", "", ".hidden"},  // a leading dot is no extension
        {" ", "https://vorn.example/api/stage", "Scenes/Main.usda", "Loading project"},
        {"", "", "", "No project"},
        {"", "", "/scenes/Main.usda", "Main.usda"},
    };
    for (const auto& c : cases) {
        EditorConfiguration configuration;
        configuration.projectPath = c.projectPath;
        configuration.remoteStageURL = c.remoteStageURL;
        configuration.scenePath = c.scenePath;
        EXPECT_EQ(ProjectStore(configuration).projectLabel(), c.label) << c.projectPath << c.scenePath;
    }
    // The remote stage URL the server fills in makes the label a loading one.
    EditorConfiguration hosted;
    hosted.scenePath = "Main.usda";
    ProjectStore store(hosted);
    store.setRemoteStageURL("https://vorn.example/api/stage");
    store.setAuthoringAddress("grpcs://vorn.example:443");
    EXPECT_EQ(store.projectLabel(), "Loading project");
    EXPECT_EQ(store.configuration().address, "grpcs://vorn.example:443");
    // Opened by id: the folder the server describes names it from then on,
    // and a configured folder still comes first.
    store.setServedProjectPath("/srv/projects/HelloWorld.tovelproject");
    EXPECT_EQ(store.projectLabel(), "HelloWorld");
    store.setProjectPath("/work/Garden.tovelproject");
    EXPECT_EQ(store.projectLabel(), "Garden");
}

}  // namespace
}  // namespace tovel::editor
