#pragma once

// The runtime stream's decisions after an attempt: the status text it shows,
// the pause before the next attempt and whether the host hears of a problem.

#include "engine/interaction/runtime_connection_services.hpp"

#include <chrono>
#include <string>

namespace tovel::runtime {

// The status text after an attempt that ended cleanly or with `failure`.
[[nodiscard]] std::string runtime_stream_status_text(bool ended_cleanly, const RuntimeStreamFailure& failure);

// The pause before the next attempt. `attempts` counts finished attempts,
// this one included, and is never reset while the thread lives: failures wait
// 750 ms growing by 250 ms to 2000 ms, a clean end 3000 ms, a revision gap 0.
[[nodiscard]] std::chrono::milliseconds runtime_stream_retry_delay(int attempts, bool ended_cleanly,
                                                                   const RuntimeStreamFailure& failure);

// Whether the host's connection-issue callback hears of this attempt: a
// failure other than a revision gap before any snapshot of the attempt.
[[nodiscard]] bool runtime_stream_reports_issue(bool ended_cleanly, const RuntimeStreamFailure& failure,
                                                bool snapshot_received);

// The reason handed to the host: "request_failed" stands in for an empty one.
[[nodiscard]] std::string runtime_stream_issue_reason(const RuntimeStreamFailure& failure);

}  // namespace tovel::runtime
