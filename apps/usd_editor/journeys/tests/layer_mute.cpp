// Mute the lighting layer as a person does: open the Layers pane and click
// the layer's switch. The sun's light leaves the picture (the scene is drawn darker) and
// the scene's root names the layer muted, and the hierarchy loses the sun's
// row; the switch again brings the light back, to the picture of the start,
// with the sun's row, and the root no longer names it.

#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layers_pane.hpp"

namespace tovel::editor::journeys {
namespace {

// The mean of the picture's pixel brightness (0 to 255).
double brightness(const QImage& picture) {
    double sum = 0.0;
    long count = 0;
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            const QRgb pixel = picture.pixel(x, y);
            sum += (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3.0;
            ++count;
        }
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

bool mutesLighting(const std::string& root) {
    const std::size_t list = root.find("tovel:mutedLayers");
    return list != std::string::npos && root.find("Lighting.usda", list) != std::string::npos;
}

TEST(Journey, TheLayerSwitchMutesAndUnmutesTheLightingLayer) {
    JourneySession session("layer-mute");
    session.start();
    XDisplay& x = session.x();
    const QImage lit = session.leaveAlone();
    session.pictures().save("lit", lit);

    // The switch on the lighting layer's row.
    const auto lightingSwitch = [&session] {
        const ProbeTree tree = session.waitForNode(
            [](const ProbeNode& node) { return node.object.startsWith("layerRow:") && node.object.endsWith("Lighting.usda"); },
            "the lighting layer's row");
        const ProbeNode* row = tree.find(
            [](const ProbeNode& node) { return node.object.startsWith("layerRow:") && node.object.endsWith("Lighting.usda"); });
        const ProbeNode* toggle = tree.find([row](const ProbeNode& node) {
            return node.object == "layerEnabledSwitch" && row->rect.contains(node.rect.center());
        });
        EXPECT_NE(toggle, nullptr) << "no switch on the lighting layer's row:\n" << tree.outline();
        return toggle == nullptr ? QRect() : toggle->rect;
    };

    // The Layers pane opens from the hierarchy's "Show layers" button.
    openLayersPane(session);
    const QRect first = lightingSwitch();
    ASSERT_FALSE(first.isEmpty());
    x.click(first.center());
    const auto [muted, mutedText] = session.waitForFile(kMainScene, mutesLighting);
    EXPECT_TRUE(muted) << "the scene's root does not name the lighting layer muted:\n" << mutedText;
    ASSERT_TRUE(session.waitForViewportChange(lit, 2000)) << "the picture never changed after the mute";
    const QImage dark = session.leaveAlone();
    session.pictures().save("muted", dark);
    EXPECT_LT(brightness(dark), brightness(lit) - 5.0)
        << "without its sun the scene is drawn as bright: " << brightness(dark) << " against " << brightness(lit);
    EXPECT_NE(session.fileText("Scenes/Lighting.usda").find("def DistantLight \"Sun\""), std::string::npos)
        << "muting took the layer's file content";
    // The stage the server reports after the mute no longer holds the sun.
    session.waitForNoNode([](const ProbeNode& node) { return isRow(node, "Sun"); }, "the sun's hierarchy row");

    const QRect second = lightingSwitch();
    ASSERT_FALSE(second.isEmpty());
    x.click(second.center());
    const auto [unmuted, unmutedText] =
        session.waitForFile(kMainScene, [](const std::string& root) { return !mutesLighting(root); });
    EXPECT_TRUE(unmuted) << "the scene's root still names the lighting layer muted:\n" << unmutedText;
    const auto [back, again] = session.waitForViewportLike(lit, lit.width() * lit.height() / 50, 24);
    session.pictures().save("unmuted", again);
    EXPECT_TRUE(back) << "the picture did not come back to the lit one after the unmute";
    session.waitForNode([](const ProbeNode& node) { return isRow(node, "Sun"); }, "the sun's hierarchy row back");
    EXPECT_GT(brightness(again), brightness(dark) + 5.0);
}

}  // namespace
}  // namespace tovel::editor::journeys
