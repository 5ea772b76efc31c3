// Play from the toolbar: the spinner turns (the viewport keeps changing
// while the simulation runs); Stop: the viewport shows exactly the picture
// it showed before Play.

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

TEST(Journey, PlayTurnsTheSpinnerAndStopReturnsTheEditTimePicture) {
    JourneySession session("play-and-stop");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    x.moveTo(session.windowRect().bottomRight() - QPoint(4, 4));
    const QImage editTime = session.settledViewport();
    session.pictures().save("edit-time", editTime);

    const QRect play = session.rectOf([](const ProbeNode& node) { return node.name == "Play simulation"; },
                                      "the Play button");
    x.click(play.center());
    session.waitForNode([](const ProbeNode& node) { return node.name.startsWith("Stop"); }, "the Stop button");
    // Turning: a picture unlike the last, and then another.
    auto turned = session.waitForViewportChange(editTime, 200);
    ASSERT_TRUE(turned) << "the viewport did not change after Play";
    session.pictures().save("playing-1", turned->first);
    turned = session.waitForViewportChange(turned->first, 200);
    ASSERT_TRUE(turned) << "the viewport stood still while playing";
    session.pictures().save("playing-2", turned->first);

    const QRect stop = session.rectOf([](const ProbeNode& node) { return node.name.startsWith("Stop"); },
                                      "the Stop button");
    x.click(stop.center());
    x.moveTo(session.windowRect().bottomRight() - QPoint(4, 4));
    const auto [back, shown] = session.waitForViewportLike(editTime, 0);
    session.pictures().save("stopped", shown);
    EXPECT_TRUE(back) << differingPixels(shown, editTime) << " pixels differ from the edit-time picture after Stop";
}

}  // namespace
}  // namespace tovel::editor::journeys
