/*
 * Checks which project assets count as focus scenes, how the open one is recognised, and what the
 * toolbar's picker does with both. The first tests call focusScenes and isCurrentFocusScene on
 * hand-built assets without a window. The picker tests go through a shown window: assets in the
 * project store become rows, and a click on a row reaches the openUsdAsset hook or only closes the
 * picker.
 */
#include "apps/usd_editor/app/focus/focus_scenes.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

#include "apps/usd_editor/app/focus/focus_scene_picker.hpp"
#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/toolbar/selection_menu.hpp"

namespace tovel::editor {
namespace {

ProjectAssetItem item(const std::string& path, const std::string& name, const std::string& kind) {
    ProjectAssetItem asset;
    asset.path = path;
    asset.name = name;
    asset.kind = kind;
    return asset;
}

std::vector<std::string> names(const std::vector<ProjectAssetItem>& items) {
    std::vector<std::string> result;
    for (const ProjectAssetItem& asset : items) result.push_back(asset.name);
    return result;
}

TEST(FocusScenes, OnlyUsdaPrefabScenesSortedByName) {
    ProjectAssetItem described = item("Scenes/Prefab.usda", "Prefab.usda", "USD");
    // Name and kind would pass; only the descriptor's "material" type keeps this asset out of the
    // result.
    described.descriptor = ProjectAssetDescriptorInfo{};
    described.descriptor->assetType = "material";
    const std::vector<ProjectAssetItem> assets{
        item("b.usda", "b.usda", "USD"),     item("A.usda", "A.usda", "USD"),  item("c.usdc", "c.usdc", "USD"),
        item("d.usda", "d.usda", "Mesh"),    described,                        item("E.USDA", "E.USDA", "USD"),
    };
    // Sorting ignores case: in byte order "E.USDA" would come before "b.usda". The extension test
    // ignores case too, while c.usdc falls out by extension and d.usda by its kind, "Mesh".
    EXPECT_EQ(names(focusScenes(assets)), (std::vector<std::string>{"A.usda", "b.usda", "E.USDA"}));
}

TEST(FocusScenes, CurrentByPathSuffixOrByLastComponent) {
    EXPECT_TRUE(isCurrentFocusScene("/p/scenes/A.usda", item("scenes/A.usda", "A.usda", "USD")));
    // "other/A.usda" is no suffix of the open path, so the match rests on the last component
    // alone: a scene of the same name in another folder counts as current.
    EXPECT_TRUE(isCurrentFocusScene("/p/scenes/A.usda", item("other/A.usda", "A.usda", "USD")));
    EXPECT_FALSE(isCurrentFocusScene("/p/scenes/A.usda", item("scenes/B.usda", "B.usda", "USD")));
    EXPECT_TRUE(isCurrentFocusScene("A.usda", item("x/A.usda", "A.usda", "USD")));
    EXPECT_TRUE(isCurrentFocusScene("/p/A.usda//", item("x/A.usda", "A.usda", "USD")));
}

using FocusScenePickerTest = WindowFixture;

TEST_F(FocusScenePickerTest, ListsScenesMarksTheOpenOneAndOpensOthers) {
    // The fixture's scene is /work/Garden/Scenes/Main.usda.
    model_->projectStore().setProjectAssets({item("Scenes/Main.usda", "Main.usda", "USD"),
                                             item("Scenes/<b>Other</b>.usda", "<b>Other</b>.usda", "USD")});
    showContent(1400, 900);
    std::vector<std::string> opened;
    view_->hooks().openUsdAsset = [&opened](const ProjectAssetItem& asset) { opened.push_back(asset.path); };
    FocusScenePicker& picker = view_->toolbar().scenePicker();
    QTest::mouseClick(&view_->toolbar().sceneButton(), Qt::LeftButton);
    ASSERT_TRUE(picker.isVisible());
    EXPECT_TRUE(view_->state().focusScenePickerPresented);
    const QList<SelectionRow*> rows = picker.findChildren<SelectionRow*>();
    ASSERT_EQ(rows.size(), 2);
    // Sorted by name, '<' comes before 'M', so the scene stored second is row 0 and the open
    // Main.usda is row 1.
    EXPECT_EQ(rows[0]->title(), "<b>Other</b>.usda");
    EXPECT_FALSE(rows[0]->selected());
    EXPECT_TRUE(rows[1]->selected());
    EXPECT_EQ(rows[1]->accessibleDescription(), "Selected");

    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_FALSE(view_->state().focusScenePickerPresented);
    EXPECT_TRUE(opened.empty());

    QTest::mouseClick(&view_->toolbar().sceneButton(), Qt::LeftButton);
    // The rows are looked up afresh, so the click does not depend on the earlier pointers
    // surviving the picker's reopening.
    QTest::mouseClick(picker.findChildren<SelectionRow*>()[0], Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"Scenes/<b>Other</b>.usda"});
}

TEST_F(FocusScenePickerTest, AProjectWithoutScenesSaysSo) {
    showContent(1400, 900);
    QTest::mouseClick(&view_->toolbar().sceneButton(), Qt::LeftButton);
    auto* empty = view_->toolbar().scenePicker().findChild<QLabel*>("noScenes");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "No USD scenes in this project");
    view_->toolbar().scenePicker().hide();
}

}  // namespace
}  // namespace tovel::editor
