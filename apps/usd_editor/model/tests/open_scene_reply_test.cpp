// The edit helper's answer to opening a scene, on the model, and the notice
// the web editor gets of the scene this editor now shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QTest>

#include "apps/usd_editor/model/tests/fake_project_server.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

using OpenSceneReply = ModelFixture;

EditClientResponse reply(bool accepted, std::uint64_t revision, std::string message = {}) {
    EditClientResponse response;
    response.accepted = accepted;
    response.revision = revision;
    response.message = std::move(message);
    return response;
}

TEST_F(OpenSceneReply, AnAcceptedOpenMakesTheSceneCurrentAtRevisionOneOrMore) {
    const struct {
        std::uint64_t replied;
        std::uint64_t revision;
    } rows[] = {{0, 1}, {1, 1}, {7, 7}};
    for (const auto& row : rows) {
        auto model = makeModel();
        model->setWorkspaces({});
        model->setCurrentWorkspace("feature");
        model->updateDraftSnapshot({"/World/A"}, "Light", "intensity", "3");
        model->handleOpenSceneResponse(reply(true, row.replied), "/work/Other.tovelproject/Scenes/Level.usda",
                                       std::string("/work/Other.tovelproject"));
        EXPECT_EQ(model->revision(), row.revision);
        EXPECT_EQ(model->configuration().scenePath, "/work/Other.tovelproject/Scenes/Level.usda");
        EXPECT_EQ(model->configuration().projectPath, "/work/Other.tovelproject");
        // A local project has its one workspace.
        EXPECT_EQ(model->currentWorkspace(), "main");
        ASSERT_EQ(model->workspaces().size(), 1u);
        EXPECT_EQ(model->workspaces()[0].id, "main");
        EXPECT_EQ(model->workspaces()[0].name, "Main");
        EXPECT_EQ(model->workspaces()[0].current, true);
        EXPECT_FALSE(model->workspaceCatalogLoading());
        EXPECT_TRUE(model->drafts().empty());
        EXPECT_TRUE(model->stageRefreshInFlight());
        EXPECT_FALSE(model->projectConnectionInFlight());
        EXPECT_EQ(model->status(), "Loading Level.usda");
        const std::vector<std::string> lines = log_.linesStartingWith("");
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("scene open accepted; viewport released before stage refresh") != std::string::npos;
        }));
    }
}

TEST_F(OpenSceneReply, ARejectedOpenEndsTheOpeningWithTheHelpersMessage) {
    auto model = makeModel();
    const std::string scene = model->configuration().scenePath;
    model->setStageRefreshInFlight(true);
    model->handleOpenSceneResponse(reply(false, 12, "scene not found"), "/elsewhere/Nope.usda", std::nullopt);
    EXPECT_EQ(model->status(), "Open scene rejected: scene not found");
    EXPECT_FALSE(model->stageRefreshInFlight());
    EXPECT_EQ(model->configuration().scenePath, scene);
    EXPECT_NE(model->revision(), 12u);
}

// Another scene opened in place, or through the helper's accepted open: the
// inspector shows nothing of the old scene's selection (its snapshot named
// prims the new scene need not have).
TEST_F(OpenSceneReply, TheOldScenesSelectionLeavesTheInspectorToo) {
    for (const bool helperReply : {false, true}) {
        SCOPED_TRACE(helperReply ? "helper's reply" : "in place");
        auto model = makeModel();
        StageInspection stage;
        UsdPrimDetail prim;
        prim.path = prim.entityPath = "/World/A";
        stage.prims.push_back(prim);
        model->setStage(stage);
        model->stageStore().setIndex({{prim.path, prim}}, {{prim.path, prim}});
        model->select(std::vector<std::string>{"/World/A"}, false);
        // The inspector's snapshot follows a moment after the selection.
        scheduler_.advance(SceneSelectionController::kSnapshotDelayNanoseconds);
        ASSERT_FALSE(model->session().inspector().sceneSnapshot() == EditorSelectionSnapshot{});
        const std::string scene = "/work/Garden/Scenes/Lighting.usda";
        if (helperReply) {
            model->handleOpenSceneResponse(reply(true, 5), scene, std::nullopt);
        } else {
            model->openSceneRetained(scene);
        }
        EXPECT_TRUE(model->session().sceneSelection().paths().empty());
        EXPECT_TRUE(model->session().inspector().sceneSnapshot() == EditorSelectionSnapshot{});
    }
}

// The old scene's edits do not follow the editor into another scene: the
// waiting ones go, and so does the one still travelling, so the new scene's
// first edit is not held behind it.
TEST_F(OpenSceneReply, OpeningAnotherSceneLeavesNoEditOfTheOldOneWaitingOrInFlight) {
    auto model = makeModel();
    model->editQueue().setSubmitInFlight(true);
    model->openSceneRetained("/work/Garden/Scenes/Lighting.usda");
    EXPECT_FALSE(model->editQueue().submitInFlight());
    EXPECT_FALSE(model->editQueue().inFlightOperation().has_value());
    EXPECT_TRUE(model->editQueue().pendingOperations().empty());
}

// Opening a scene in place and the helper's accepted open both tell the web
// editor which scene shows, at its "/api/open-scene" without its query; the
// session token goes along only to the project server's own origin.
TEST_F(OpenSceneReply, TheWebEditorHearsOfTheOpenedSceneAndOnlyItsOwnServerGetsTheToken) {
    struct Case {
        const char* name;
        bool helperReply;
        bool sameOrigin;
    };
    for (const Case& row : {Case{"in place, on the server", false, true}, Case{"in place, elsewhere", false, false},
                            Case{"helper's reply", true, true}}) {
        SCOPED_TRACE(row.name);
        FakeProjectServer server;
        FakeProjectServer web;
        EditorConfiguration hosted = configuration();
        hosted.projectServerURL = server.url();
        hosted.webEditorURL = (row.sameOrigin ? server.url() : web.url()) + "/editor?session=1#top";
        auto model = makeModel(hosted);
        model->setRevision(5);
        const std::string scene = "/work/Garden/Scenes/Lighting.usda";
        if (row.helperReply) {
            model->handleOpenSceneResponse(reply(true, 5), scene, std::nullopt);
        } else {
            model->openSceneRetained(scene);
        }
        FakeProjectServer& told = row.sameOrigin ? server : web;
        const auto notice = [&told]() -> std::optional<std::size_t> {
            std::size_t posted = 0;
            for (const QByteArray& head : told.heads) {
                if (!head.startsWith("POST")) continue;
                if (head.startsWith("POST /api/open-scene HTTP/1.1\r\n")) return posted;
                ++posted;
            }
            return std::nullopt;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice().has_value(); }, 10000));
        const std::size_t at = *notice();
        EXPECT_EQ(told.bodies.at(at), (Json{{"scene", scene}, {"revision", 5}}));
        const QByteArray head = [&] {
            for (const QByteArray& one : told.heads) {
                if (one.startsWith("POST /api/open-scene")) return one.toLower();
            }
            return QByteArray();
        }();
        EXPECT_TRUE(head.contains("content-type: application/json"));
        EXPECT_EQ(head.contains("authorization: bearer token"), row.sameOrigin);
    }
}

}  // namespace
}  // namespace tovel::editor
