// Moving a prim by dragging its hierarchy row onto another row, as a person
// does, where something else points at it: the ground's material (Looks >
// Checker) dropped onto the crate moves under the crate, the layers hold it
// there and the ground's binding follows it, so the ground is drawn
// checkered as before. Ctrl+Z puts the material and the binding back (the
// ground still checkered), Ctrl+Shift+Z moves both again. Then a row
// dropped beside a sibling of its name: it lands on the next free name,
// where the layer held an inactive prim, and Ctrl+Z brings that prim back.

#include <fstream>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"

namespace tovel::editor::journeys {
namespace {

bool bindsTo(const std::string& layers, const std::string& material) {
    return layers.find("rel material:binding = <" + material + ">") != std::string::npos;
}

TEST(Journey, ARowDroppedOnAnotherMovesThePrimAndWhatPointsAtItFollows) {
    JourneySession session("hierarchy-move");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage checkered = session.settledViewport();
    session.pictures().save("checkered", checkered);

    // Looks opens with the Right key to show its material.
    session.selectInHierarchy("/World/Looks");
    x.key("Right");
    session.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "Checker"; }, "the row Checker");
    x.drag(session.hierarchyRow("/World/Looks/Checker").center(), session.hierarchyRow("/World/Crate").center(),
           Button::left, 24);
    const auto [moved, movedText] = session.waitForFile(kAllLayers, [](const std::string& t) {
        return bindsTo(t, "/World/Crate/Checker") && !bindsTo(t, "/World/Looks/Checker");
    });
    EXPECT_TRUE(moved) << "the drop did not move the material under the crate with the ground's binding:\n"
                       << movedText;
    // The drop selects the material where it went: its row, under the crate.
    session.deselectInHierarchy("/World/Crate/Checker");
    const auto [followed, afterMove] = session.waitForViewportLike(checkered, kSameView, kSameViewLevels);
    session.pictures().save("moved", afterMove);
    EXPECT_TRUE(followed) << "after the move the ground is not drawn as before";

    for (int round = 0; round < 2; ++round) {
        x.key("z", Modifiers{true, false, false});
        const auto [undone, undoneText] = session.waitForFile(kAllLayers, [](const std::string& t) {
            return bindsTo(t, "/World/Looks/Checker") && t.find("/World/Crate/Checker") == std::string::npos;
        });
        EXPECT_TRUE(undone) << "Ctrl+Z did not put the material and the ground's binding back:\n" << undoneText;
        const auto [back, backPicture] = session.waitForViewportLike(checkered, kSameView, kSameViewLevels);
        session.pictures().save("undone-" + std::to_string(round), backPicture);
        EXPECT_TRUE(back) << "after Ctrl+Z the ground is not drawn checkered";

        x.key("z", Modifiers{true, true, false});
        const auto [redone, redoneText] = session.waitForFile(kAllLayers, [](const std::string& t) {
            return bindsTo(t, "/World/Crate/Checker") && !bindsTo(t, "/World/Looks/Checker");
        });
        EXPECT_TRUE(redone) << "Ctrl+Shift+Z did not move them again:\n" << redoneText;
        const auto [forth, forthPicture] = session.waitForViewportLike(checkered, kSameView, kSameViewLevels);
        session.pictures().save("redone-" + std::to_string(round), forthPicture);
        EXPECT_TRUE(forth) << "after Ctrl+Shift+Z the ground is not drawn checkered";
    }
}

// Under the crate, the lighting layer gets an empty Spinner of its own and
// an inactive Spinner2 holding a lid: the spinner dropped onto the crate
// takes the next free name, Spinner2, in the inactive prim's place.
void prepareCrowdedCrate(const std::filesystem::path& project) {
    const std::filesystem::path lighting = project / "Scenes" / "Lighting.usda";
    std::string text = readWhole(lighting);
    const std::string world = "over \"World\"\n{\n";
    const std::size_t at = text.find(world);
    ASSERT_NE(at, std::string::npos) << "the lighting layer has no over of World:\n" << text;
    text.insert(at + world.size(), R"(    over "Crate"
    {
        def Xform "Spinner"
        {
        }

        def Xform "Spinner2" (
            active = false
        )
        {
            def Cube "Lid"
            {
            }
        }
    }

)");
    std::ofstream(lighting, std::ios::binary) << text;
}

bool lidThere(const std::string& layers) { return layers.find("def Cube \"Lid\"") != std::string::npos; }
bool landedOnSpinner2(const std::string& layers) {
    return layers.find("\"/World/Crate/Spinner2\"") != std::string::npos;
}

TEST(Journey, ARowDroppedBesideASiblingOfItsNameTakesTheNextNameAndComesBackOnUndo) {
    JourneySession session("hierarchy-move-taken-name");
    session.start(prepareCrowdedCrate);
    XDisplay& x = session.x();
    const QImage before = session.leaveAlone();
    session.pictures().save("before", before);
    ASSERT_TRUE(session.waitForFile(kAllLayers, lidThere).first);

    x.drag(session.hierarchyRow("/World/Spinner").center(), session.hierarchyRow("/World/Crate").center(),
           Button::left, 24);
    const auto [landed, landedText] = session.waitForFile(kAllLayers, [](const std::string& t) {
        return landedOnSpinner2(t) && !lidThere(t);
    });
    EXPECT_TRUE(landed) << "the spinner did not land on Spinner2 in the inactive prim's place:\n" << landedText;
    // The crate's row opens with the Right key to show where the spinner
    // went; then nothing is selected.
    session.selectInHierarchy("/World/Crate");
    x.key("Right");
    session.waitForNode([](const ProbeNode& node) { return isRow(node, "Spinner2"); }, "the row Spinner2");
    session.deselectInHierarchy("/World/Crate");
    const QImage moved = session.settledViewport();
    session.pictures().save("moved", moved);

    x.key("z", Modifiers{true, false, false});
    const auto [undone, undoneText] = session.waitForFile(kAllLayers, [](const std::string& t) {
        return lidThere(t) && !landedOnSpinner2(t);
    });
    EXPECT_TRUE(undone) << "Ctrl+Z did not bring the inactive Spinner2 and its lid back:\n" << undoneText;
    const auto [back, backPicture] = session.waitForViewportLike(before, kSameView, kSameViewLevels);
    session.pictures().save("undone", backPicture);
    EXPECT_TRUE(back) << "after Ctrl+Z the spinner is not drawn where it was ("
                      << differingPixels(backPicture, before, kSameViewLevels) << " pixels differ)";

    x.key("z", Modifiers{true, true, false});
    const auto [redone, redoneText] = session.waitForFile(kAllLayers, [](const std::string& t) {
        return landedOnSpinner2(t) && !lidThere(t);
    });
    EXPECT_TRUE(redone) << "Ctrl+Shift+Z did not move the spinner onto Spinner2 again:\n" << redoneText;
    const auto [forth, forthPicture] = session.waitForViewportLike(moved, kSameView, kSameViewLevels);
    session.pictures().save("redone", forthPicture);
    EXPECT_TRUE(forth) << "after Ctrl+Shift+Z the spinner is not drawn as after the move";
}

}  // namespace
}  // namespace tovel::editor::journeys
