// A mesh file the scene draws, remade while the editor runs: a person's
// modelling program saves the project's Assets/Marker.usda again, same
// name, as a box twice as tall and far wider. The viewport draws the new
// shape where the old one stood without the scene being opened again, the rest
// of the scene as it was (the crate where it stood), and no layer of the
// scene changes.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/pictures.hpp"
#include "apps/usd_editor/journeys/project_tiles.hpp"

namespace tovel::editor::journeys {
namespace {

// How far from the marker its shadow and its edges' blends reach (pixels).
constexpr int kShadowReach = 60;

// The marker's lit red, which neither the sky's dark red glow nor the
// blends of its edges with the floor are.
bool markerRed(QRgb pixel) { return qRed(pixel) > 150 && qGreen(pixel) < 70 && qBlue(pixel) < 70; }

// Where the red marker is drawn: left of the axes the viewport draws in its
// corner (their X is red too).
std::optional<QRect> redArea(const QImage& picture) {
    return areaOf(picture.copy(0, 0, picture.width() * 4 / 5, picture.height()), markerRed, 200);
}

TEST(Journey, AMeshFileRemadeOnDiskIsDrawnInItsNewShape) {
    JourneySession session("mesh-remade");
    session.start([](const std::filesystem::path& project) {
        std::filesystem::create_directories(project / "Assets");
        std::ofstream(project / "Assets" / "Marker.usda") << redBoxLayer("Marker", 0.4, 0.5);
        rewriteWhole(project / kMainScene, [](std::string& text) {
            addToLastRootPrim(text, R"(
    def "Marker" (
        prepend references = @../Assets/Marker.usda@
    )
    {
        double3 xformOp:translate = (0.3, 0, -1.5)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }
)");
        });
    });
    session.deselectInHierarchy("/World", false);
    const QImage before = session.settledViewport();
    session.pictures().save("marker-as-made", before);
    const std::optional<QRect> small = redArea(before);
    ASSERT_TRUE(small) << "the viewport does not draw the red marker";
    const std::string layersBefore = session.fileText(kAllLayers);

    // Saved again from outside, as editors of files save: written beside,
    // then renamed over the old file.
    const std::filesystem::path marker = session.project() / "Assets" / "Marker.usda";
    std::ofstream(session.scratch() / "Marker.usda") << redBoxLayer("Marker", 0.7, 1.0);
    std::filesystem::rename(session.scratch() / "Marker.usda", marker);

    // The new shape may come in steps (the scene, then the mesh's payload):
    // the end of it is the marker drawn taller, then a picture that holds.
    (void)session.waitForViewportWhere(
        [&small](const QImage& shown) {
            const std::optional<QRect> red = redArea(shown);
            return red && red->height() > small->height() * 3 / 2;
        },
        "the marker drawn taller");
    const QImage settled = session.settledViewport();
    session.pictures().save("marker-remade", settled);
    const std::optional<QRect> big = redArea(settled);
    ASSERT_TRUE(big) << "the remade marker is not drawn";
    EXPECT_GT(big->height(), small->height() * 3 / 2)
        << "the remade marker is drawn " << big->height() << " pixels tall, it was " << small->height();
    EXPECT_GT(big->width(), small->width() * 5 / 4)
        << "the remade marker is drawn " << big->width() << " pixels wide, it was " << small->width();
    EXPECT_TRUE(big->intersects(*small)) << "the remade marker is not drawn where the old one stood";
    // The rest of the scene as it was: nothing changed away from the marker,
    // old and new, and the shadow it casts.
    const QRect markerDrawn = small->united(*big).adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach);
    long elsewhere = 0;
    forEachDifferingPixel(before, settled, 16, [&](int x, int y) {
        if (!markerDrawn.contains(x, y)) ++elsewhere;
        return true;
    });
    EXPECT_LT(elsewhere, 50) << elsewhere << " pixels changed away from the marker";
    EXPECT_TRUE(nearlySameArea(orangeCrateArea(settled.copy(0, 0, markerDrawn.left(), settled.height())),
                               orangeCrateArea(before.copy(0, 0, markerDrawn.left(), before.height()))))
        << "the crate is drawn elsewhere since the marker was remade";
    EXPECT_EQ(session.fileText(kAllLayers), layersBefore) << "the scene's layers changed";
}

}  // namespace
}  // namespace tovel::editor::journeys
