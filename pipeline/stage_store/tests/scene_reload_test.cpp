#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "pipeline/stage_store/tests/authoring_fixture.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

class SceneReloadTest : public test::AuthoringTest {};

TEST_F(SceneReloadTest, ReloadingKeepsUnsavedEditsAndSavedOnesAndReadsChangedFiles) {
    const UsdStageStore store;
    ComponentOperation color;
    color.kind = ComponentOperation::Kind::SetProperty;
    color.component_type = "RenderShape";
    color.property_name = "color";
    color.number_values = {1, 0, 0};
    ASSERT_TRUE(store.apply_component_operation(scene, color, "Layers/edit.usda"));
    // An unsaved edit of the root and a change of the edit layer's file made
    // by someone else.
    current_stage()->GetRootLayer()->SetDocumentation("unsaved");
    folder.write("Layers/more.usda", test::usda("", "over \"World\" {\n    def Xform \"Added\" {}\n}\n"));
    // That writer reads the file as readers do, after a flush.
    ASSERT_TRUE(store.flush_edits(scene));
    std::string edit_text = folder.read("Layers/edit.usda");
    edit_text.insert(edit_text.find('\n') + 1, "(\n    subLayers = [@more.usda@]\n)\n");
    folder.write("Layers/edit.usda", edit_text);

    (void)store.reload_from_disk(scene, false);
    EXPECT_EQ(current_stage()->GetRootLayer()->GetDocumentation(), "unsaved");
    EXPECT_EQ(value<usd::GfVec3f>("/World/HelloBox/TovelComponents/RenderShape", "tovel:color"), usd::GfVec3f(1, 0, 0));
    EXPECT_TRUE(prim("/World/Added"));
    EXPECT_THROW((void)store.reload_from_disk(folder.path("missing.usda"), false), std::runtime_error);
}

}  // namespace
}  // namespace tovel
