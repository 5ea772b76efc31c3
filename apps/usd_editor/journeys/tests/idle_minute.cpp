// An editor left alone for a minute with the Garden scene open, nothing
// selected and nothing playing: the window's pixels stay exactly the same
// and the editor with every process it started spends little CPU (a bound
// of 0.1 of one core, against the 4 cores an editor drawing every frame
// kept busy).

#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr std::chrono::seconds kIdle{60};
constexpr double kCoreShare = 0.1;

TEST(Journey, AnIdleMinuteDrawsNothingNewAndSpendsLittleCpu) {
    JourneySession session("idle-minute");
    session.start();
    session.deselectInHierarchy("/World", false);
    // The pointer rests outside the viewport, as a person's hand leaves it.
    session.x().moveTo(session.windowRect().bottomRight() - QPoint(4, 4));
    // Idle begins once the scene is shown again after the click (a loaded
    // machine may take a while to draw it).
    session.waitForScene();
    const QImage first = session.settledViewport();
    const QRect window = session.windowRect();
    const QImage windowFirst = session.x().grab(window);
    session.pictures().save("idle-start", windowFirst);

    const double cpuStart = session.cpuSeconds();
    const auto start = Clock::now();
    long changedGrabs = 0;
    // Looks at the viewport twice a second for the whole minute.
    while (Clock::now() - start < kIdle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (differingPixels(session.grabViewport(), first) != 0) ++changedGrabs;
    }
    const double seconds = Seconds(Clock::now() - start).count();
    const double cpu = session.cpuSeconds() - cpuStart;
    const QImage windowLast = session.x().grab(window);
    session.pictures().save("idle-end", windowLast);
    std::cout << "idle minute, " << journeyRunLabel() << ": " << cpu << " CPU seconds in " << seconds
              << " s (" << cpu / seconds << " of one core; bound " << kCoreShare << ")" << std::endl;
    EXPECT_EQ(changedGrabs, 0) << "the viewport changed while nothing happened";
    EXPECT_EQ(differingPixels(windowLast, windowFirst), 0) << "the window changed while nothing happened";
    EXPECT_LE(cpu / seconds, kCoreShare);
}

}  // namespace
}  // namespace tovel::editor::journeys
