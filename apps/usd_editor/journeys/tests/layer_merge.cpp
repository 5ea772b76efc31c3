// A layer merged down as a person merges it: the Layers pane opened, the
// layer's row menu's "Merge Down" chosen and the confirmation's "Merge Down"
// clicked. Garden is given a paint layer in Scenes/Layers/, listed above the
// lighting layer at an offset, which adds a post (with a move over time) and
// alone names the ground's image, from its own folder. After the merge the
// root lists the lighting layer alone; that layer keeps its sun and holds
// the post, its samples at the times the root read them and the image named
// from Scenes/; and once the editor has read the stage again the viewport
// draws the scene as before the merge: the post where it stood, the ground
// checkered. A merge that would have a layer compose itself is refused
// with the server's reason, and changes nothing.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/layers_pane.hpp"
#include "apps/usd_editor/journeys/material_inspector.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr const char* kPaintLayer = "Scenes/Layers/Paint.usda";
constexpr const char* kLightingLayer = "Scenes/Lighting.usda";

// The root reads the paint layer 24 earlier: its samples at 0 and 48 are the
// stage's -24 and 24. The editor draws the scene at rest (authored defaults),
// so the post stands at its default there, and its samples are judged in the
// file.
void withPaintLayer(const std::filesystem::path& project) {
    rewriteWhole(project / kMainScene, [](std::string& text) {
        const std::string listed = "        @Lighting.usda@\n";
        const std::size_t at = text.find(listed);
        ASSERT_NE(at, std::string::npos) << "Garden's root no longer lists its lighting layer as expected";
        text.insert(at, "        @Layers/Paint.usda@ (offset = -24),\n");
        // The paint layer alone names the ground's image, so the checkers
        // drawn are the merged path's.
        const std::string image = "                asset inputs:file = @../Textures/checker.png@\n";
        const std::size_t named = text.find(image);
        ASSERT_NE(named, std::string::npos) << "Garden's root no longer names the ground's image as expected";
        text.erase(named, image.size());
    });
    std::filesystem::create_directories((project / kPaintLayer).parent_path());
    rewriteWhole(project / kPaintLayer, [](std::string& text) {
        text = R"(#usda 1.0

over "World"
{
    def Cube "Post"
    {
        double size = 0.6
        color3f[] primvars:displayColor = [(0.55, 0.2, 0.85)]
        double3 xformOp:translate = (0.3, 0.3, 0)
        double3 xformOp:translate.timeSamples = {
            0: (-2.5, 0.3, 2),
            48: (0.5, 0.3, 2),
        }
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }

    over "Looks"
    {
        over "Checker"
        {
            over "Texture"
            {
                asset inputs:file = @../../Textures/checker.png@
            }
        }
    }
}
)";
    });
}

// The rectangle the paint layer's purple post is drawn in.
std::optional<QRect> postArea(const QImage& picture) {
    return areaOf(
        picture, [](QRgb pixel) { return qBlue(pixel) > 150 && qRed(pixel) > 110 && qGreen(pixel) < 90; }, 64);
}

bool isPaintRow(const ProbeNode& node) {
    return node.object.startsWith("layerRow:") && node.object.endsWith("Paint.usda");
}

bool isLightingRow(const ProbeNode& node) {
    return node.object.startsWith("layerRow:") && node.object.endsWith("Lighting.usda");
}

// The row's menu's "Merge Down" chosen, and the confirmation's.
void mergeDownInPane(JourneySession& session, const std::function<bool(const ProbeNode&)>& row,
                     const std::string& what) {
    XDisplay& x = session.x();
    x.click(session.rectOf(row, what).center(), Button::right);
    x.click(session.rectOf([](const ProbeNode& node) { return isMenuItem(node, "Merge Down") && !node.disabled; },
                           "the row menu's Merge Down")
                .center());
    x.click(session.rectOf(
                [](const ProbeNode& node) { return node.name == "Merge Down" && node.className == "QPushButton"; },
                "the confirmation's Merge Down")
                .center());
}

// Garden with a props layer listed below the lighting layer, which names it
// (an over of a shelf referencing it): merged down, the lighting layer's
// content would have the props layer compose itself.
void withPropsBelowTheLighting(const std::filesystem::path& project) {
    rewriteWhole(project / kMainScene, [](std::string& text) {
        const std::string listed = "        @Lighting.usda@\n";
        const std::size_t at = text.find(listed);
        ASSERT_NE(at, std::string::npos) << "Garden's root no longer lists its lighting layer as expected";
        text.replace(at, listed.size(), "        @Lighting.usda@,\n        @Props.usda@\n");
    });
    rewriteWhole(project / "Scenes/Props.usda", [](std::string& text) {
        text = "#usda 1.0\n(\n    defaultPrim = \"World\"\n)\n\nover \"World\"\n{\n}\n";
    });
    rewriteWhole(project / kLightingLayer, [](std::string& text) {
        text += "\nover \"Shelf\" (\n    prepend references = @./Props.usda@\n)\n{\n}\n";
    });
}

