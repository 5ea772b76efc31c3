/*
 * Checks the fixed table that turns an issue kind into its code, title, actions and flags, and the
 * alert wording derived from it. The cases call the lookup directly with literal kinds, so no
 * server or answer body is involved.
 */
#include "apps/player/native/native_vorn_issue.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

// row is the kind expected back. It differs from kind only in the last two cases: 12 lies past the
// known kinds and -1 below them, and both must come back as 9, the general request failure, with
// kind itself rewritten.
TEST(NativeVornIssue, RowsOfTheStateTable) {
    struct Case {
        std::int32_t kind;
        std::int32_t row;
        const char* code;
        const char* title;
        std::int32_t primary;
        std::int32_t secondary;
        const char* primary_label;
        bool retryable;
        bool blocks;
    };
    const Case cases[] = {
        {0, 0, "", "", 0, 0, "", false, false},
        {3, 3, "login_required", "Sign in to Vorn", 1, 0, "Sign in", false, true},
        {4, 4, "project_access_denied", "You need access to this project", 3, 4, "Request Access", false, true},
        {6, 6, "network_unavailable", "Vorn could not connect", 2, 0, "Retry", true, true},
        {11, 11, "scene_load_timeout", "This scene is taking too long to open", 2, 4, "Retry", true, true},
        {12, 9, "request_failed", "Vorn could not complete that request", 2, 0, "Retry", true, false},
        {-1, 9, "request_failed", "Vorn could not complete that request", 2, 0, "Retry", true, false},
    };
    for (const auto& c : cases) {
        const auto issue = native_vorn_issue_for_kind(c.kind);
        EXPECT_EQ(issue.kind, c.row) << c.kind;
        EXPECT_EQ(issue.code, c.code) << c.kind;
        EXPECT_EQ(issue.title, c.title) << c.kind;
        EXPECT_EQ(issue.primary_action, c.primary) << c.kind;
        EXPECT_EQ(issue.secondary_action, c.secondary) << c.kind;
        EXPECT_EQ(issue.primary_label, c.primary_label) << c.kind;
        EXPECT_EQ(issue.retryable, c.retryable) << c.kind;
        EXPECT_EQ(issue.blocks_project, c.blocks) << c.kind;
        // The project id and the pending flag depend on an answer's body, so a lookup by kind
        // alone must leave them at their defaults.
        EXPECT_TRUE(issue.project_id.empty());
        EXPECT_FALSE(issue.request_pending);
        // Of the rows tested, 0 is no failure and those from 3 up are.
        EXPECT_EQ(issue.is_failure(), c.row >= 3);
    }
    // Kind 0 has an empty title, yet an alert must not appear blank, so the alert functions fall
    // back to the connection wording.
    const auto none = native_vorn_issue_for_kind(0);
    EXPECT_EQ(native_issue_alert_title(none), "Vorn could not connect");
    EXPECT_EQ(native_issue_alert_text(none), "The connection was interrupted. Your project was not changed.");
    EXPECT_EQ(native_issue_alert_text(native_vorn_issue_for_kind(5)),
              "It may have been moved or deleted. Choose another project to continue.");
}

}  // namespace
}  // namespace tovel::runtime
