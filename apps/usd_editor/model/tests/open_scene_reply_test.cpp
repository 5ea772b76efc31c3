// The edit helper's answer to opening a scene, on the model.

#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
}  // namespace tovel::editor