TEST(Journey, MergingALayerDownKeepsWhatItSaid) {
    JourneySession session("layer-merge");
    // The editor logs each stage refresh it lands.
    ::setenv("TOVEL_PROJECT_SWITCH_TIMING", "1", 1);
    session.start(withPaintLayer);
    session.deselectInHierarchy("/World", false);
    const QImage before = session.settledViewport();
    session.pictures().save("painted", before);
    ASSERT_GT(groundSpread(before), kCheckered) << "the ground is not drawn checkered to begin with";
    ASSERT_TRUE(orangeCrateArea(before)) << "the crate is not drawn to begin with";
    ASSERT_TRUE(postArea(before)) << "the paint layer's post is not drawn to begin with";

    openLayersPane(session);
    const std::size_t refreshes = stageRefreshesIn(session.log());
    mergeDownInPane(session, isPaintRow, "the paint layer's row");

    const auto [unlisted, root] = session.waitForFile(kMainScene, [](const std::string& text) {
        return !holds(text, "Paint.usda") && holds(text, "@Lighting.usda@");
    });
    EXPECT_TRUE(unlisted) << "the root still lists the paint layer, or no longer the lighting layer:\n" << root;
    const auto [merged, lighting] = session.waitForFile(kLightingLayer, [](const std::string& text) {
        return holds(text, "def Cube \"Post\"") && holds(text, "checker.png@");
    });
    ASSERT_TRUE(merged) << "the lighting layer does not hold what the paint layer said:\n" << lighting;
    const PrimLines lines = primLines(lighting);
    EXPECT_TRUE(lines.contains("/World/Sun")) << "the lighting layer lost its sun:\n" << lighting;
    EXPECT_EQ(opinion(lines, "/World/Looks/Checker/Texture", "inputs:file").value_or("none"),
              "@../Textures/checker.png@")
        << "the ground's image is not named from the lighting layer's folder:\n" << lighting;
    for (const std::string& named : assetPathsIn(lighting)) {
        EXPECT_TRUE(std::filesystem::is_regular_file((session.project() / kLightingLayer).parent_path() / named))
            << "the lighting layer names " << named << ", which is not there from its folder";
    }
    const std::size_t samples = lighting.find("xformOp:translate.timeSamples");
    ASSERT_NE(samples, std::string::npos) << "the post's move is not in the lighting layer:\n" << lighting;
    const std::string moves = lighting.substr(samples, lighting.find('}', samples) - samples);
    EXPECT_TRUE(holds(moves, " -24: (-2.5, 0.3, 2)") && holds(moves, " 24: (0.5, 0.3, 2)"))
        << "the post's samples are not at the times the root read them:\n" << moves;
    session.waitForNoNode(isPaintRow, "the paint layer's row");

    ASSERT_TRUE(refreshLandedAfter(session, refreshes)) << "no stage refresh landed after the merge";
    const QImage after = session.settledViewport();
    session.pictures().save("merged", after);
    EXPECT_GT(groundSpread(after), kCheckered) << "the ground lost its checkers in the merge";
    EXPECT_TRUE(nearlySameArea(orangeCrateArea(after), orangeCrateArea(before))) << "the crate moved in the merge";
    EXPECT_TRUE(nearlySameArea(postArea(after), postArea(before)))
        << "the post is not drawn where it stood before the merge";
    const QRect band = gardenGroundBand(before);
    const long changed = differingPixels(before.copy(band), after.copy(band), 24);
    EXPECT_LT(changed, static_cast<long>(band.width()) * band.height() / 20)
        << "the ground is not drawn as it was: " << changed << " of its pixels differ";
}

// A merge the server refuses, asked for as a person asks: the lighting
// layer names the props layer below it, so merging it down would have the
// props layer compose itself. The status line gives the server's reason,
// the layers' files and the pane's rows stay as they were, and so does the
// picture.
TEST(Journey, AMergeThatWouldHaveALayerComposeItselfIsRefusedWithTheReason) {
    JourneySession session("layer-merge-refused");
    session.start(withPropsBelowTheLighting);
    session.deselectInHierarchy("/World", false);
    const QImage before = session.settledViewport();
    session.pictures().save("before", before);
    const std::string layersBefore = session.fileText(kAllLayers);

    openLayersPane(session);
    mergeDownInPane(session, isLightingRow, "the lighting layer's row");
    session.waitForStatus("Props.usda cannot compose itself: Lighting.usda, merged into it, names Props.usda");
    session.pictures().save("refused-window", session.x().grab(session.windowRect()));
    EXPECT_EQ(session.fileText(kAllLayers), layersBefore) << "the refused merge wrote to the layers";
    session.waitForNode(isLightingRow, "the lighting layer's row, still listed");
    const auto [unchanged, shown] = session.waitForViewportLike(before, 40, 8);
    session.pictures().save("refused", shown);
    EXPECT_TRUE(unchanged) << "the refused merge changed the picture (" << differingPixels(shown, before, 8)
                           << " pixels)";
}

}  // namespace
}  // namespace tovel::editor::journeys
