// The stage refresh's own decisions: a failure of an older generation is
// ignored, a current one ends the switch in flight and reports; the upload's
// refresh answers at once without a usable URL; a refresh that drops the
// queue drops the assumed edits; the first stage marks the start-up load.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

using StageRefreshControllerTest = ModelFixture;

TEST_F(StageRefreshControllerTest, OnlyTheCurrentGenerationsFailureCounts) {
    auto model = makeModel();
    StageRefreshController& refresh = model->stageRefresh();
    refresh.stopAndDropResults();
    const std::uint64_t current = refresh.refreshGeneration();
    const EditorError failure(EditorErrorCode::failed, "Invalid remote stage URL");
    refresh.applyRefreshFailure(failure, current - 1);
    EXPECT_EQ(model->status(), "Ready");
    EXPECT_TRUE(log_.linesStartingWith("Vorn editor connection failure ").empty());

    // A current failure during a switch ends it, with the loading preview.
    model->beginSeamlessWorkspaceTransition();
    model->setWorkspaceHistoryPreviewLoading(true);
    model->setStageRefreshInFlight(true);
    refresh.applyRefreshFailure(failure, current);
    EXPECT_EQ(model->status().rfind("Refresh failed: ", 0), 0u) << model->status();
    EXPECT_FALSE(model->seamlessWorkspaceTransitionInFlight());
    EXPECT_FALSE(model->workspaceHistoryPreviewLoading());
    EXPECT_FALSE(model->stageRefreshInFlight());
    EXPECT_FALSE(model->initialStageLoadInFlight());
    EXPECT_EQ(log_.linesStartingWith("Vorn project timing: stage refresh failure generation=" +
                                     std::to_string(current) + " error=Invalid remote stage URL")
                  .size(),
              1u);
}

TEST_F(StageRefreshControllerTest, TheUploadsRefreshAnswersAtOnceWithoutAUsableURL) {
    auto model = makeModel();  // a local project: no remote stage
    const std::uint64_t generation = model->refreshGeneration();
    std::vector<bool> answers;
    model->stageRefresh().refreshRemoteStageOnceForUpload([&](bool received) { answers.push_back(received); });
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(model->refreshGeneration(), generation);  // nothing started, nothing dropped
}

TEST_F(StageRefreshControllerTest, DroppingTheQueueDropsTheAssumedEdits) {
    auto model = makeModel();
    StageRefreshController& refresh = model->stageRefresh();
    OptimisticOverlay& overlay = model->optimisticOverlay();
    overlay.deletedPaths["/World/Gone"] = kUnansweredRevision;
    overlay.structuralSequence = 4;
    refresh.refresh(true);
    EXPECT_EQ(overlay.deletedPaths.size(), 1u);
    EXPECT_TRUE(model->initialStageLoadInFlight());  // no stage shown yet
    refresh.refresh(false);
    EXPECT_TRUE(overlay.deletedPaths.empty());
    EXPECT_EQ(overlay.structuralSequence, 4u);  // the order of later inserts goes on
    EXPECT_EQ(refresh.refreshGeneration(), 2u);
}

TEST_F(StageRefreshControllerTest, AShownStageIsNoStartUpLoad) {
    auto model = makeModel();
    StageInspection shown;
    shown.rootPrims.push_back(UsdPrimNode{});
    model->applyRefreshResultNow(shown, std::nullopt, 0, false, 0);
    EXPECT_EQ(model->status(), "Loaded composed USD stage");
    QSignalSpy loading(model.get(), &EditorModel::initialStageLoadInFlightChanged);
    model->stageRefresh().refresh(true);
    EXPECT_FALSE(model->initialStageLoadInFlight());
    EXPECT_EQ(loading.count(), 0);
}

}  // namespace
}  // namespace tovel::editor
