// Dropping onto the viewport as a person does it, dragging tiles of the
// project pane: the active layer's own prefab is refused with the reason on
// the status line, nothing written and nothing left drawn; a texture, which
// the scene cannot take, says why and leaves nothing drawn either; the
// project's own mesh lands where it was dropped, in the layer file and in the
// picture, drawn as itself with the drop preview gone; a Store mesh, which
// the catalogue offers as a preview only, is previewed where it was dropped,
// standing on the floor; its tile's "Add" then says why it cannot be added
// and adds nothing. A texture dropped onto the crate, which no dropped
// texture binds to, says why and leaves the crate drawn as it was.

#include <array>
#include <fstream>
#include <optional>
#include <regex>
#include <vector>

#include <QAccessible>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/project_tiles.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "pipeline/catalog/store_catalog.hpp"

namespace tovel::editor::journeys {
namespace {

// How far off the floor a dropped object may stand and still count as
// standing on it (see the first drop).
constexpr double kOnTheFloor = 0.01;

// The centre of a Store tile's "Add": painted at the foot of the tile's
// square, where the browser's own layout puts it, and scrolled into the
// browser's view first (a person scrolls to it on a short screen).
QPoint storeTileAdd(JourneySession& session, const QString& name) {
    const QRect view = projectBrowser(session);
    QRect shown = projectTile(session, name);
    const auto button = [](const QRect& cell) { return ProjectBrowserDelegate::storeButtonRect(cell, true); };
    for (int notch = 0; notch < 20 && !view.contains(button(shown)); ++notch) {
        session.x().wheel(view.center(), button(shown).top() < view.top() ? 1 : -1);
        const QRect was = shown;
        session.waitForNode([&](const ProbeNode& node) { return isItem(node) && node.name == name && node.rect != was; },
                            "the tile " + name.toStdString() + " scrolled");
        shown = projectTile(session, name);
    }
    return button(shown).center();
}

// How many pixels of the square of side 2 * half around `at` differ.
long differingNear(const QImage& a, const QImage& b, QPoint at, int half) {
    const QRect square(at - QPoint(half, half), QSize(2 * half, 2 * half));
    return differingPixels(a.copy(square), b.copy(square), 8);
}

// The first translation authored after `name` in the layers' text.
// On the floor in front of the camera, not at the parent's origin.
void expectPlacedAwayFromTheOrigin(const std::string& layers, const std::string& name) {
    const auto placed = placedTranslation(layers, name);
    ASSERT_TRUE(placed) << name << " has no translation: " << layers;
    EXPECT_FALSE((*placed)[0] == 0.0 && (*placed)[2] == 0.0) << name << " placed at the parent's origin";
}

// The drop preview's ghost is drawn cyan.
bool cyanish(QColor c) { return c.green() > 120 && c.blue() > 120 && c.red() < c.green() / 2; }

// The red model's pixels, and its gaps: pixels that are not its red but have
// its red within three pixels on both sides, across or up and down. The model
// drawn alone is solid, its gaps a few stray pixels along thin red lines at
// most. A drop preview left drawn where the model stands fights it for depth
// and shows through it as dark stripes, a gap wherever the preview wins.
struct RedArea {
    long solid = 0;
    long gaps = 0;
};

RedArea redArea(const QImage& picture) {
    const int width = picture.width();
    const int height = picture.height();
    std::vector<char> red(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) red[static_cast<std::size_t>(y) * width + x] = reddish(picture.pixelColor(x, y));
    }
    const auto at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && red[static_cast<std::size_t>(y) * width + x];
    };
    constexpr int kReach = 3;
    RedArea area;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (at(x, y)) {
                ++area.solid;
                continue;
            }
            bool left = false, right = false, up = false, down = false;
            for (int step = 1; step <= kReach; ++step) {
                left = left || at(x - step, y);
                right = right || at(x + step, y);
                up = up || at(x, y - step);
                down = down || at(x, y + step);
            }
            if ((left && right) || (up && down)) ++area.gaps;
        }
    }
    return area;
}


