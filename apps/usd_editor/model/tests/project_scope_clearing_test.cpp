// A project switch on the model (local mode: the package's scene opens
// through a stand-in edit helper that accepts it) with everything of the
// old project on show: a switch to another project drops it all at once, a
// switch within the same project keeps it. (The catalog is read again by
// the local reload either way; the hosted window test sees it go.)

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QTest>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

class ProjectScopeClearing : public ModelFixture {
protected:
    // The old project on show: stage, catalog, selections, markers, previews,
    // drafts, presences, collaborators, comments, an upload and a layer.
    void fill(EditorModel& model) {
        StageInspection stage;
        UsdPrimDetail prim;
        prim.path = "/World/A";
        stage.prims.push_back(prim);
        model.setStage(stage);
        ProjectAssetItem scene;
        scene.path = "Scenes/Main.usda";
        scene.name = "Main.usda";
        scene.kind = "USD";
        model.projectStore().setProjectAssets({scene});
        model.projectStore().setProjectAssetCatalogLoading(false);
        model.projectStore().setWorkspaceCatalogLoading(false);
        model.select(std::vector<std::string>{"/World/A"}, false);
        model.session().projectAssetSelection().select(ProjectAssetSelectionKind::project, scene.path);
        model.presentation().selectAsset(ProjectAssetSelectionKind::project, scene.path);
        model.session().viewportCommentMarkers().setMarkers({EditorReviewCommentMarker{"/World/A", 1, 2, 1, false}});
        model.livePropertyPreviewStore().pendingValues[livePropertyPreviewKey("/World/A", "Light", "intensity")] = "4";
        model.livePropertyPreviewStore().publishPendingValues();
        model.updateDraftSnapshot({"/World/A"}, "Light", "intensity", "3");
        RemoteSelectionPresence presence;
        presence.clientId = "ann";
        model.presenceStore().setRemoteSelectionPresencesByPath({{"/World/A", {presence}}});
        model.presenceStore().setRemoteLayerPresencesByIdentifier({{"layer", {presence}}});
        SceneClientSummary ann;
        ann.id = "ann";
        ann.name = "Ann";
        SceneClientSummary bot;
        bot.id = "bot";
        bot.name = "Bot";
        model.projectStore().setActiveSceneClients({{"Scenes/Main.usda", {ann}}});
        model.projectStore().setActiveAgents({bot});
        ProjectWorkspaceComment comment;
        comment.id = "k1";
        model.projectStore().setWorkspaceComments({comment});
        model.projectUploadStateStore().setState({true, "uploading", "rock.usdz", 10, "Uploading rock.usdz", ""});
        ProjectAssetUploadItem upload;
        upload.id = "u1";
        upload.path = "__upload:u1";
        model.projectAssetUploadStore().insertUpload(upload);
        ProjectWorkspaceSummary main;
        main.id = "main";
        main.name = "Main";
        ProjectWorkspaceSummary feature;
        feature.id = "feature";
        feature.name = "Feature";
        model.setWorkspaceState("main", {main, feature}, true);
        model.stageStore().setActiveLayerIdentifier("/work/Garden/Scenes/Lighting.usda");
    }
};

TEST_F(ProjectScopeClearing, AnotherProjectStartsEmptyAWorkspaceOfTheSameProjectKeepsWhatShows) {
    struct Case {
        const char* name;
        std::string destination;
        std::string workspace;
        bool cleared;
    };
    for (const Case& row : {Case{"another project", "/work/Orchard.tovelproject", "main", true},
                            Case{"a workspace of the same project", "/work/Garden", "feature", false}}) {
        SCOPED_TRACE(row.name);
        ::setenv("EDITOR_STANDIN_MODE", "record", 1);
        EditorConfiguration configuration = this->configuration();
        configuration.editClientPath = TOVEL_EDITOR_HELPER_STANDIN;
        auto model = makeModel(configuration);
        fill(*model);
        HostedProject destination;
        destination.name = "Destination";
        destination.path = row.destination;
        destination.scenePath = "Scenes/Main.usda";
        model->hostedSession().openHostedProject(destination, row.workspace);
        // What shows is dropped (or kept) as the switch begins, before the
        // helper has answered.
        EXPECT_EQ(model->stage().prims.empty(), row.cleared);
        EXPECT_EQ(model->session().sceneSelection().paths().empty(), row.cleared);
        EXPECT_EQ(!model->session().projectAssetSelection().selection().has_value(), row.cleared);
        EXPECT_EQ(!model->presentation().selectedAsset().has_value(), row.cleared);
        EXPECT_EQ(model->session().viewportCommentMarkers().markers().empty(), row.cleared);
        EXPECT_EQ(model->livePropertyPreviews().values().empty(), row.cleared);
        EXPECT_EQ(model->drafts().empty(), row.cleared);
        EXPECT_EQ(model->remoteSelectionPresencesByPath().empty(), row.cleared);
        EXPECT_EQ(model->remoteLayerPresencesByIdentifier().empty(), row.cleared);
        EXPECT_EQ(model->activeSceneClients().empty(), row.cleared);
        EXPECT_EQ(model->activeAgents().empty(), row.cleared);
        EXPECT_EQ(model->workspaceComments().empty(), row.cleared);
        EXPECT_EQ(model->projectAssetUploadStore().uploads().empty(), row.cleared);
        EXPECT_EQ(model->projectUploadStateStore().state() == ProjectUploadState{}, row.cleared);
        // The helper's answer moves the editor into the package.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->status() == "Loading Main.usda"; }, 30'000))
            << model->status();
        EXPECT_EQ(model->configuration().projectPath, row.destination);
        if (row.cleared) {
            // The old project's list is gone; a local package has its one "main".
            ASSERT_EQ(model->workspaces().size(), 1u);
            EXPECT_EQ(model->workspaces().front().id, "main");
            EXPECT_FALSE(model->workspaceCatalogLoading());
            EXPECT_EQ(model->workspaceCatalogError(), "");
            // Not the old project's layer: the destination's own (none remembered).
            EXPECT_NE(model->activeLayerIdentifier(), "/work/Garden/Scenes/Lighting.usda");
        }
    }
}

}  // namespace
}  // namespace tovel::editor
