// Building and publishing the client document: requests within the
// coalescing delay make one build, a build overtaken while on the builder's
// thread is never published, only a stage change rebuilds the stage index,
// and the created assets the stage does not list yet ride along.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/document/client_document_controller.hpp"
#include "apps/usd_editor/model/tests/captured_log.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

constexpr int kWaitCap = 60000;  // a cap on waiting for the builder, never a margin

StageInspection stageNamed(const std::string& uri, std::vector<std::string> primPaths = {}) {
    StageInspection stage;
    stage.sceneUri = uri;
    for (auto& path : primPaths) {
        UsdPrimDetail prim;
        prim.path = std::move(path);
        stage.prims.push_back(std::move(prim));
    }
    return stage;
}

class ClientDocumentControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApplication();
        controller_.publishInitialDocument();
    }
    // Runs the coalescing delay and waits for the publication.
    void publishNow() {
        QSignalSpy published(&document_, &EditorClientDocumentState::snapshotChanged);
        scheduler_.advance(ClientDocumentController::kCoalescingDelay);
        ASSERT_TRUE(published.wait(kWaitCap));
    }

    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    CapturedLog log_;
    EditorLog editorLog_{log_.sink(), clock_, true, false};
    WorkQueue builder_;
    QObject owner_;
    StageStore stage_{scheduler_, 1};
    ProjectStore project_{EditorConfiguration{}};
    PendingAssetsStore pending_{clock_};
    EditorClientDocumentState document_;
    EditorPresentationStore presentation_;
    EditorSessionState session_{&owner_};
    SelectionController selection_{{stage_, document_, session_, presentation_}, clock_};
    ClientDocumentController controller_{{stage_, project_, pending_, document_, presentation_},
                                         {scheduler_, clock_, builder_, editorLog_},
                                         selection_};
};

TEST_F(ClientDocumentControllerTest, RequestsWithinTheDelayMakeOneBuildOfTheLatestState) {
    QSignalSpy published(&document_, &EditorClientDocumentState::snapshotChanged);
    stage_.setStage(stageNamed("first"));
    controller_.scheduleClientDocumentRebuild(true, false);
    scheduler_.advance(ClientDocumentController::kCoalescingDelay - 1);
    stage_.setStage(stageNamed("second"));
    controller_.scheduleClientDocumentRebuild(false, true);
    EXPECT_EQ(scheduler_.pending(), 1u);
    publishNow();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(document_.snapshot()->stage.sceneUri, "second");
    const auto lines = log_.linesStartingWith("Vorn project timing: client document ready generation=2 ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" prims=0 assets=0"), std::string::npos) << lines[0];
}

TEST_F(ClientDocumentControllerTest, ABuildOvertakenOnTheBuildersThreadIsDropped) {
    QSignalSpy published(&document_, &EditorClientDocumentState::snapshotChanged);
    stage_.setStage(stageNamed("overtaken"));
    controller_.scheduleClientDocumentRebuild(true, false);
    scheduler_.advance(ClientDocumentController::kCoalescingDelay);  // on the builder's thread now
    stage_.setStage(stageNamed("latest"));
    controller_.scheduleClientDocumentRebuild(true, false);
    publishNow();
    // The builder runs in order: the overtaken build came back first and was dropped.
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(document_.snapshot()->stage.sceneUri, "latest");
    EXPECT_EQ(controller_.clientDocumentBuildGeneration(), 2u);
}

TEST_F(ClientDocumentControllerTest, OnlyAStageChangeRebuildsTheStageIndex) {
    stage_.setStage(stageNamed("a", {"/World", "/World/A"}));
    controller_.scheduleClientDocumentRebuild(false, true);
    publishNow();
    EXPECT_TRUE(stage_.primsByPath().empty());
    EXPECT_EQ(session_.sceneSelection().primaryPath(), "");
    controller_.scheduleClientDocumentRebuild(true, false);
    publishNow();
    EXPECT_EQ(stage_.primsByPath().size(), 2u);
    // The stage index is followed by the selection.
    EXPECT_EQ(session_.sceneSelection().primaryPath(), "/World");
}

TEST_F(ClientDocumentControllerTest, CreatedAssetsTheStageDoesNotListRideAlong) {
    UsdAsset material;
    material.path = "/World/Looks/New";
    material.kind = "material";
    pending_.addPendingCreatedAsset(material);
    controller_.scheduleClientDocumentRebuild(true, false);
    publishNow();
    EXPECT_EQ(document_.snapshot()->materialAssets.size(), 1u);
    EXPECT_TRUE(stage_.stage().assets.empty());  // the shown stage itself is left as it is
    // Once the stage lists it, the stage index rebuild forgets the pending one.
    StageInspection listed = stageNamed("listed");
    listed.assets.push_back(material);
    stage_.setStage(listed);
    controller_.scheduleClientDocumentRebuild(true, false);
    publishNow();
    EXPECT_TRUE(pending_.activePendingCreatedAssets().empty());
    EXPECT_EQ(document_.snapshot()->materialAssets.size(), 1u);
}

TEST(ClientDocumentControllerLifetime, TheCoalescingTaskDiesWithTheController) {
    qtTestApplication();
    ManualMonotonicClock clock;
    ManualScheduler scheduler{clock};
    EditorLog log({}, clock, false, false);
    WorkQueue builder;
    QObject owner;
    StageStore stage(scheduler, 1);
    ProjectStore project{EditorConfiguration{}};
    PendingAssetsStore pending(clock);
    EditorClientDocumentState document;
    EditorPresentationStore presentation;
    EditorSessionState session(&owner);
    SelectionController selection({stage, document, session, presentation}, clock);
    {
        ClientDocumentController controller({stage, project, pending, document, presentation},
                                            {scheduler, clock, builder, log}, selection);
        controller.scheduleClientDocumentRebuild(true, true);
        EXPECT_EQ(scheduler.pending(), 1u);
    }
    EXPECT_EQ(scheduler.pending(), 0u);
}

}  // namespace
}  // namespace tovel::editor
