// The marks beside a prim's name in the hierarchy, as a person meets them.
// A Marker defined in a base layer is moved by an override in the layer
// edits go to: its override dot says so when the pointer rests on it, rings
// while the pointer is on it, and a right-click on it opens its own menu of
// one item, "Remove override", which takes the override out of the layer
// and the Marker back to where the base layer puts it.

#include <fstream>

#include <QAccessible>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/screen_area.hpp"

namespace tovel::editor::journeys {
namespace {

// The centre of the override dot of a row at `depth` (the row's rect on the
// screen): past the indent, the disclosure area and the kind icon.
QPoint overrideDot(const QRect& row, int depth) { return {row.left() + 57 + 14 * depth, row.center().y()}; }

bool isTooltip(const ProbeNode& node) { return node.className == "QTipLabel"; }

// The project as its person left it: a base layer under the sample's two
// defines a red Marker, and the lighting layer (where edits go) moves it.
void addOverriddenMarker(const std::filesystem::path& project) {
    const std::filesystem::path scenes = project / "Scenes";
    std::ofstream(scenes / "Base.usda") << R"(#usda 1.0

def Xform "World"
{
    def Cube "Marker"
    {
        double size = 0.6
        color3f[] primvars:displayColor = [(0.9, 0.1, 0.1)]
        double3 xformOp:translate = (0, 0.3, 2)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }
}
)";
    std::string main = readWhole(scenes / "Main.usda");
    main.replace(main.find("@Lighting.usda@"), 15, "@Lighting.usda@,\n        @Base.usda@");
    std::ofstream(scenes / "Main.usda") << main;
    std::string lighting = readWhole(scenes / "Lighting.usda");
    lighting.insert(lighting.rfind('}'), R"(
    over "Marker"
    {
        double3 xformOp:translate = (1.5, 0.3, 2)
    }
)");
    std::ofstream(scenes / "Lighting.usda") << lighting;
}

TEST(Journey, TheOverrideDotSaysWhereAndRemovesTheOverride) {
    JourneySession session("row-marks");
    session.start(addOverriddenMarker);
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage overridden = session.settledViewport();
    session.pictures().save("overridden", overridden);

    // The pointer on the dot: its tooltip, and the ring around it.
    const QRect row = session.hierarchyRow("/World/Marker");
    const QPoint dot = overrideDot(row, 1);
    const QRect ringArea(dot - QPoint(9, 9), QSize(18, 18));
    x.moveTo(row.center());
    x.sync();
    const QImage dotAway = x.grab(x.screen());
    x.moveTo(dot);
    EXPECT_TRUE(waitForScreenArea(x, dotAway, ringArea, 8, [](long differing) { return differing > 10; }).first)
        << "no ring around the dot under the pointer";
    const ProbeTree shown = session.waitForNode(isTooltip, "the override dot's tooltip");
    const ProbeNode* tooltip = shown.find(isTooltip);
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(tooltip->name.toStdString(), "Override in active layer: Lighting.usda");
    session.pictures().save("tooltip", x.grab(session.windowRect()));

    // A right-click on the dot: one item, and it works.
    x.click(dot, Button::right);
    const ProbeTree menu = session.waitForNode(
        [](const ProbeNode& node) { return isItem(node) && node.name == "Remove override"; }, "Remove override");
    session.pictures().save("dot-menu", x.grab(session.windowRect()));
    // The items of popup menus (the menu bar's are the window's own).
    int items = 0;
    for (const ProbeNode& node : menu.nodes()) {
        if (static_cast<QAccessible::Role>(node.role) != QAccessible::MenuItem) continue;
        const ProbeNode* window = &node;
        while (window->parent >= 0) window = &menu.nodes()[static_cast<std::size_t>(window->parent)];
        if (window->className == "QMenu") ++items;
    }
    EXPECT_EQ(items, 1) << "the dot opened more than its own menu";
    x.click(menu.find([](const ProbeNode& node) { return isItem(node) && node.name == "Remove override"; })->rect.center());
    const auto [removed, after] = session.waitForFile("Scenes/Lighting.usda", [](const std::string& text) {
        return text.find("Marker") == std::string::npos;
    });
    EXPECT_TRUE(removed) << "the override is still in the layer:\n" << after;
    EXPECT_NE(session.fileText("Scenes/Base.usda").find("(0, 0.3, 2)"), std::string::npos);
    const auto moved = session.waitForViewportChange(overridden, 200);
    EXPECT_TRUE(moved) << "the Marker did not move back to where the base layer puts it";
    session.pictures().save("override-removed", session.settledViewport());
}

}  // namespace
}  // namespace tovel::editor::journeys
