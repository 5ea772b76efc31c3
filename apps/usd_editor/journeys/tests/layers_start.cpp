// Layers started on a scene that holds everything in its root (Garden with
// its lighting layer's sun written into the root), as a person starts them:
// the Layers pane opened, a name typed and the add button clicked, and the
// confirmation's "Move Content and Add Layer" chosen. The root's prims move
// into Layers/base.usda, which names the sample's image and script from its
// own folder, so each file it names is there; the new layer stands above
// it; and once the editor has read the stage again the viewport draws the
// scene as before, the ground still checkered.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/layers_pane.hpp"
#include "apps/usd_editor/journeys/material_inspector.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr const char* kBaseLayer = "Scenes/Layers/base.usda";

// Garden in one layer: the root lists no sublayer and defines the sun the
// lighting layer held.
void oneLayer(const std::filesystem::path& project) {
    rewriteWhole(project / kMainScene, [](std::string& text) {
        const std::string sublayers = "    subLayers = [\n        @Lighting.usda@\n    ]\n";
        const std::size_t listed = text.find(sublayers);
        ASSERT_NE(listed, std::string::npos) << "Garden's root no longer lists its lighting layer as expected";
        text.erase(listed, sublayers.size());
        addToLastRootPrim(text, R"(    def DistantLight "Sun"
    {
        color3f inputs:color = (1, 0.96, 0.9)
        float inputs:intensity = 3
        custom bool tovel:castsShadows = true
        double3 xformOp:translate = (0, 6, 0)
        double3 xformOp:rotateXYZ = (-45, 30, 0)
        uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateXYZ"]
    }
)");
    });
}

TEST(Journey, StartingLayersKeepsTheSceneAsItWas) {
    JourneySession session("layers-start");
    // The editor logs each stage refresh it lands.
    ::setenv("TOVEL_PROJECT_SWITCH_TIMING", "1", 1);
    session.start(oneLayer);
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage before = session.settledViewport();
    session.pictures().save("root-only", before);
    ASSERT_GT(groundSpread(before), kCheckered) << "the ground is not drawn checkered to begin with";
    ASSERT_TRUE(holds(session.fileText(kMainScene), "@../Textures/checker.png@"))
        << "the sample's root does not name its image from Scenes/";

    openLayersPane(session);
    const std::size_t refreshes = stageRefreshesIn(session.log());
    addLayerInPane(session, "Paint");
    x.click(session.rectOf([](const ProbeNode& node) { return node.name == "Move Content and Add Layer"; },
                           "the confirmation's Move Content and Add Layer")
                .center());

    // Read from Scenes/Layers/, the moved content names the files it named
    // from Scenes/: each one is there.
    const std::filesystem::path folder = (session.project() / kBaseLayer).parent_path();
    const auto [moved, base] = session.waitForFile(kBaseLayer, [&folder](const std::string& text) {
        return holds(text, "def Xform \"World\"") && holds(text, "checker.png@") && holds(text, "Spin.lua@");
    });
    EXPECT_TRUE(moved) << "base.usda does not hold the world, its image and its script:\n" << base;
    for (const std::string& named : assetPathsIn(base)) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / named))
            << "base.usda names " << named << ", which is not there from its folder";
    }
    const auto [listed, root] = session.waitForFile(kMainScene, [](const std::string& text) {
        const std::size_t paint = text.find("Layers/Paint.usda");
        return paint != std::string::npos && text.find("Layers/base.usda", paint) != std::string::npos &&
               !holds(text, "def Xform \"World\"");
    });
    EXPECT_TRUE(listed) << "the root does not list the new layer above base.usda, or still holds the world:\n" << root;
    session.waitForNode(
        [](const ProbeNode& node) { return node.object.startsWith("layerRow:") && node.object.endsWith("Paint.usda"); },
        "the new layer's row");

    ASSERT_TRUE(refreshLandedAfter(session, refreshes)) << "no stage refresh landed after the layers started";
    const QImage after = session.settledViewport();
    session.pictures().save("layered", after);
    EXPECT_GT(groundSpread(after), kCheckered) << "the ground lost its checkers once its content moved";
    const QRect band = gardenGroundBand(before);
    const long changed = differingPixels(before.copy(band), after.copy(band), 24);
    EXPECT_LT(changed, static_cast<long>(band.width()) * band.height() / 20)
        << "the ground is not drawn as it was: " << changed << " of its pixels differ";
    EXPECT_TRUE(nearlySameArea(orangeCrateArea(after), orangeCrateArea(before)))
        << "the crate is not drawn where it was";
}

}  // namespace
}  // namespace tovel::editor::journeys
