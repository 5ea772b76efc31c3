// Set the crate's colour as a person does: click the inspector's colour well,
// type a colour into the colour dialog that opens (a window of its own), close
// it with Escape. The crate's faces are then drawn in the new colour, as
// strong as authored, where its orange faces were (its size and place kept),
// and the layer holds the colour as typed.

#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/colour_dialog.hpp"
#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

// How far a colour is from grey: (max - min) / max of its channels. The
// crate's authored colours are strong ones (about 0.75 for both); drawn
// washed out, as a colour encoded twice is, they fall to under 0.5.
double saturation(const QColor& colour) {
    const int high = std::max({colour.red(), colour.green(), colour.blue()});
    const int low = std::min({colour.red(), colour.green(), colour.blue()});
    return high == 0 ? 0.0 : static_cast<double>(high - low) / high;
}

bool isBlue(QRgb pixel) { return qBlue(pixel) > qRed(pixel) + 60 && qBlue(pixel) > qGreen(pixel); }

// The share of the crate's orange pixels in `before` that are blue in
// `after`: near all of them when only the colour changed, far fewer when
// the crate also changed its size or place.
double shareRecoloured(const QImage& before, const QImage& after) {
    long orange = 0, blue = 0;
    for (int y = 0; y < before.height() && y < after.height(); ++y) {
        for (int x = 0; x < before.width() && x < after.width(); ++x) {
            if (!isCrateOrange(before.pixel(x, y))) continue;
            ++orange;
            if (isBlue(after.pixel(x, y))) ++blue;
        }
    }
    return orange == 0 ? 0.0 : static_cast<double>(blue) / static_cast<double>(orange);
}

TEST(Journey, TheColourDialogRecoloursTheCrateAndTheLayerHoldsTheColour) {
    JourneySession session("colour-edit");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QImage before = session.settledViewport();
    session.pictures().save("orange", before);
    const std::optional<QPointF> middle = orangeCrateCentre(before);
    ASSERT_TRUE(middle) << "no orange crate in the viewport";
    const QPoint centre = middle->toPoint();
    const QColor orange = meanColor(before, centre, 3);
    EXPECT_GT(orange.red(), orange.blue() + 60) << "the crate is not drawn orange to start with";
    EXPECT_GT(saturation(orange), 0.6) << "the crate's orange is drawn washed out: (" << orange.red() << ", "
                                       << orange.green() << ", " << orange.blue() << ")";

    session.selectInHierarchy("/World/Crate");
    x.click(session.rectOf([](const ProbeNode& node) { return node.className.endsWith("ColorWell"); },
                           "the colour well")
                .center());
    // The colour applies as it is typed; Escape closes the dialog, which
    // leaves the viewport to be seen whole.
    typeIntoColourDialog(session, "#3366cc", "dialog");
    if (HasFatalFailure()) return;

    // #3366cc is (0.2, 0.4, 0.8).
    const auto [saved, text] = session.waitForFile(kAllLayers, [](const std::string& layers) {
        return std::regex_search(layers, std::regex(R"(displayColor = \[\(0\.2, 0\.4, 0\.8\)\])"));
    });
    EXPECT_TRUE(saved) << "no layer holds the crate's new colour:\n" << text;

    session.deselectInHierarchy("/World/Crate");
    const auto recoloured = session.waitForViewportChange(before, 100);
    ASSERT_TRUE(recoloured) << "the viewport never changed after the colour was set";
    const QImage after = session.settledViewport();
    session.pictures().save("blue", after);
    const QColor now = meanColor(after, centre, 3);
    EXPECT_GT(now.blue(), now.red() + 60) << "the crate's middle is drawn (" << now.red() << ", " << now.green() << ", "
                                          << now.blue() << "), not blue";
    EXPECT_GT(now.blue(), now.green()) << "the crate's middle is drawn (" << now.red() << ", " << now.green() << ", "
                                       << now.blue() << "), not #3366cc's blue";
    EXPECT_GT(saturation(now), 0.6) << "the crate's blue is drawn washed out: (" << now.red() << ", " << now.green()
                                    << ", " << now.blue() << ")";
    // A colour edit changes the colour only: the crate keeps its size and place.
    const double share = shareRecoloured(before, after);
    EXPECT_GT(share, 0.9) << "only " << share * 100
                               << " % of the crate's orange pixels are blue now: it changed its size or place";
}

}  // namespace
}  // namespace tovel::editor::journeys
