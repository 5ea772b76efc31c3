// The seamless switch's parked results: committed only during a switch and
// only with the current refresh generation; a failure without a switch ends
// the transition and the history's waits and leaves the workspaces alone.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

using WorkspaceSwitchControllerTest = ModelFixture;

// Finished refresh results are handed straight to the switch controller, without a server, to see
// which of them reach the model. During a switch, a stage whose generation equals the model's
// refresh generation is committed at once and ends the switch, while another stays parked. Without
// a switch even a matching stage waits until it is dropped. The results built here carry a URI to
// recognise them by and a fixed revision of 3.
RetainedWorkspaceStageRefresh parkedStage(const std::string& uri, std::uint64_t generation) {
    RetainedWorkspaceStageRefresh result;
    result.stage.sceneUri = uri;
    result.revision = 3;
    result.generation = generation;
    return result;
}

TEST_F(WorkspaceSwitchControllerTest, OnlyTheCurrentGenerationsStageIsCommitted) {
    auto model = makeModel();
    WorkspaceSwitchController& switcher = model->workspaceSwitch();
    const std::uint64_t current = model->refreshGeneration();
    model->beginSeamlessWorkspaceTransition();
    // The number is one above the current generation, so it does not match and the result is held
    // back.
    switcher.parkStageRefresh(parkedStage("older", current + 1));
    EXPECT_TRUE(switcher.retainedWorkspaceStageRefresh());
    EXPECT_EQ(model->stage().sceneUri, "");
    EXPECT_TRUE(model->seamlessWorkspaceTransitionInFlight());

    // Takes the place of the parked result and is committed within the call, so nothing is left
    // parked.
    switcher.parkStageRefresh(parkedStage("current", current));
    EXPECT_FALSE(switcher.retainedWorkspaceStageRefresh());
    EXPECT_EQ(model->stage().sceneUri, "current");
    EXPECT_EQ(model->revision(), 3u);
    EXPECT_FALSE(model->seamlessWorkspaceTransitionInFlight());
    // One line in all: the mismatched result logged no commit.
    EXPECT_EQ(log_.linesStartingWith("Vorn project timing: workspace UI snapshot commit ").size(), 1u);
}

TEST_F(WorkspaceSwitchControllerTest, WithoutASwitchNothingIsCommitted) {
    auto model = makeModel();
    WorkspaceSwitchController& switcher = model->workspaceSwitch();
    // The generation matches, so the missing switch is the only thing that holds this result back.
    switcher.parkStageRefresh(parkedStage("parked", model->refreshGeneration()));
    EXPECT_EQ(model->stage().sceneUri, "");
    EXPECT_TRUE(switcher.retainedWorkspaceStageRefresh());
    switcher.dropRetainedResults();
    EXPECT_FALSE(switcher.retainedWorkspaceStageRefresh());
}

TEST_F(WorkspaceSwitchControllerTest, AFailureWithoutASwitchEndsTheWaitsAndLeavesTheWorkspaces) {
    auto model = makeModel();
    WorkspaceSwitchController& switcher = model->workspaceSwitch();
    // The waits are set by hand so that the failure has something to end.
    model->markWorkspaceHistoryRestoreStageRefreshPending();
    model->setPreserveViewportDuringTransition(true);
    RetainedWorkspaceProjectRefresh parked;
    parked.project = ProjectResponse{};
    parked.project->workspace = "feature";
    switcher.retainWorkspaceProjectRefresh(parked);
    // Attached after the setup, so it counts only what the failure itself publishes.
    QSignalSpy presented(&model->workspacePresentation(), &WorkspacePresentationState::snapshotChanged);
    switcher.endAfterRefreshFailure();
    EXPECT_EQ(presented.count(), 0);
    EXPECT_EQ(model->currentWorkspace(), "main");  // the parked project was not for a switch
    EXPECT_FALSE(switcher.retainedWorkspaceProjectRefresh());
    EXPECT_FALSE(model->workspaceHistoryRestoreInFlight());
    EXPECT_FALSE(model->workspaceHistoryRestoreStageRefreshPending());
    EXPECT_FALSE(model->preserveViewportDuringTransition());
}

}  // namespace
}  // namespace tovel::editor
