#pragma once

// How long the editor's window takes to answer while something lands: the
// editor answers its probe from the GUI thread, as it answers a click, so
// the longest a probe waits is the longest the window stood frozen
// meanwhile (to within the probe's poll, a few milliseconds).

#include <chrono>
#include <functional>

#include "apps/usd_editor/journeys/journey_editor.hpp"
#include "apps/usd_editor/journeys/probe_tree.hpp"

namespace tovel::editor::journeys {

// Probes `editor` one probe after another, each tree handed to `until`,
// until it returns true or `cap` has passed; the longest a probe took, in
// seconds. The time `until` takes (a grab of the screen, say) is not
// counted.
double longestProbe(JourneyEditor& editor, const std::function<bool(const ProbeTree&)>& until,
                    Seconds cap = std::chrono::minutes(1));

}  // namespace tovel::editor::journeys
