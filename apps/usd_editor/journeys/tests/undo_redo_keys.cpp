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
#include "apps/usd_editor/journeys/undo_rounds.hpp"

namespace tovel::editor::journeys {
namespace {

TEST(Journey, UndoAndRedoKeysMoveTheFilesAndThePixelsBackAndForth) {
    JourneySession session("undo-redo-keys");
    session.start();
    moveTheCrateAndBackWithUndo(session);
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
