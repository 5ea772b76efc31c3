// Set the crate's colour as a person does: click the inspector's colour well,
// type a colour into the colour dialog that opens (a window of its own), close
// it with Escape. The crate's faces are then drawn in the new colour at the crate's middle,
// and the layer holds the colour as typed.

#include <regex>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

bool isDialog(const ProbeNode& node) { return node.depth == 0 && node.className == "QColorDialog"; }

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

    session.selectInHierarchy("/World/Crate");
    x.click(session.rectOf([](const ProbeNode& node) { return node.className.endsWith("ColorWell"); },
                           "the colour well")
                .center());
    const ProbeTree opened = session.waitForNode(isDialog, "the colour dialog");
    session.pictures().save("dialog", x.grab(x.screen()));
    // The dialog's HTML field takes a colour as #rrggbb.
    const auto dialogNodes = [&opened] {
        std::vector<const ProbeNode*> inside;
        bool in = false;
        for (const ProbeNode& node : opened.nodes()) {
            if (node.depth == 0) in = isDialog(node);
            if (in) inside.push_back(&node);
        }
        return inside;
    }();
    const ProbeNode* html = nullptr;
    for (const ProbeNode* node : dialogNodes) {
        if (node->className == "QLineEdit" && node->name.contains("HTML") && !node->rect.isEmpty()) html = node;
    }
    ASSERT_NE(html, nullptr) << "no HTML field in the colour dialog:\n" << opened.outline();
    x.click(html->rect.center());
    session.waitForNode([&html](const ProbeNode& node) { return node.className == "QLineEdit" && node.focus &&
                                                                node.rect == html->rect; },
                        "the HTML field focused");
    x.key("a", Modifiers{true, false, false});
    // The colour applies as it is typed; Escape closes the dialog (it has no
    // buttons), which leaves the viewport to be seen whole.
    x.type("#3366cc");
    x.key("Escape");
    session.waitForNoNode(isDialog, "the colour dialog");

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
}

}  // namespace
}  // namespace tovel::editor::journeys
