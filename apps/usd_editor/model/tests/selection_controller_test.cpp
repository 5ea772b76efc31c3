// The selection against the stage: lookups by prim and entity path, what a
// new stage keeps of the selection, and choosing a project asset for the
// inspector.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/tests/prim_tables.hpp"
#include "apps/usd_editor/model/selection/selection_controller.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

// Drives a SelectionController over real stores and reads the outcome from the session and
// presentation it shares with the fixture. A test first shows a stage, then makes the controller
// call under test, then compares what both stores hold. The stage has to come first because
// lookups and reconciling are answered from its prims. Time stands still here: the clock and
// scheduler are manual and no test advances them.
UsdPrimDetail prim(const std::string& path, const std::string& entityPath = "") {
    UsdPrimDetail detail;
    detail.path = path;
    detail.entityPath = entityPath;
    return detail;
}

class SelectionControllerTest : public ::testing::Test {
protected:
    // Runs after the members below are constructed, so the controller already exists when the
    // empty document is published.
    void SetUp() override {
        qtTestApplication();
        document_.publish(std::make_shared<const EditorClientDocumentSnapshot>(), true, true);
    }
    // Stores the prim list and then indexes the same prims, so that the list and the lookups
    // describe one stage. The table test calls it again for each row on the same store.
    void showStage(std::vector<UsdPrimDetail> prims) {
        StageInspection stage;
        stage.prims = prims;
        stageStore_.setStage(stage);
        indexPrimsOf(stageStore_, prims);
    }

    // Declaration order matters: scheduler_ is built on clock_, stageStore_ on scheduler_, and
    // controller_ comes last because it is given the stores and is then destroyed before them.
    ManualMonotonicClock clock_;
    ManualScheduler scheduler_{clock_};
    QObject owner_;
    StageStore stageStore_{scheduler_, 1};
    EditorClientDocumentState document_;
    EditorSessionState session_{&owner_};
    EditorPresentationStore presentation_;
    SelectionController controller_{{stageStore_, document_, session_, presentation_}, clock_};
};

TEST_F(SelectionControllerTest, LookupsByPrimThenEntityPath) {
    showStage({prim("/World"), prim("/World/Tree", "/entities/Tree")});
    // The argument is an entity path, so the prim can be found only through the entity lookup; its
    // own path is a different text.
    ASSERT_TRUE(controller_.prim("/entities/Tree"));
    EXPECT_EQ(controller_.prim("/entities/Tree")->path, "/World/Tree");
    EXPECT_TRUE(controller_.stageContainsPrim("/World"));
    EXPECT_FALSE(controller_.stageContainsPrim("/Nowhere"));
    EXPECT_FALSE(controller_.isStorePreviewPath("/World/Tree"));  // no store component
}

// Paths the stage still has stay in their order. If the primary is gone, the first kept path takes
// over: with /World/B gone, {A, B} becomes {A} and A is primary. If nothing is kept, /World is
// chosen, then the first prim, then nothing.
TEST_F(SelectionControllerTest, ANewStageKeepsWhatItStillHas) {
    const struct {
        const char* name;
        std::vector<UsdPrimDetail> prims;
        std::string primary;
        std::vector<std::string> paths;
        std::string expectedPrimary;
        std::vector<std::string> expectedPaths;
    } cases[] = {
        {"all kept", {prim("/World"), prim("/World/A"), prim("/World/B")}, "/World/B", {"/World/A", "/World/B"},
         "/World/B", {"/World/A", "/World/B"}},
        {"primary gone, others kept", {prim("/World"), prim("/World/A")}, "/World/B", {"/World/A", "/World/B"},
         "/World/A", {"/World/A"}},
        {"nothing kept: /World", {prim("/Other"), prim("/World")}, "/Gone", {"/Gone"}, "/World", {"/World"}},
        {"nothing kept, no /World: the first prim", {prim("/First"), prim("/Second")}, "/Gone", {"/Gone"}, "/First",
         {"/First"}},
        {"by entity path", {prim("/World/A", "/e/A")}, "/e/A", {"/e/A"}, "/e/A", {"/e/A"}},
        {"empty stage", {}, "/Gone", {"/Gone"}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes straight to the session, so the selection may name paths that the next stage lacks.
        session_.applySceneSelection(c.primary, c.paths, false);
        showStage(c.prims);
        controller_.reconcileSessionSelectionWithStage();
        EXPECT_EQ(session_.sceneSelection().primaryPath(), c.expectedPrimary);
        EXPECT_EQ(session_.sceneSelection().paths(), c.expectedPaths);
        // The test never writes the presentation itself, so this shows that the controller carried
        // the result over to it.
        EXPECT_EQ(presentation_.selectedPrimPath(), c.expectedPrimary);
    }
}

TEST_F(SelectionControllerTest, AProjectAssetTakesTheInspectorAndKeepsItThroughANewStage) {
    showStage({prim("/World")});
    // Attached after the stage is shown, so it counts just the change made by choosing the asset.
    QSignalSpy targets(&session_.inspector(), &InspectorTargetState::targetChanged);
    controller_.selectProjectAsset(ProjectAssetSelectionKind::project, "Assets/rock.usdz");
    EXPECT_EQ(targets.count(), 1);
    ASSERT_TRUE(session_.inspector().target().projectAsset);
    EXPECT_EQ(session_.inspector().target().projectAsset->key, "Assets/rock.usdz");
    ASSERT_TRUE(session_.projectAssetSelection().selection());
    ASSERT_TRUE(presentation_.selectedAsset());
    EXPECT_EQ(presentation_.selectedAsset()->key, "Assets/rock.usdz");
    // The prim selection follows the stage; the presentation stays on the asset.
    controller_.reconcileSessionSelectionWithStage();
    // No prim was selected before, so reconciling falls back to /World as in the table above,
    // while the empty presentation path below shows that the asset was not pushed out.
    EXPECT_EQ(session_.sceneSelection().primaryPath(), "/World");
    EXPECT_EQ(presentation_.selectedPrimPath(), "");
}

}  // namespace
}  // namespace tovel::editor
