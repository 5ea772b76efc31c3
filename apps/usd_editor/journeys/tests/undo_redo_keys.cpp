// Ctrl+Z and Ctrl+Shift+Z with the hierarchy focused, after a typed
// translation: the layer files and the viewport (nothing selected) go back
// to the authored crate and forward to the edited one. After an added cube:
// the cube goes from the files, the hierarchy and the viewport, and comes
// back. After the World inspector's Shadows box is cleared: the layers hold
// the setting and the shadows leave the picture; Ctrl+Z brings them back
// and takes the setting out, Ctrl+Shift+Z clears them again.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"

namespace tovel::editor::journeys {
namespace {

bool holdsTranslate(const std::string& layers, const std::string& translate) {
    return layers.find("xformOp:translate = " + translate) != std::string::npos;
}

TEST(Journey, UndoAndRedoKeysMoveTheFilesAndThePixelsBackAndForth) {
    JourneySession session("undo-redo-keys");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage authored = session.settledViewport();

    session.selectInHierarchy("/World/Crate");
    session.typeIntoField("translation Y", "2");
    x.key("Return");
    EXPECT_TRUE(session.waitForFile(kAllLayers, [](const std::string& t) { return holdsTranslate(t, "(-1.5, 2, 0)"); })
                    .first);
    // The Ctrl-click leaves the focus in the hierarchy, where Ctrl+Z is the
    // editor's (in a field it would be the field's own undo).
    session.deselectInHierarchy("/World/Crate");
    ASSERT_TRUE(session.waitForViewportChange(authored, kSameView)) << "the edit never showed";
    const QImage edited = session.settledViewport();
    session.pictures().save("edited", edited);

    for (int round = 0; round < 2; ++round) {
        x.key("z", Modifiers{true, false, false});
        // (The server may rewrite one layer and then the other: the undo is
        // done when the edit is gone and the authored value is back.)
        const auto [undone, undoneText] = session.waitForFile(kAllLayers, [](const std::string& t) {
            return !holdsTranslate(t, "(-1.5, 2, 0)") && holdsTranslate(t, "(-1.5, 0.5, 0)");
        });
        EXPECT_TRUE(undone) << "Ctrl+Z did not bring the authored translation back:\n" << undoneText;
        const auto [back, backPicture] = session.waitForViewportLike(authored, kSameView, kSameViewLevels);
        session.pictures().save("undone-" + std::to_string(round), backPicture);
        EXPECT_TRUE(back) << "after Ctrl+Z the viewport does not show the authored crate";

        x.key("z", Modifiers{true, true, false});
        EXPECT_TRUE(
            session.waitForFile(kAllLayers, [](const std::string& t) { return holdsTranslate(t, "(-1.5, 2, 0)"); })
                .first)
            << "Ctrl+Shift+Z did not bring the edit back";
        const auto [forth, forthPicture] = session.waitForViewportLike(edited, kSameView, kSameViewLevels);
        session.pictures().save("redone-" + std::to_string(round), forthPicture);
        EXPECT_TRUE(forth) << "after Ctrl+Shift+Z the viewport does not show the edited crate";
    }
}

bool definesCube(const std::string& layers) { return defines(layers, "Cube"); }

// Adds a cube from the toolbar, then takes it away with Ctrl+Z and brings
// it back with Ctrl+Shift+Z twice over, each step judged by the layer files
// (`siblingsKept` too, when given), the hierarchy's rows and the viewport.
void takeAnAddedCubeBackAndForth(JourneySession& session,
                                 const std::function<bool(const std::string&)>& siblingsKept = {}) {
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage without = session.settledViewport();

    session.addPrim("Cube");
    session.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "Cube"; }, "the row Cube");
    ASSERT_TRUE(session.waitForFile(kAllLayers, definesCube).first);
    session.waitForNode([](const ProbeNode& node) { return isRow(node, "Cube") && node.selected; },
                        "the row Cube selected");
    session.deselectInHierarchy("/World/Cube");
    ASSERT_TRUE(session.waitForViewportChange(without, kSameView)) << "the new cube is not in the viewport";
    const QImage withCube = session.settledViewport();
    session.pictures().save("added-cube", withCube);

    for (int round = 0; round < 2; ++round) {
        x.key("z", Modifiers{true, false, false});
        const auto [undone, undoneText] =
            session.waitForFile(kAllLayers, [](const std::string& t) { return !definesCube(t); });
        EXPECT_TRUE(undone) << "Ctrl+Z did not take the cube out of the layers:\n" << undoneText;
        if (siblingsKept) {
            EXPECT_TRUE(siblingsKept(undoneText)) << "Ctrl+Z lost World's other children:\n" << undoneText;
        }
        session.waitForNoNode([](const ProbeNode& node) { return isItem(node) && node.name == "Cube"; },
                              "no row Cube after Ctrl+Z");
        const auto [gone, gonePicture] = session.waitForViewportLike(without, kSameView, kSameViewLevels);
        session.pictures().save("undone-add-" + std::to_string(round), gonePicture);
        EXPECT_TRUE(gone) << "after Ctrl+Z the viewport still draws the cube";

        x.key("z", Modifiers{true, true, false});
        const auto [redone, redoneText] = session.waitForFile(kAllLayers, definesCube);
        EXPECT_TRUE(redone) << "Ctrl+Shift+Z did not bring the cube back";
        if (siblingsKept) {
            EXPECT_TRUE(siblingsKept(redoneText)) << "Ctrl+Shift+Z lost World's other children";
        }
        session.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "Cube"; },
                            "the row Cube after Ctrl+Shift+Z");
        const auto [back, backPicture] = session.waitForViewportLike(withCube, kSameView, kSameViewLevels);
        session.pictures().save("redone-add-" + std::to_string(round), backPicture);
        EXPECT_TRUE(back) << "after Ctrl+Shift+Z the viewport does not draw the cube";
    }
}

