// Setting the ground material's colour as a person does: the material found
// with the project pane's search and its tile clicked, its Color well
// clicked, a colour typed into the colour dialog that opens, Escape. While
// the dialog is open the colour shows as a preview: the ground, the one prim
// drawn with the material, is drawn tinted over its checker texture where
// the dialog leaves it to be seen, and the crate (drawn with no material)
// stays as it was. The layers then hold the colour, and, the ground's
// colour coming from a texture, as the scale of the texture it reads (what
// any USD reader multiplies the texture by). Once the stage is read again
// the colour stays: the ground drawn tinted, the Color well in the colour.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/colour_dialog.hpp"
#include "apps/usd_editor/journeys/journey_session.hpp"
#include "apps/usd_editor/journeys/layer_texts.hpp"
#include "apps/usd_editor/journeys/pictures.hpp"
#include "apps/usd_editor/journeys/material_inspector.hpp"

namespace tovel::editor::journeys {
namespace {

// How much redder than green a colour is. The dialog applies each colour
// as it is typed, and "#ff2" on the way to "#ff2020" is a yellow: red must
// gain on green, not only on blue.
int redness(const QColor& colour) { return colour.red() - colour.green(); }

std::string text(const QColor& colour) {
    return "(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
           std::to_string(colour.blue()) + ")";
}

constexpr const char* kMaterial = "/World/Looks/Checker";

// The texture node the material's surface reads its diffuse colour from, as
// the layers compose it; empty when none.
std::string diffuseTexture(const std::vector<Layer>& layers) {
    const std::optional<Winning> connected =
        winning(layers, surfaceShader(layers, kMaterial), "inputs:diffuseColor.connect");
    static const std::regex node(R"(<([^.>]+)[.>])");
    std::smatch target;
    if (connected && std::regex_search(connected->value, target, node)) return target[1].str();
    return {};
}

// The scale of that texture that wins, as a failure message tells it.
std::optional<Winning> diffuseTextureScale(const std::string& allLayers) {
    const std::vector<Layer> layers = layersByStrength(allLayers);
    const std::string texture = diffuseTexture(layers);
    if (texture.empty()) return std::nullopt;
    return winning(layers, texture, "inputs:scale");
}

// Whether the winning scale is #ff2020 over an alpha left as it is.
bool scalesByTheColour(const std::optional<Winning>& scale) {
    return scale && std::regex_match(scale->value, std::regex(R"(\(1, 0\.125\d*, 0\.125\d*, 1\))"));
}

// The mean colour of Garden's ground band, where nothing else stands.
QColor groundColour(const QImage& viewport) { return meanColor(viewport, gardenGroundBand(viewport)); }

// Waits, polling the screen as the editor answers, for `holds` of a fresh
// grab; whether it held, and the last grab.
std::pair<bool, QImage> waitForScreenWhere(JourneySession& session, const std::function<bool(const QImage&)>& holds) {
    XDisplay& x = session.x();
    QImage seen = x.grab(x.screen());
    for (const auto started = Clock::now(); Clock::now() - started < kChangeCap;) {
        seen = x.grab(x.screen());
        if (holds(seen)) return {true, seen};
        session.editor().waitForTree([](const ProbeTree&) { return true; }, "the editor answering");
    }
    return {false, seen};
}

TEST(Journey, TheMaterialsColourWellTintsWhatIsDrawnWithItAndTheColourStaysOnceTheDialogCloses) {
    JourneySession session("material-colour");
    startOnMaterialInspector(session, "Checker");
    XDisplay& x = session.x();
    const QImage before = session.settledViewport();
    session.pictures().save("checker", before);
    const QColor untinted = groundColour(before);
    ASSERT_TRUE(orangeCrateArea(before)) << "no orange crate in the viewport";
    const QRect viewport = session.viewportRect();

    const auto isWell = [](const ProbeNode& node) { return node.className.endsWith("ColorWell"); };
    // The edit's stage refresh may land while the dialog is still open.
    const std::size_t refreshes = stageRefreshesIn(session.log());
    x.click(session.rectOf(isWell, "the Color well").center());
    // #ff2020 is (1, 0.12549, 0.12549).
    typeIntoColourDialog(session, "#ff2020", "dialog", [&](const QRect& dialog) {
        // The ground below the viewport's middle, left of the dialog: on the
        // screen, in the viewport, as the editor's window shows it.
        const QRect ground(viewport.left(), viewport.top() + viewport.height() / 2,
                           std::max(1, dialog.left() - viewport.left() - 4), viewport.height() / 2 - 4);
        ASSERT_GT(ground.width(), 20) << "the colour dialog covers the viewport's left";
        const QColor shown = meanColor(x.grab(x.screen()), ground);
        bool tinted = false;
        QColor seen = shown;
        for (const auto started = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - started < std::chrono::seconds(20);) {
            seen = meanColor(x.grab(x.screen()), ground);
            if (redness(seen) > redness(shown) + 60) {
                tinted = true;
                break;
            }
            session.editor().waitForTree([](const ProbeTree&) { return true; }, "the editor answering");
        }
        session.pictures().save("previewed", x.grab(x.screen()));
        EXPECT_TRUE(tinted) << "with #ff2020 typed the ground left of the dialog is drawn " << text(seen)
                            << ", where it was " << text(shown) << ": the preview does not tint it";
    });
    if (HasFatalFailure()) return;

    const auto [saved, layers] = session.waitForFile(kAllLayers, [](const std::string& all) {
        return std::regex_search(all, std::regex(R"(tovel:baseColor = \(1, 0\.125)"));
    });
    EXPECT_TRUE(saved) << "no layer holds the material's new colour:\n" << layers;
    session.pictures().save("closed", x.grab(x.screen()));

    const auto [scaled, scaledLayers] = session.waitForFile(
        kAllLayers, [](const std::string& all) { return scalesByTheColour(diffuseTextureScale(all)); });
    EXPECT_TRUE(scaled) << "the scale of the texture the ground's colour comes from is "
                        << described(diffuseTextureScale(scaledLayers)) << ", not the colour:\n"
                        << scaledLayers;
    ASSERT_TRUE(refreshLandedAfter(session, refreshes)) << "no stage refresh landed after the colour was set";

    // The stage read again, the colour is the material's own: the Color well
    // is drawn in it and the ground tinted by it, as the preview showed it.
    const QPoint middle = session.rectOf(isWell, "the Color well").center();
    const auto [wellRed, wellShown] = waitForScreenWhere(session, [&middle](const QImage& screen) {
        const QColor colour = meanColor(screen, middle, 4);
        return colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
    });
    session.pictures().save("well", wellShown);
    EXPECT_TRUE(wellRed) << "after the stage was read again the Color well is drawn "
                         << text(meanColor(wellShown, middle, 4)) << ", not #ff2020";
    const auto redGround = [&untinted](const QImage& picture) {
        return redness(groundColour(picture)) > redness(untinted) + 60;
    };
    const bool groundRed =
        waitForScreenWhere(session, [&](const QImage& screen) { return redGround(screen.copy(viewport)); }).first;
    const QImage settled = session.settledViewport();
    session.pictures().save("committed", settled);
    EXPECT_TRUE(groundRed && redGround(settled))
        << "after the stage was read again the ground is drawn " << text(groundColour(settled)) << ", where it was "
        << text(untinted) << " before the colour: the colour did not stay";
}

}  // namespace
}  // namespace tovel::editor::journeys
