// Garden with a crowd of 50,000 prims under World, opened from the server
// as a person opens any scene: the first picture comes, the hierarchy lists
// the scene, and a person expands it level by level with the keyboard down
// to a cube five levels under World, clicks the cube's row and sees it
// selected: its row drawn selected, the inspector naming it, and its
// selection drawn in the viewport. On the same scene, the crate's typed
// translation and an added cube go and come back with Ctrl+Z and
// Ctrl+Shift+Z, as they do on Garden.

#include <fstream>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/large_scene.hpp"
#include "apps/usd_editor/journeys/undo_rounds.hpp"

namespace tovel::editor::journeys {
namespace {

QString nameOf(const std::string& path) { return QString::fromStdString(path.substr(path.rfind('/') + 1)); }

TEST(Journey, OpensFiftyThousandPrimsAndSelectsADeepPrim) {
    JourneySession session("large-scene");
    ASSERT_GE(startAmongCrowd(session, 50000), 50000);
    XDisplay& x = session.x();
    session.pictures().save("first-picture", session.settledViewport());
    session.waitForNode([](const ProbeNode& node) { return isRow(node, "Crowd"); }, "the row Crowd");

    // Crowd by a click, then down a level at a time: Right opens the
    // selected prim, Right again selects its first child.
    session.selectInHierarchy("/World/Crowd");
    const std::string deep = kDeepCube;
    std::string path = "/World/Crowd";
    while (path != deep.substr(0, deep.rfind('/'))) {
        const std::string child = deep.substr(0, deep.find('/', path.size() + 1));
        const QString childName = nameOf(child);
        x.key("Right");
        session.waitForNode([&childName](const ProbeNode& node) { return isRow(node, childName); },
                            "the row " + child + " under its opened parent");
        x.key("Right");
        const QString shown = QString::fromStdString(child);
        session.waitForNode([&shown](const ProbeNode& node) { return node.name == shown; }, "the inspector of " + child);
        path = child;
    }
    x.key("Right");
    const QString cubeName = nameOf(deep);
    session.waitForNode([&cubeName](const ProbeNode& node) { return isRow(node, cubeName); }, "the row of the cube");
    const QImage before = session.settledViewport();
    session.pictures().save("cell-selected", before);

    session.selectInHierarchy(deep);
    session.waitForNode([&cubeName](const ProbeNode& node) { return isRow(node, cubeName) && node.selected; },
                        "the cube's row drawn selected");
    session.waitForNoNode([](const ProbeNode& node) { return isRow(node, "Cell_0") && node.selected; },
                          "the cell's row still selected beside the cube's");
    const auto drawn = session.waitForViewportChange(before, 20);
    EXPECT_TRUE(drawn) << "selecting the cube changed nothing in the viewport";
    session.pictures().save("cube-selected", session.settledViewport());
    std::ofstream(session.pictures().path() / "accessibility-cube-selected.txt") << session.probe().outline();
}

TEST(Journey, UndoAndRedoKeysTakeEditsBackAndForthAmongFiftyThousandPrims) {
    JourneySession session("large-scene-undo");
    ASSERT_GE(startAmongCrowd(session, 50000), 50000);
    moveTheCrateAndBackWithUndo(session);
    takeAnAddedCubeBackAndForth(session);
}

}  // namespace
}  // namespace tovel::editor::journeys