TEST(Journey, UndoAndRedoKeysTakeAnAddedPrimAwayAndBringItBack) {
    JourneySession session("undo-redo-keys-add");
    session.start();
    takeAnAddedCubeBackAndForth(session);
}

// Empty groups written into World's block of a layer (its last prim), in
// order; whether a layer text lists them all in that order.
constexpr int kWideChildren = 120;

void addEmptyGroups(const std::filesystem::path& layer, const std::string& prefix) {
    std::string text;
    {
        std::ifstream in(layer);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string groups;
    for (int i = 0; i < kWideChildren; ++i) groups += "    def Xform \"" + prefix + std::to_string(i) + "\"\n    {\n    }\n";
    text.insert(text.rfind('}'), groups);
    std::ofstream(layer, std::ios::trunc) << text;
}

bool listsAllInOrder(const std::string& layers, const std::string& prefix) {
    std::size_t at = 0;
    for (int i = 0; i < kWideChildren; ++i) {
        at = layers.find("\"" + prefix + std::to_string(i) + "\"", at);
        if (at == std::string::npos) return false;
    }
    return true;
}

// Under a World whose layers each list more than a hundred children (an
// undo step keeps such a list as the names it changed), the added cube goes
// and comes back the same, and every other child stays listed in order.
TEST(Journey, UndoAndRedoKeysTakeAnAddedPrimAwayAndBringItBackUnderAWideWorld) {
    JourneySession session("undo-redo-keys-add-wide");
    session.start([](const std::filesystem::path& project) {
        addEmptyGroups(project / "Scenes/Main.usda", "Group_");
        addEmptyGroups(project / "Scenes/Lighting.usda", "Shade_");
    });
    takeAnAddedCubeBackAndForth(session, [](const std::string& layers) {
        return listsAllInOrder(layers, "Group_") && listsAllInOrder(layers, "Shade_");
    });
}

bool shadowsOff(const std::string& layers) {
    return std::regex_search(layers, std::regex("tovel:shadowsEnabled = (0|false)"));
}

TEST(Journey, UndoAndRedoKeysTakeAWorldSettingBackAndForth) {
    JourneySession session("undo-redo-world-setting");
    session.start();
    XDisplay& x = session.x();
    // World, selected when the scene opens, draws neither gizmo nor outline;
    // its inspector holds the world settings.
    const QRect shadows = session.rectOf(
        [](const ProbeNode& node) { return node.className == "QCheckBox" && node.name == "Shadows"; },
        "the World inspector's Shadows box");
    const QImage shadowed = session.settledViewport();
    session.pictures().save("shadowed", shadowed);

    x.click(shadows.center());
    const auto [cleared, clearedText] = session.waitForFile(kAllLayers, shadowsOff);
    EXPECT_TRUE(cleared) << "the Shadows box left no setting in the layers:\n" << clearedText;
    ASSERT_TRUE(session.waitForViewportChange(shadowed, kSameView)) << "the shadows never left the picture";
    const QImage unshadowed = session.settledViewport();
    session.pictures().save("unshadowed", unshadowed);
    // The keys are the editor's with the hierarchy focused.
    session.selectInHierarchy("/World");

    for (int round = 0; round < 2; ++round) {
        x.key("z", Modifiers{true, false, false});
        const auto [undone, undoneText] =
            session.waitForFile(kAllLayers, [](const std::string& t) { return !shadowsOff(t); });
        EXPECT_TRUE(undone) << "Ctrl+Z left the setting in the layers:\n" << undoneText;
        const auto [back, backPicture] = session.waitForViewportLike(shadowed, kSameView, kSameViewLevels);
        session.pictures().save("undone-setting-" + std::to_string(round), backPicture);
        EXPECT_TRUE(back) << "after Ctrl+Z the shadows are not drawn as before ("
                          << differingPixels(backPicture, shadowed, kSameViewLevels) << " pixels differ)";

        x.key("z", Modifiers{true, true, false});
        EXPECT_TRUE(session.waitForFile(kAllLayers, shadowsOff).first) << "Ctrl+Shift+Z did not clear them again";
        const auto [forth, forthPicture] = session.waitForViewportLike(unshadowed, kSameView, kSameViewLevels);
        session.pictures().save("redone-setting-" + std::to_string(round), forthPicture);
        EXPECT_TRUE(forth) << "after Ctrl+Shift+Z the shadows are drawn again";
    }
}

}  // namespace
}  // namespace tovel::editor::journeys
