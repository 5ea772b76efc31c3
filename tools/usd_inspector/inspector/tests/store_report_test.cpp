/*
 * Checks that a stage report sees edits made through the store earlier in the same process. The
 * single test reports on a fresh scene, adds two layers, writes a component property into one and
 * mutes the other, then reports again. The order matters, because each layer must exist before it
 * is edited or muted. The store hands nothing to the report directly; both are given the same
 * scene path.
 */
#include "tools/usd_inspector/inspector/stage_report.hpp"

#include "tools/usd_inspector/inspector/phase_timer.hpp"
#include "tools/usd_inspector/inspector/tests/inspector_run_support.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace tovel {
namespace {

using nlohmann::json;

// A non-void function cannot use the ASSERT macros, so a failed run still reaches the parse, where
// output that is not JSON throws and fails the test.
json report_of(const std::string& scene) {
    std::ostringstream out;
    std::ostringstream err;
    PhaseTimer timer(false, err);
    StageReportInput input;
    input.scene_path = scene;
    input.no_asset_cook = true;
    EXPECT_EQ(run_stage_report(input, timer, out, err), 0) << err.str();
    return json::parse(out.str());
}

// The report of a scene read in the process that edited it shows the edits:
// the layer stack the store set up, its muting, and a component it wrote.
TEST(StoreReportTest, AReportAfterStoreOperationsShowsThem) {
    const auto folder = testing_support::fresh_folder("store_report");
    const std::string scene = (folder / "scene.usda").string();
    testing_support::write_text(scene, "#usda 1.0\ndef Xform \"World\" {\n    def Cube \"HelloBox\" {}\n}\n");
    EXPECT_EQ(report_of(scene)["requiresLayerStackInitialization"], true);

    const UsdStageStore store;
    LayerOperation add;
    add.kind = LayerOperation::Kind::Add;
    add.name = "Edit";
    add.move_root_content_to_base_layer = true;
    ASSERT_TRUE(store.apply_layer_operation(scene, add));
    ComponentOperation color;
    color.kind = ComponentOperation::Kind::SetProperty;
    color.component_type = "RenderShape";
    color.property_name = "color";
    color.number_values = {1, 0, 0};
    ASSERT_TRUE(store.apply_component_operation(scene, color, "Layers/Edit.usda"));
    // Reusing `add` keeps its kind and its move flag; only the name differs from the first call.
    add.name = "Lights";
    ASSERT_TRUE(store.apply_layer_operation(scene, add));
    LayerOperation mute;
    mute.kind = LayerOperation::Kind::Mute;
    mute.identifier = "Layers/Lights.usda";
    mute.muted = true;
    ASSERT_TRUE(store.apply_layer_operation(scene, mute));

    const json report = report_of(scene);
    EXPECT_EQ(report["requiresLayerStackInitialization"], false);
    std::map<std::string, bool> muted;
    for (const json& layer : report["layers"]) muted[layer["path"]] = layer["muted"];
    // Whole-map equality rejects an unexpected layer as well as a missing one, and ignores report
    // order. The root is keyed by its full path, the sublayers by relative ones.
    EXPECT_EQ(muted, (std::map<std::string, bool>{{scene, false}, {"Layers/Lights.usda", true}, {"Layers/Edit.usda", false}, {"Layers/base.usda", false}}));
    EXPECT_EQ(report["storeCatalog"].size(), 21u);
    bool found = false;
    for (const json& prim : report["prims"]) {
        if (prim["path"] != "/World/HelloBox") continue;

        for (const json& component : prim["components"]) found = found || component["type"] == "RenderShape";
    }
    // Stays false both when the prim is absent and when it lacks the component.
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tovel
