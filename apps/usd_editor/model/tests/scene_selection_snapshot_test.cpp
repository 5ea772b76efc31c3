// The inspector's snapshot of a selection, built a moment after it on the
// manual scheduler: a burst of selections builds one, for the last; one
// built for a selection that has been replaced meanwhile is never stored; the
// same selection again builds none; a hierarchy selection's presentation
// follows with its snapshot.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/tests/model_fixture.hpp"

namespace tovel::editor {
namespace {

constexpr std::uint64_t kDelay = SceneSelectionController::kSnapshotDelayNanoseconds;

class SceneSelectionSnapshotTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        model_ = makeModel();
        setPrims({{"/World/A", "Xform"}, {"/World/B", "Xform"}});
    }
    void setPrims(const std::vector<std::pair<std::string, std::string>>& prims) {
        StageInspection stage;
        TextMap<UsdPrimDetail> byPath;
        for (const auto& [path, type] : prims) {
            UsdPrimDetail prim;
            prim.path = prim.entityPath = path;
            prim.typeName = type;
            stage.prims.push_back(prim);
            byPath.emplace(path, prim);
        }
        model_->setStage(stage);
        model_->stageStore().setIndex(byPath, byPath);
    }
    const EditorSelectionSnapshot& snapshot() const { return model_->session().inspector().sceneSnapshot(); }

    std::unique_ptr<EditorModel> model_;
};

// Every way of selecting, twice in one turn of the event loop: the scene
// selection moves at once both times, the snapshot only once, 20 ms after
// the last, for the last. A hierarchy selection's presentation waits with
// its snapshot; a later selection of another kind cancels that wait, so the
// hierarchy's older rows never come back over the newer selection.
TEST_F(SceneSelectionSnapshotTest, ABurstBuildsOneSnapshotForTheLastSelection) {
    using Select = void (*)(EditorModel&, const std::string&);
    const Select single = [](EditorModel& model, const std::string& path) { model.select(path, false); };
    const Select several = [](EditorModel& model, const std::string& path) {
        model.select(std::vector<std::string>{path}, false);
    };
    const Select hierarchy = [](EditorModel& model, const std::string& path) {
        model.selectFromHierarchy(path, {path}, false);
    };
    const struct {
        const char* name;
        Select first;
        Select second;
        std::vector<std::string> presentedMeanwhile;  // the presentation's rows until the snapshot
    } cases[] = {
        {"single, single", single, single, {"/World/B"}},
        {"several, several", several, several, {"/World/B"}},
        {"hierarchy, hierarchy", hierarchy, hierarchy, {}},
        {"hierarchy, then single", hierarchy, single, {"/World/B"}},
        {"single, then hierarchy", single, hierarchy, {"/World/A"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        model_->select("", false);
        scheduler_.advance(kDelay);
        QSignalSpy stored(&model_->session().inspector(), &InspectorTargetState::sceneSnapshotChanged);
        QSignalSpy presented(&model_->presentation(), &EditorPresentationStore::selectedPrimChanged);

        row.first(*model_, "/World/A");
        row.second(*model_, "/World/B");
        EXPECT_EQ(model_->session().sceneSelection().paths(), std::vector<std::string>{"/World/B"});
        scheduler_.advance(kDelay - 1);
        EXPECT_EQ(stored.count(), 0);
        EXPECT_EQ(snapshot(), EditorSelectionSnapshot{});
        EXPECT_EQ(model_->presentation().selectedPrimPaths(), row.presentedMeanwhile);

        scheduler_.advance(1);
        EXPECT_EQ(stored.count(), 1);
        EXPECT_EQ(snapshot().entityPath, "/World/B");
        EXPECT_EQ(model_->presentation().selectedPrimPaths(), std::vector<std::string>{"/World/B"});
        EXPECT_EQ(model_->presentation().selectedPrimPath(), "/World/B");

        // Nothing left to run that could bring /World/A back.
        const int presentations = presented.count();
        scheduler_.advance(10 * kDelay);
        EXPECT_EQ(stored.count(), 1);
        EXPECT_EQ(presented.count(), presentations);
        EXPECT_EQ(snapshot().entityPath, "/World/B");
    }
}

// Another writer of the selection (a scene switch clearing it) moves the
// serial while a snapshot is due: the snapshot of the replaced selection is
// dropped, not stored over the newer one, and a hierarchy selection's rows
// do not come back with it.
TEST_F(SceneSelectionSnapshotTest, ASnapshotForAReplacedSelectionIsNeverStored) {
    for (const bool fromHierarchy : {false, true}) {
        SCOPED_TRACE(fromHierarchy ? "hierarchy" : "viewport");
        model_->select("", false);
        scheduler_.advance(kDelay);
        if (fromHierarchy) {
            model_->selectFromHierarchy("/World/A", {"/World/A"}, false);
        } else {
            model_->select("/World/A", false);
        }
        model_->session().clearSceneSelection();
        QSignalSpy stored(&model_->session().inspector(), &InspectorTargetState::sceneSnapshotChanged);
        scheduler_.advance(kDelay);
        EXPECT_EQ(stored.count(), 0);
        EXPECT_EQ(snapshot(), EditorSelectionSnapshot{});
        EXPECT_TRUE(model_->session().sceneSelection().paths().empty());
        // The viewport's selection reached the presentation at once.
        EXPECT_EQ(model_->presentation().selectedPrimPaths().empty(), fromHierarchy);
    }
}

// Selecting what is selected already builds nothing: the stage below has
// changed since the snapshot was built, and a rebuilt snapshot would show it.
TEST_F(SceneSelectionSnapshotTest, TheSameSelectionAgainBuildsNoSnapshot) {
    model_->select("/World/A", false);
    scheduler_.advance(kDelay);
    ASSERT_TRUE(snapshot().prim);
    EXPECT_EQ(snapshot().prim->typeName, "Xform");

    setPrims({{"/World/A", "Mesh"}, {"/World/B", "Xform"}});
    QSignalSpy stored(&model_->session().inspector(), &InspectorTargetState::sceneSnapshotChanged);
    model_->select("/World/A", true);
    model_->select(std::vector<std::string>{"/World/A"}, true);
    scheduler_.advance(kDelay);
    EXPECT_EQ(stored.count(), 0);
    EXPECT_EQ(snapshot().prim->typeName, "Xform");

    // A real change builds again, from the stage as it is now.
    model_->select("/World/B", false);
    model_->select("/World/A", false);
    scheduler_.advance(kDelay);
    EXPECT_EQ(stored.count(), 1);
    EXPECT_EQ(snapshot().prim->typeName, "Mesh");
}

}  // namespace
}  // namespace tovel::editor