TEST(Journey, DropsOntoTheViewportPlaceRefuseOrSayWhy) {
    JourneySession session("viewport-drops");
    session.start([](const std::filesystem::path& project) {
        std::filesystem::create_directories(project / "Assets");
        // The project's own model: a red box a person made elsewhere and keeps
        // in the project's Assets folder.
        std::ofstream(project / "Assets" / "Marker.usda") << redBoxLayer("Marker", 0.6, 1.2);
    });
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage before = session.settledViewport();
    const QRect viewport = session.viewportRect();
    // On the floor, clear of the crate and the ball; in viewport pixels too.
    const QPoint floorInViewport(viewport.width() * 3 / 5, viewport.height() * 4 / 5);
    const QPoint floor = viewport.topLeft() + floorInViewport;
    const std::string layersBefore = session.fileText(kAllLayers);

    // The prefab of the layer edits go to: that layer would reference itself.
    x.drag(projectTile(session, "Lighting").center(), floor, Button::left, 24);
    session.waitForStatus("Lighting.usda cannot reference itself");
    EXPECT_EQ(session.fileText(kAllLayers), layersBefore);
    const auto [unchanged, shown] = session.waitForViewportLike(before, 40, 8);
    session.pictures().save("prefab-refused", shown);
    EXPECT_TRUE(unchanged) << "the refused prefab left something drawn ("
                           << differingNear(shown, before, floorInViewport, 60) << " pixels differ at the drop point)";

    // A texture is no object of its own: the status says why.
    searchProject(session, "checker");
    x.drag(projectTile(session, "checker").center(), floor, Button::left, 24);
    session.waitForStatus("Drop a USD scene, model, USDZ package, or audio asset");
    EXPECT_EQ(session.fileText(kAllLayers), layersBefore);
    const auto [clear, afterTexture] = session.waitForViewportLike(before, 40, 8);
    session.pictures().save("texture-refused", afterTexture);
    EXPECT_TRUE(clear) << "the refused texture left its drop preview drawn";

    // The project's own model: a new prim at the drop point, drawn red where
    // the ghost was, and no ghost left.
    searchProject(session, "Marker");
    x.drag(projectTile(session, "Marker").center(), floor, Button::left, 24);
    const auto [placed, placedLayers] = session.waitForFile(kAllLayers, [](const std::string& text) {
        return text.find("@../Assets/Marker.usda@") != std::string::npos;
    });
    ASSERT_TRUE(placed) << placedLayers;
    expectPlacedAwayFromTheOrigin(placedLayers, "\"Marker\"");
    // Its base is at its origin, so standing on the floor is a translation
    // on the floor's height: a model lifted off it floats, shadow apart. The
    // floor point found under the pointer has been seen up to 2 mm off from
    // one drop to the next, so the check allows a centimetre: far less than
    // any float or sink a person would see.
    if (const auto marker = placedTranslation(placedLayers, "\"Marker\"")) {
        EXPECT_NEAR((*marker)[1], 0.0, kOnTheFloor) << "the model's base does not stand on the floor";
    }
    const auto drawn = session.waitForViewportChange(before, 200);
    ASSERT_TRUE(drawn) << "the dropped model never showed";
    // The new prim comes selected; its gizmo (with a cyan handle) goes with
    // the selection, so what is left at the drop point is the model alone.
    session.deselectInHierarchy("/World/Marker");
    const QImage withMarker = session.settledViewport();
    session.pictures().save("project-mesh-placed", withMarker);
    const long red = countNear(withMarker, floorInViewport, 60, reddish);
    EXPECT_GT(red, 300) << "the model is not drawn at the drop point";
    EXPECT_LT(countNear(withMarker, floorInViewport, 60, cyanish), countNear(before, floorInViewport, 60, cyanish) + 20)
        << "the drop preview is still drawn over the placed model";
    // The picture has held still with the model in it: a preview still drawn
    // there now stays until it expires, striping the model.
    const RedArea model = redArea(withMarker);
    EXPECT_LT(model.gaps * 50, model.solid)
        << "the drop preview is still drawn over the placed model: " << model.gaps
        << " pixels within it are not its red (stripes where the two fight for depth), beside " << model.solid
        << " of its red";
    const QImage beforeStore = withMarker;

    // A Store mesh: previewed where it was dropped, on the floor beside the
    // model (which would hide it), and drawn as itself once it has loaded:
    // the picture holds still, with no loading spinner turning in its corner.
    const QPoint besideInViewport(viewport.width() * 3 / 10, floorInViewport.y());
    searchProject(session, "Tall Marker");
    x.click(session.rectOf([](const ProbeNode& node) { return node.name == "Store" && node.className == "QToolButton"; },
                           "the Store scope")
                .center());
    x.drag(projectTile(session, "Tall Marker").center(), viewport.topLeft() + besideInViewport, Button::left, 24);
    const auto [written, layers] = session.waitForFile(kAllLayers, [](const std::string& text) {
        return text.find("Preview_Tall_Marker") != std::string::npos;
    });
    ASSERT_TRUE(written) << layers;
    expectPlacedAwayFromTheOrigin(layers, "Preview_Tall_Marker");
    // Its box is centred on its origin, so standing on the floor is a
    // translation half its height above the floor's (the project model's
    // height above, whose base is its origin). Placed by a stand-in box of
    // another size it would sink into the floor or float above it.
    const auto tallMarker = tovel::store_catalog_item("tovel-store://mesh/tall-marker");
    ASSERT_TRUE(tallMarker);
    const auto marker = placedTranslation(placedLayers, "\"Marker\"");
    const auto store = placedTranslation(layers, "Preview_Tall_Marker");
    if (marker && store) {
        EXPECT_NEAR((*store)[1] - (*marker)[1], tallMarker->dimensions[1] / 2, 2 * kOnTheFloor)
            << "the Store mesh's base does not stand on the floor (floor at " << (*marker)[1] << ", mesh "
            << tallMarker->dimensions[1] << " high, placed at " << (*store)[1] << ")";
    }
    ASSERT_TRUE(session.waitForViewportChange(beforeStore, 200)) << "the Store mesh's preview never showed";
    // The preview comes as a prim and then its components, in replies of
    // their own: on a loaded machine the picture can hold still between
    // them, with the drop's cyan stand-in over the drop point (a face of it
    // fills most of the 120-pixel square; the selection outline around the
    // mesh is a few hundred pixels at most). The end of it is the mesh drawn
    // there as itself, then a picture that holds still.
    (void)session.waitForViewportWhere(
        [&](const QImage& now) {
            return countNear(now, besideInViewport, 60, cyanish) < countNear(beforeStore, besideInViewport, 60, cyanish) + 1500;
        },
        "the Store mesh in place of the drop's cyan stand-in");
    // The editor takes the new prim for a Store preview once its components
    // have arrived (the inspector then offers to remove it, and the viewport
    // may show the preview's purchase bar): the picture to compare with is
    // the one after that, not one taken in between.
    session.waitForNode(
        [](const ProbeNode& node) { return node.className == "QPushButton" && node.name == "Remove Preview"; },
        "the preview's \"Remove Preview\"");
    const QImage after = session.settledViewport();
    session.pictures().save("store-mesh-previewed", after);
    // Drawn where it was dropped: the picture changed there, not all over.
    const long atDrop = differingNear(after, beforeStore, besideInViewport, 60);
    const long elsewhere = differingNear(after, beforeStore, QPoint(viewport.width() / 10, viewport.height() * 9 / 10), 60);
    EXPECT_GT(atDrop, 400) << "nothing new at the drop point";
    EXPECT_LT(elsewhere, atDrop / 4) << "the change is not at the drop point";

    // "Add" on the tile of the mesh that is only previewed: the catalogue
    // has no file of it to copy into the project, so the status line says
    // so, and nothing is written or drawn. The button is painted in the
    // tile, where the browser's own layout puts it; its help, shown under
    // the pointer, says the pointer is on it.
    const std::string previewedLayers = session.fileText(kAllLayers);
    const QPoint add = storeTileAdd(session, "Tall Marker");
    x.moveTo(add);
    const auto isTooltip = [](const ProbeNode& node) { return node.className == "QTipLabel"; };
    const ProbeTree helped = session.waitForNode(isTooltip, "the help of the tile's Add");
    EXPECT_EQ(helped.find(isTooltip)->name.toStdString(), "Preview-only Store item");
    x.click(add);
    session.waitForStatus("Tall Marker is a preview-only Store item");
    x.moveTo(x.screen().bottomRight() - QPoint(2, 2));
    session.waitForNoNode(isTooltip, "no tooltip");
    EXPECT_EQ(session.fileText(kAllLayers), previewedLayers) << "the preview-only mesh's Add wrote to the layers";
    const auto [nothingAdded, afterAdd] = session.waitForViewportLike(after, 40, 8);
    session.pictures().save("store-add-refused", afterAdd);
    EXPECT_TRUE(nothingAdded) << "the preview-only mesh's Add changed the picture ("
                              << differingPixels(afterAdd, after, 8) << " pixels)";
}

