// The world's background set as a person sets it: World selected in the
// hierarchy, the inspector's Background well clicked, a colour typed into
// the colour dialog, Escape. The viewport's background (the sky above the
// garden) is then drawn in that colour while the crate and the ground stay
// as they were, and the layers hold the colour.

#include <algorithm>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/colour_dialog.hpp"
#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/pictures.hpp"

namespace tovel::editor::journeys {
namespace {

// The viewport's top left corner, which Garden leaves to the background:
// the crate stands right of it and the ground below.
QRect skyCorner(const QImage& viewport) {
    return QRect(viewport.width() / 100, viewport.height() / 100, std::max(4, viewport.width() / 12),
                 std::max(4, viewport.height() / 10));
}

std::string text(const QColor& colour) {
    return "(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
           std::to_string(colour.blue()) + ")";
}

TEST(Journey, TheWorldsBackgroundWellRecoloursTheSkyAndTheLayerHoldsTheColour) {
    JourneySession session("world-background");
    session.start();
    session.selectInHierarchy("/World");
    const QImage before = session.settledViewport();
    session.pictures().save("dark", before);
    const QColor dark = meanColor(before, skyCorner(before));
    ASSERT_LT(std::max({dark.red(), dark.green(), dark.blue()}), 60)
        << "the sky corner is drawn " << text(dark) << ", not Garden's dark background";
    const std::optional<QRect> crate = orangeCrateArea(before);
    ASSERT_TRUE(crate) << "no orange crate in the viewport";

    session.x().click(session
                          .rectOf([](const ProbeNode& node) {
                              return node.className.endsWith("ColorWell") && node.name == "Background";
                          },
                                  "the Background well")
                          .center());
    typeIntoColourDialog(session, "#cc3333", "dialog");
    if (HasFatalFailure()) return;

    // #cc3333 is (0.8, 0.2, 0.2).
    const auto [saved, layers] = session.waitForFile(kAllLayers, [](const std::string& all) {
        return std::regex_search(all, std::regex(R"(tovel:backgroundColor = \(0\.8, 0\.2, 0\.2\))"));
    });
    EXPECT_TRUE(saved) << "no layer holds the world's new background:\n" << layers;

    const auto changed = session.waitForViewportChange(before, 100);
    ASSERT_TRUE(changed) << "the viewport never changed after the background was set";
    const QImage after = session.settledViewport();
    session.pictures().save("red", after);
    const QColor sky = meanColor(after, skyCorner(after));
    EXPECT_GT(sky.red(), sky.green() + 60) << "the sky corner is drawn " << text(sky) << ", not #cc3333's red";
    EXPECT_GT(sky.red(), sky.blue() + 60) << "the sky corner is drawn " << text(sky) << ", not #cc3333's red";
    // The background only: the crate keeps its colour, size and place.
    EXPECT_TRUE(nearlySameArea(orangeCrateArea(after), crate)) << "the crate changed with the background";
    const QRect band = gardenGroundBand(before);
    const long differing = differingPixels(before.copy(band), after.copy(band), 24);
    EXPECT_LT(differing, static_cast<long>(band.width()) * band.height() / 20)
        << "the ground changed with the background: " << differing << " of its pixels differ";
}

}  // namespace
}  // namespace tovel::editor::journeys
