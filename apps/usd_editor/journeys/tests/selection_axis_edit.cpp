// One axis typed for a selection of several prims, as a person does: the
// spinner clicked, the crate Ctrl-clicked, "1" typed into translation Z and
// Return. Each prim moves along Z alone, towards the camera: the layers hold
// each at Z 1 with its own X and height, and the viewport draws both moved.

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

TEST(Journey, AnAxisTypedForASelectionMovesEachPrimAlongItAlone) {
    JourneySession session("selection-axis-edit");
    session.start();
    XDisplay& x = session.x();

    session.selectInHierarchy("/World/Spinner");
    x.click(session.hierarchyRow("/World/Crate").center(), Button::left, Modifiers{true, false, false});
    session.waitForNode([](const ProbeNode& node) { return node.name == "2 Selected"; }, "the inspector of two prims");
    const QImage before = session.settledViewport();
    session.pictures().save("selected", before);

    session.typeIntoField("translation Z", "1");
    x.key("Return");
    const auto [moved, text] = session.waitForFile(kAllLayers, [](const std::string& t) {
        return t.find("xformOp:translate = (-1.5, 0.5, 1)") != std::string::npos &&
               t.find("xformOp:translate = (1.5, 0.75, 1)") != std::string::npos;
    });
    EXPECT_TRUE(moved) << "the crate and the spinner did not each keep their own X and height:\n" << text;
    const auto changed = session.waitForViewportChange(before);
    ASSERT_TRUE(changed.has_value()) << "the viewport did not draw the prims moved";
    session.pictures().save("moved", session.settledViewport());
}

}  // namespace
}  // namespace tovel::editor::journeys