// A texture dropped onto the crate, the scene as it opens: a dropped texture
// becomes no object and binds to none, so the status says why; nothing is
// written, and the crate is drawn as it was, with no drop preview or tint
// left on it.
TEST(Journey, ATextureDroppedOntoTheCrateSaysWhyAndLeavesItAsItWas) {
    JourneySession session("texture-onto-crate");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage before = session.settledViewport();
    const QRect viewport = session.viewportRect();
    const std::optional<QRect> crate = orangeCrateArea(before);
    const std::optional<QPointF> middle = orangeCrateCentre(before);
    ASSERT_TRUE(crate && middle) << "the viewport draws no crate to drop onto";
    const std::string layersBefore = session.fileText(kAllLayers);

    searchProject(session, "checker");
    x.drag(projectTile(session, "checker").center(), viewport.topLeft() + middle->toPoint(), Button::left, 24);
    session.waitForStatus("Drop a USD scene, model, USDZ package, or audio asset");
    EXPECT_EQ(session.fileText(kAllLayers), layersBefore) << "the texture dropped onto the crate wrote to the layers";
    const auto [asItWas, after] = session.waitForViewportLike(before, 40, 8);
    session.pictures().save("texture-onto-crate-refused", after);
    EXPECT_TRUE(asItWas) << "the texture dropped onto the crate left the picture changed ("
                         << differingPixels(after, before, 8) << " pixels)";
    EXPECT_LT(differingPixels(after.copy(*crate), before.copy(*crate), 8), 20)
        << "the crate is not drawn as it was before the texture was dropped onto it";
}

}  // namespace
}  // namespace tovel::editor::journeys
