/*
 * Turns the way a stream attempt ended into a status text, a retry pause and the choice to tell
 * the host. Nothing is stored between calls, and the cases are tested in a fixed order: a clean
 * end outranks whatever the failure holds, then comes a revision gap, then any other failure.
 */
#include "engine/interaction/runtime_stream_policy.hpp"

#include <algorithm>

namespace tovel::runtime {

namespace {

bool is_revision_gap(const RuntimeStreamFailure& failure) { return failure.reason == "revision_gap"; }

}  // namespace

std::string runtime_stream_status_text(bool ended_cleanly, const RuntimeStreamFailure& failure) {
    if (ended_cleanly) return "Disconnected";
    if (is_revision_gap(failure)) return "Resynchronizing";
    if (failure.message.empty()) return "Connection failed";
    return "Connection failed: " + failure.message;
}

std::chrono::milliseconds runtime_stream_retry_delay(int attempts, bool ended_cleanly,
                                                     const RuntimeStreamFailure& failure) {
    if (ended_cleanly) return std::chrono::milliseconds(3000);
    if (is_revision_gap(failure)) return std::chrono::milliseconds(0);
    // The count only grows, so the clamp also keeps the product from overflowing.
    const int clamped = std::clamp(attempts, 0, 6);
    // The first failed attempt waits 250 + 500 = 750 ms; from the sixth on it is 1500 + 500 = 2000
    // ms.
    return std::chrono::milliseconds(std::min(clamped * 250, 1500) + 500);
}

bool runtime_stream_reports_issue(bool ended_cleanly, const RuntimeStreamFailure& failure, bool snapshot_received) {
    return !ended_cleanly && !is_revision_gap(failure) && !snapshot_received;
}

std::string runtime_stream_issue_reason(const RuntimeStreamFailure& failure) {
    return failure.reason.empty() ? std::string("request_failed") : failure.reason;
}

}  // namespace tovel::runtime
