// An editor left alone for a minute with the Garden scene open, nothing
// selected and nothing playing draws nothing: the viewport shows no new
// frame (the editor's own count, which also catches a view redrawing the
// same picture) and the window's pixels stay exactly the same. What that
// saves in CPU is measured by tovel_editor_idle_bench.

#include <thread>

#include <gtest/gtest.h>

#include "apps/usd_editor/journeys/journey_session.hpp"

namespace tovel::editor::journeys {
namespace {

constexpr std::chrono::seconds kIdle{60};
// How often the journey looks at the viewport during the minute.
constexpr std::chrono::milliseconds kLookEvery{500};

TEST(Journey, AnIdleMinuteDrawsNothingNew) {
    JourneySession session("idle-minute");
    session.start();
    const QImage first = session.leaveAlone();
    const QRect window = session.windowRect();
    const QImage windowFirst = session.x().grab(window);
    session.pictures().save("idle-start", windowFirst);

    const long long framesBefore = session.viewportFramesShown();
    const auto start = Clock::now();
    long changedGrabs = 0;
    while (Clock::now() - start < kIdle) {
        std::this_thread::sleep_for(kLookEvery);
        if (differingPixels(session.grabViewport(), first) != 0) ++changedGrabs;
    }
    const long long framesAfter = session.viewportFramesShown();
    const QImage windowLast = session.x().grab(window);
    session.pictures().save("idle-end", windowLast);
    EXPECT_EQ(framesAfter - framesBefore, 0) << "the viewport showed new frames while nothing happened";
    EXPECT_EQ(changedGrabs, 0) << "the viewport's pixels changed while nothing happened";
    EXPECT_EQ(differingPixels(windowLast, windowFirst), 0) << "the window changed while nothing happened";

    // The count is alive: a selection, drawn with its gizmo, is new frames.
    session.selectInHierarchy("/World/Crate");
    ASSERT_TRUE(session.waitForViewportChange(first)) << "selecting Crate changed nothing in the viewport";
    EXPECT_GT(session.viewportFramesShown(), framesAfter) << "the viewport drew a selection without counting it";
}

}  // namespace
}  // namespace tovel::editor::journeys
