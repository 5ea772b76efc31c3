// Dropping onto the viewport as a person does it, dragging tiles of the
// project pane: the active layer's own prefab is refused with the reason on
// the status line, nothing written and nothing left drawn; a texture, which
// the scene cannot take, says why and leaves nothing drawn either; a Store
// mesh lands where it was dropped, in the layer file and in the picture.

#include <regex>

#include <QAccessible>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

// The status line: the label along the window's bottom edge, at its left.
bool isStatus(const ProbeNode& node, const QRect& window, const std::string& containing) {
    return node.className == "QLabel" && node.rect.bottom() >= window.bottom() - 4 && node.rect.left() < 20 &&
           node.name.toStdString().find(containing) != std::string::npos;
}

void waitForStatus(JourneySession& session, const std::string& containing) {
    const QRect window = session.windowRect();
    session.waitForNode([&](const ProbeNode& node) { return isStatus(node, window, containing); },
                        "the status \"" + containing + "\"");
}

// A tile of the project pane's browser (below the viewport), by its name.
QRect tile(JourneySession& session, const QString& name) {
    const int top = session.viewportRect().bottom();
    return session.rectOf(
        [&](const ProbeNode& node) { return isItem(node) && node.name == name && node.rect.top() > top; },
        "the tile " + name.toStdString());
}

void search(JourneySession& session, const std::string& text) {
    XDisplay& x = session.x();
    x.click(session.rectOf([](const ProbeNode& node) { return node.object == "projectSearchField"; },
                           "the search field")
                .center());
    x.key("a", Modifiers{true, false, false});
    x.type(text);
}

// How many pixels of the square of side 2 * half around `at` differ.
long differingNear(const QImage& a, const QImage& b, QPoint at, int half) {
    const QRect square(at - QPoint(half, half), QSize(2 * half, 2 * half));
    return differingPixels(a.copy(square), b.copy(square), 8);
}

TEST(Journey, DropsOntoTheViewportPlaceRefuseOrSayWhy) {
    JourneySession session("viewport-drops");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage before = session.settledViewport();
    const QRect viewport = session.viewportRect();
    // On the floor, clear of the crate and the ball; in viewport pixels too.
    const QPoint floorInViewport(viewport.width() * 3 / 5, viewport.height() * 4 / 5);
    const QPoint floor = viewport.topLeft() + floorInViewport;
    const std::string layersBefore = session.fileText(kAllLayers);

    // The prefab of the layer edits go to: that layer would reference itself.
    x.drag(tile(session, "Lighting").center(), floor, Button::left, 24);
    waitForStatus(session, "Lighting.usda cannot reference itself");
    EXPECT_EQ(session.fileText(kAllLayers), layersBefore);
    const auto [unchanged, shown] = session.waitForViewportLike(before, 40, 8);
    session.pictures().save("prefab-refused", shown);
    EXPECT_TRUE(unchanged) << "the refused prefab left something drawn ("
                           << differingNear(shown, before, floorInViewport, 60) << " pixels differ at the drop point)";

    // A texture is no object of its own: the status says why.
    search(session, "checker");
    x.drag(tile(session, "checker").center(), floor, Button::left, 24);
    waitForStatus(session, "Drop a USD scene, model, USDZ package, or audio asset");
    EXPECT_EQ(session.fileText(kAllLayers), layersBefore);
    const auto [clear, afterTexture] = session.waitForViewportLike(before, 40, 8);
    session.pictures().save("texture-refused", afterTexture);
    EXPECT_TRUE(clear) << "the refused texture left its drop preview drawn";

    // A Store mesh: previewed where it was dropped.
    search(session, "Tall Marker");
    x.click(session.rectOf([](const ProbeNode& node) { return node.name == "Store" && node.className == "QToolButton"; },
                           "the Store scope")
                .center());
    x.drag(tile(session, "Tall Marker").center(), floor, Button::left, 24);
    const auto [written, layers] = session.waitForFile(kAllLayers, [](const std::string& text) {
        return text.find("Preview_Tall_Marker") != std::string::npos;
    });
    ASSERT_TRUE(written) << layers;
    std::smatch translate;
    const std::string afterName = layers.substr(layers.find("Preview_Tall_Marker"));
    ASSERT_TRUE(std::regex_search(afterName, translate,
                                  std::regex(R"(xformOp:translate = \(([-0-9.e]+), ([-0-9.e]+), ([-0-9.e]+)\))")))
        << afterName;
    // On the floor in front of the camera, not at the parent's origin.
    EXPECT_FALSE(std::stod(translate[1]) == 0.0 && std::stod(translate[3]) == 0.0) << translate[0];
    const auto placed = session.waitForViewportChange(before, 200);
    ASSERT_TRUE(placed) << "the Store mesh never showed";
    // Not a settled picture: the viewport's loading spinner keeps turning
    // after this drop (the Store item's content never finishes loading
    // here), so the picture never holds still. What is judged is the first
    // picture with the drop in it, which may be the item's preview shape.
    const QImage after = placed->first;
    session.pictures().save("store-mesh-placed", after);
    // Drawn where it was dropped: the picture changed there, not all over.
    const long atDrop = differingNear(after, before, floorInViewport, 60);
    const long elsewhere = differingNear(after, before, QPoint(viewport.width() / 10, viewport.height() * 9 / 10), 60);
    EXPECT_GT(atDrop, 400) << "nothing new at the drop point";
    EXPECT_LT(elsewhere, atDrop / 4) << "the change is not at the drop point";
}

}  // namespace
}  // namespace tovel::editor::journeys
