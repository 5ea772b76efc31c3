// Edits made in a layer just added, as a person makes them: the Layers pane
// opened, a name typed and the add button clicked, after which the editor
// edits the new layer. A cube added then lands in that layer's file, under
// an over of the world (the first opinion the layer holds), and nowhere
// else; the viewport draws it; the stage the editor reads again a moment
// later keeps its row, selected, and draws the same; and the cube moved and
// the crate moved after that land in the new layer too (the root's own
// translation of the crate taken away, as it would hide the move), are
// drawn where they moved, and are what the editor shows when it starts
// again on the stage the server reports.

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/layers_pane.hpp"
#include "apps/usd_editor/journeys/material_inspector.hpp"
#include "apps/usd_editor/journeys/stage_refresh.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr const char* kPaintLayer = "Scenes/Layers/Paint.usda";

bool cubeRowSelected(const ProbeNode& node) { return isRow(node, "Cube") && node.selected; }

TEST(Journey, EditsInALayerJustAddedLandThereAndStayShown) {
    // The editor logs each stage refresh it lands.
    ::setenv("TOVEL_PROJECT_SWITCH_TIMING", "1", 1);
    JourneySession session("layer-edit");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage without = session.settledViewport();
    session.pictures().save("before", without);

    openLayersPane(session);
    addLayerInPane(session, "Paint");
    // The new layer's row marks it the one edited (its active button filled).
    const QRect paintRow = session.rectOf(
        [](const ProbeNode& node) { return node.object.startsWith("layerRow:") && node.object.endsWith("Paint.usda"); },
        "the new layer's row");
    session.waitForNode(
        [&paintRow](const ProbeNode& node) {
            return node.object == "layerActiveButton" && node.name == QString::fromUtf8("\u25C9") &&
                   paintRow.contains(node.rect.center());
        },
        "the new layer's row marked the one edited");
    ASSERT_EQ(opinion(primLines(session.fileText(kMainScene)), "/World/Crate", "xformOp:translate"), "(-1.5, 0.5, 0)")
        << "Garden's root does not place the crate as expected";

    const std::size_t refreshes = stageRefreshesIn(session.log());
    const std::size_t toldBefore = stageRefreshesReadAsChanges(session.log());
    session.addPrim("Cube");
    session.waitForNode(cubeRowSelected, "the new cube's row selected");
    const auto [added, paint] = session.waitForFile(kPaintLayer, [](const std::string& text) {
        return holds(text, "over \"World\"") && holds(text, "def Cube \"Cube\"");
    });
    EXPECT_TRUE(added) << "the new layer does not hold the cube under an over of the world:\n" << paint;
    EXPECT_FALSE(holds(paint, "def Xform \"World\"")) << "the new layer defines the world again:\n" << paint;
    const auto drawn = session.waitForViewportChange(without, 100);
    ASSERT_TRUE(drawn) << "the new cube is not in the viewport";
    const QImage withCube = session.settledViewport();
    session.pictures().save("added-cube", withCube);
    const long cubePixels = differingPixels(withCube, without, 8);
    ASSERT_GE(cubePixels, 100) << "the new cube is hardly drawn";

    // The stage read again after the add, as the changes since the one the
    // editor held, shows what the window showed.
    std::string log;
    const QImage refreshed = expectShownAsBeforeTheRefresh(session, refreshes, "Cube", withCube, cubePixels, &log);
    ASSERT_FALSE(refreshed.isNull());
    EXPECT_GT(stageRefreshesReadAsChanges(log), toldBefore) << "the refresh read the whole stage:\n" << log;

    // Edits on the document the refresh brought land in the new layer.
    session.typeIntoField("translation X", "1.5");
    x.key("Return");
    const auto [moved, movedText] = session.waitForFile(
        kPaintLayer, [](const std::string& text) { return placedAxisIs(text, "\"Cube\"", 0, 1.5); });
    EXPECT_TRUE(moved) << "the new layer does not hold the cube's translation X 1.5:\n" << movedText;
    const auto shifted = session.waitForViewportChange(refreshed, cubePixels / 4);
    EXPECT_TRUE(shifted) << "the picture did not change with the cube's move";
    session.pictures().save("moved-cube", session.settledViewport());
    session.deselectInHierarchy("/World/Cube");
    const QImage cubeMoved = session.settledViewport();
    // Unselected, the cube alone differs from the picture before it came
    // (the count with it selected holds its gizmo too).
    EXPECT_GT(differingPixels(cubeMoved, without, 8), cubePixels / 8) << "the moved cube is not drawn";

    // The crate, which the root layer places, is placed by the new layer
    // now; the root, stronger than any sublayer, would hide the move, so
    // its own translation goes and the crate stays defined there.
    session.selectInHierarchy("/World/Crate");
    session.typeIntoField("translation Y", "1.25");
    x.key("Return");
    const auto [placed, placedText] = session.waitForFile(
        kPaintLayer, [](const std::string& text) { return placedAxisIs(text, "\"Crate\"", 1, 1.25); });
    EXPECT_TRUE(placed) << "the new layer does not hold the crate's translation Y 1.25:\n" << placedText;
    // The root is saved after the new layer.
    const auto [unplaced, root] = session.waitForFile(kMainScene, [](const std::string& text) {
        return holds(text, "def Cube \"Crate\"") && !opinion(primLines(text), "/World/Crate", "xformOp:translate");
    });
    EXPECT_TRUE(unplaced) << "the root layer still places the crate, hiding the move, or lost it:\n" << root;
    EXPECT_FALSE(holds(root, "\"Cube\"")) << "the root layer holds the cube too:\n" << root;
    EXPECT_FALSE(holds(session.fileText("Scenes/Lighting.usda"), "\"Cube\""))
        << "the lighting layer holds the cube too";
    session.deselectInHierarchy("/World/Crate");
    const auto crateMoved = session.waitForViewportChange(cubeMoved, 200);
    EXPECT_TRUE(crateMoved) << "with nothing selected, the crate stands where it stood before it was moved";
    const QImage crateAfter = session.settledViewport();
    session.pictures().save("moved-crate", crateAfter);
    const std::optional<QRect> crateBefore = orangeCrateArea(cubeMoved);
    const std::optional<QRect> crateRaised = orangeCrateArea(crateAfter);
    ASSERT_TRUE(crateBefore && crateRaised) << "the crate is not drawn before and after its move";
    EXPECT_LT(crateRaised->top(), crateBefore->top() - 4) << "the crate is not drawn higher after its move up";

    // The editor quit and opened again reads the whole stage the server
    // reports now: the cube and the crate where they moved.
    x.moveTo(session.viewportRect().center());
    x.key("q", Modifiers{true, false, false});
    ASSERT_EQ(session.waitForEditorExit(), 0) << "the editor did not quit cleanly";
    EditorOptions options;
    options.arguments = session.hostedArguments(session.server());
    JourneyEditor& again = session.startEditor(options);
    // The cube's translation, which only the new layer states.
    again.selectInHierarchy("/World/Cube");
    again.waitForNode([](const ProbeNode& node) { return node.name == "translation X" && node.value == "1.5"; },
                      "the cube's translation X reading 1.5 after a new start");
    again.selectInHierarchy("/World/Crate");
    again.waitForNode([](const ProbeNode& node) { return node.name == "translation Y" && node.value == "1.25"; },
                      "the crate's translation Y reading 1.25 after a new start");
}

}  // namespace
}  // namespace tovel::editor::journeys
