// The viewport's camera by mouse: the wheel dollies, a plain right-drag
// looks round, a plain middle-drag pans, and the Alt drags keep orbiting,
// panning and dollying. Each must change the view; a wheel notch toward
// the user after one away must give a picture other than the last.

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

TEST(Journey, TheWheelAndTheDragsMoveTheCamera) {
    JourneySession session("camera-controls");
    session.start();
    XDisplay& x = session.x();
    session.deselectInHierarchy("/World", false);
    const QRect viewport = session.viewportRect();
    const QPoint centre = viewport.center();
    const QPoint aside = centre + QPoint(viewport.width() / 6, viewport.height() / 8);

    struct Gesture {
        const char* name;
        std::function<void()> perform;
    };
    const Gesture gestures[] = {
        {"wheel-away", [&] { x.wheel(centre, 3); }},
        {"wheel-toward", [&] { x.wheel(centre, -3); }},
        {"right-drag", [&] { x.drag(centre, aside, Button::right, 12); }},
        {"middle-drag", [&] { x.drag(centre, aside, Button::middle, 12); }},
        {"alt-left-drag", [&] { x.drag(centre, aside, Button::left, 12, Modifiers{false, false, true}); }},
        {"alt-middle-drag", [&] { x.drag(centre, aside, Button::middle, 12, Modifiers{false, false, true}); }},
        {"alt-right-drag", [&] { x.drag(centre, aside, Button::right, 12, Modifiers{false, false, true}); }},
    };
    for (const Gesture& gesture : gestures) {
        const QImage before = session.settledViewport();
        gesture.perform();
        const auto changed = session.waitForViewportChange(before, 500);
        EXPECT_TRUE(changed) << gesture.name << " left the view as it was";
        session.pictures().save(gesture.name, session.settledViewport());
    }
}

}  // namespace
}  // namespace tovel::editor::journeys
