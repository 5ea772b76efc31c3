/*
 * Pins down what happens after the runtime stream ends: how long to wait before the next attempt,
 * which status text to show and whether to report an issue. The functions work from plain values,
 * so no fixture or loaded scene is needed.
 */
#include "engine/interaction/runtime_stream_policy.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

using std::chrono::milliseconds;

TEST(RuntimeStreamPolicy, FailuresBackOffTo2000AndNeverResetWhileCleanEndsWait3000AndGapsRetryAtOnce) {
    const RuntimeStreamFailure network{14, "network_unavailable", "down"};
    const RuntimeStreamFailure gap{0, "revision_gap", "gap"};
    // The delay is 500 ms plus 250 ms per attempt, capped at 2000: attempt 1 waits 750 and attempt
    // 6 reaches the cap. Attempts count from 1, hence the index shift below.
    const int expected[] = {750, 1000, 1250, 1500, 1750, 2000, 2000, 2000};
    for (int attempt = 1; attempt <= 8; ++attempt) {
        EXPECT_EQ(runtime_stream_retry_delay(attempt, false, network), milliseconds(expected[attempt - 1])) << attempt;
        EXPECT_EQ(runtime_stream_retry_delay(attempt, false, gap), milliseconds(0)) << attempt;
        EXPECT_EQ(runtime_stream_retry_delay(attempt, true, {}), milliseconds(3000)) << attempt;
    }
    // 250 times this count does not fit in a 32-bit int, so the cap has to hold without that
    // product.
    EXPECT_EQ(runtime_stream_retry_delay(1 << 30, false, network), milliseconds(2000)) << "a huge count cannot overflow";
}

TEST(RuntimeStreamPolicy, StatusTextsAndIssueReports) {
    struct Case {
        bool clean;
        RuntimeStreamFailure failure;
        bool snapshot;
        std::string status;
        bool reports;
        std::string reason;
    };
    // An issue is reported only for an unclean end that is no revision gap and has the snapshot
    // flag unset; the two "no route" rows differ in that flag alone. An empty message drops the
    // colon from the status, and an empty reason becomes "request_failed".
    const Case cases[] = {
        {true, {}, true, "Disconnected", false, "request_failed"},
        {false, {0, "revision_gap", "gap"}, false, "Resynchronizing", false, "revision_gap"},
        {false, {14, "network_unavailable", "no route"}, false, "Connection failed: no route", true, "network_unavailable"},
        {false, {14, "network_unavailable", "no route"}, true, "Connection failed: no route", false, "network_unavailable"},
        {false, {2, "", ""}, false, "Connection failed", true, "request_failed"},
        {false, {16, "login_required", "sign in"}, false, "Connection failed: sign in", true, "login_required"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime_stream_status_text(c.clean, c.failure), c.status);
        EXPECT_EQ(runtime_stream_reports_issue(c.clean, c.failure, c.snapshot), c.reports) << c.status;
        EXPECT_EQ(runtime_stream_issue_reason(c.failure), c.reason) << c.status;
    }
}

}  // namespace
}  // namespace tovel::runtime
