/*
 * Times back-to-back probes of the editor and keeps the longest.
 */
#include "apps/usd_editor/journeys/window_answers.hpp"

#include <algorithm>

namespace tovel::editor::journeys {

double longestProbe(JourneyEditor& editor, const std::function<bool(const ProbeTree&)>& until, Seconds cap) {
    double longest = 0;
    const auto started = Clock::now();
    for (;;) {
        const auto asked = Clock::now();
        const ProbeTree tree = editor.probe();
        longest = std::max(longest, Seconds(Clock::now() - asked).count());
        // Tested only after a probe, so one is made even with a zero cap.
        if (until(tree) || Clock::now() - started > cap) return longest;
    }
}

}  // namespace tovel::editor::journeys
