/*
 * Plays two undo journeys on a running session and checks them against layer text and pictures
 * taken along the way. Both take one picture before their edit and one after it, clearing the
 * selection first, and then run two rounds of Ctrl+Z and Ctrl+Shift+Z that must bring back the
 * first picture and then the second. Each key press comes after the waits for the step before it,
 * so the order of waits is part of the check.
 */
#include "apps/usd_editor/journeys/undo_rounds.hpp"

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/pictures.hpp"

namespace tovel::editor::journeys {

namespace {

// An exact text match, so the numbers must be spelt as the layer writes them: looking for "(-1.5,
// 2, 0)" does not find "(-1.5, 2.0, 0)".
bool holdsTranslate(const std::string& layers, const std::string& translate) {
    return layers.find("xformOp:translate = " + translate) != std::string::npos;
}

bool definesCube(const std::string& layers) { return defines(layers, "Cube"); }

}  // namespace

// Needs /World/Crate authored at (-1.5, 0.5, 0): only Y is typed, so the edit must read (-1.5, 2,
// 0) and the undo must give the authored triple again. A failed ASSERT returns from this function
// only, so a caller with more steps has to look at HasFatalFailure() itself.
void moveTheCrateAndBackWithUndo(JourneySession& session) {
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

    // The second round undoes an edit that came from a redo and not from typing, so it shows that
    // a redone step can be undone again.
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

// Needs a scene with no Cube of its own: the undo counts as done when the layers define no Cube
// and no hierarchy item bears that name, which a Cube already there would prevent.
void takeAnAddedCubeBackAndForth(JourneySession& session,
                                 const std::function<bool(const std::string&)>& siblingsKept) {
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage without = session.settledViewport();

    session.addPrim("Cube");
    session.waitForNode([](const ProbeNode& node) { return isItem(node) && node.name == "Cube"; }, "the row Cube");
    ASSERT_TRUE(session.waitForFile(kAllLayers, definesCube).first);
    // The selection has to have landed before the deselect below. Were it to come later, the
    // picture withCube could hold a selected cube, and the redo would be compared with the wrong
    // view.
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
        // An empty function tests false, so the check is left out when the caller gave none. It
        // judges the same text that ended the wait, not a later reading of the files.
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

}  // namespace tovel::editor::journeys
