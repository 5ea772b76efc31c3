// Setting the ground material's colour as a person does: the material found
// with the project pane's search and its tile clicked, its Color well
// clicked, a colour typed into the colour dialog that opens, Escape. While
// the dialog is open the colour shows as a preview: the ground, the one prim
// drawn with the material, is drawn tinted over its checker texture where
// the dialog leaves it to be seen, and the crate (drawn with no material)
// stays as it was. The layers then hold the colour.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/colour_dialog.hpp"
#include "apps/usd_editor/journeys/journey_session.hpp"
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

TEST(Journey, TheMaterialsColourWellTintsWhatIsDrawnWithItWhileTheDialogIsOpenAndTheLayerHoldsTheColour) {
    JourneySession session("material-colour");
    startOnMaterialInspector(session, "Checker");
    XDisplay& x = session.x();
    const QImage before = session.settledViewport();
    session.pictures().save("checker", before);
    ASSERT_TRUE(orangeCrateArea(before)) << "no orange crate in the viewport";
    const QRect viewport = session.viewportRect();

    x.click(session.rectOf([](const ProbeNode& node) { return node.className.endsWith("ColorWell"); }, "the Color well")
                .center());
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
}

}  // namespace
}  // namespace tovel::editor::journeys
