// Entering a workspace: the current name and the list are stored only when
// they change and shown to the views once per call; an empty name is "main".

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/tests/model_fixture.hpp"
#include "apps/usd_editor/model/tests/workspace_list.hpp"

namespace tovel::editor {
namespace {


class WorkspaceStateTest : public ModelFixture {};

TEST_F(WorkspaceStateTest, BothPartsAreShownOnceAndUnchangedPartsAreNotStoredAgain) {
    auto model = makeModel();
    QSignalSpy presented(&model->workspacePresentation(), &WorkspacePresentationState::snapshotChanged);
    QSignalSpy current(model.get(), &EditorModel::currentWorkspaceChanged);

    // A new name and a new list: one presentation with both.
    model->setWorkspaceState("feature", workspaceList({"main", "feature"}), true);
    EXPECT_EQ(presented.count(), 1);
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(model->workspacePresentation().snapshot().currentWorkspace, "feature");
    EXPECT_EQ(model->workspacePresentation().snapshot().workspaces.size(), 2u);

    // The same pair again stores and shows nothing.
    model->setWorkspaceState("feature", workspaceList({"main", "feature"}), true);
    EXPECT_EQ(presented.count(), 1);
    EXPECT_EQ(current.count(), 1);

    // Without publishing, the views keep the old pair until asked.
    model->setWorkspaceState("", {}, false);
    EXPECT_EQ(model->currentWorkspace(), "main");
    EXPECT_TRUE(model->workspaces().empty());
    EXPECT_EQ(presented.count(), 1);
    EXPECT_EQ(model->workspacePresentation().snapshot().currentWorkspace, "feature");
    model->setWorkspaceState("main", {}, true);
    EXPECT_EQ(presented.count(), 2);
    EXPECT_EQ(model->workspacePresentation().snapshot().currentWorkspace, "main");
}

TEST(ActiveLayerPreferenceKey, AnEmptyWorkspaceIsMain) {
    EXPECT_EQ(activeLayerPreferenceKey("p1", "/proj", ""), "VornEditor.activeLayer|p1|/proj|main");
    EXPECT_EQ(activeLayerPreferenceKey("p1", "/proj", "feature"), "VornEditor.activeLayer|p1|/proj|feature");
}

}  // namespace
}  // namespace tovel::editor
