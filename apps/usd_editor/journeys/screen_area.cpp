/*
 * Polls the screen until a condition on one rectangle holds or time runs out. Both waits test a
 * fresh grab before looking at the clock, so even a zero cap gets one test, and a timeout returns
 * the very picture that failed.
 */
#include "apps/usd_editor/journeys/screen_area.hpp"

#include "apps/usd_editor/journeys/pictures.hpp"

namespace tovel::editor::journeys {

std::pair<bool, QImage> waitForScreenArea(XDisplay& x, const QImage& reference, const QRect& area, int tolerance,
                                          const std::function<bool(long differing)>& done, Seconds cap) {
    // The area is cut from the reference once; it must use the same screen coordinates as the
    // grabs it is compared with.
    const QImage before = reference.copy(area);
    const auto until = Clock::now() + cap;
    for (;;) {
        QImage screen = x.grab(x.screen());
        if (done(differingPixels(screen.copy(area), before, tolerance))) return {true, screen};
        if (Clock::now() > until) return {false, screen};
        x.sync();
    }
}

std::pair<bool, QImage> waitForScreenAreaWhere(XDisplay& x, const QRect& area,
                                               const std::function<bool(const QImage& shown)>& holds, Seconds cap) {
    const auto until = Clock::now() + cap;
    for (;;) {
        QImage shown = x.grab(area);
        if (holds(shown)) return {true, shown};
        if (Clock::now() > until) return {false, shown};
        x.sync();
    }
}

}  // namespace tovel::editor::journeys
