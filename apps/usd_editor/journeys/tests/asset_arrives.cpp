// A mesh file brought into the project while the editor runs, from outside
// it: a person's other program saves a red box into the project's Assets
// folder. The project pane, searched for its name, draws its tile where it
// drew none; the tile dropped onto the viewport draws the box where it was
// dropped, and the layers hold the reference to the file.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/project_tiles.hpp"
#include "apps/usd_editor/journeys/screen_area.hpp"

namespace tovel::editor::journeys {
namespace {

TEST(Journey, AFileSavedIntoTheProjectShowsItsTileAndDropsIntoTheScene) {
    JourneySession session("asset-arrives");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage before = session.settledViewport();
    const QRect viewport = session.viewportRect();

    // Searched for before it exists: the browser draws no tile.
    searchProject(session, "Visitor");
    session.waitForNoNode([](const ProbeNode& node) { return isItem(node) && node.name == "Visitor"; },
                          "no tile Visitor");
    const QRect browser = projectBrowser(session);
    x.moveTo(x.screen().bottomRight() - QPoint(2, 2));
    const QImage empty = waitForScreenAreaWhere(x, browser, [](const QImage&) { return true; }).second;
    session.pictures().save("browser-before", empty);

    // Saved from outside: written beside, then renamed into place, as
    // editors of files save.
    const std::filesystem::path assets = session.project() / "Assets";
    std::filesystem::create_directories(assets);
    std::ofstream(session.scratch() / "Visitor.usda") << redBoxLayer("Visitor", 0.6, 1.2);
    std::filesystem::rename(session.scratch() / "Visitor.usda", assets / "Visitor.usda");

    // Its tile is drawn: the browser's pixels change, and the tree (only to
    // find it) names it.
    const auto [drawn, withTile] = waitForScreenAreaWhere(
        x, browser, [&empty](const QImage& shown) { return differingPixels(shown, empty, 16) > 200; });
    session.pictures().save("browser-with-tile", withTile);
    ASSERT_TRUE(drawn) << "the project pane draws no tile for the file saved into the project ("
                       << differingPixels(withTile, empty, 16) << " pixels changed)";
    const QRect tile = projectTile(session, "Visitor");
    EXPECT_TRUE(browser.contains(tile.center())) << "the tile Visitor is not in the browser";

    // Dropped onto the floor: a reference to the file, the box drawn there.
    const QPoint floorInViewport(viewport.width() * 3 / 5, viewport.height() * 4 / 5);
    x.drag(tile.center(), viewport.topLeft() + floorInViewport, Button::left, 24);
    const auto [placed, layers] = session.waitForFile(
        kAllLayers, [](const std::string& text) { return holds(text, "@../Assets/Visitor.usda@"); });
    ASSERT_TRUE(placed) << "no layer references the dropped file:\n" << layers;
    ASSERT_TRUE(session.waitForViewportChange(before, 200)) << "the dropped box never showed";
    session.deselectInHierarchy("/World/Visitor");
    const QImage after = session.settledViewport();
    session.pictures().save("dropped", after);
    EXPECT_GT(countNear(after, floorInViewport, 60, reddish), countNear(before, floorInViewport, 60, reddish) + 300)
        << "the dropped box is not drawn where it was dropped";
}

}  // namespace
}  // namespace tovel::editor::journeys
