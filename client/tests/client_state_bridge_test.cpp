// The connection state table through the flat interface: classification of
// a failed request, and every row's fields, with unknown kinds reading the
// "request_failed" row.

#include <gtest/gtest.h>

#include <string>

#include "client/client_state_bridge.h"

namespace {

// The cases fix the order of the tests. The network flag wins over everything: 200 with
// "login_required" gives 3 without it and 6 with it. A 404 alone gives 9 and needs the
// "project_not_found" code to become 5. Status or code can each lead to 7, as 503 without a code
// and 422 with "server_error" show.
TEST(ClientStateBridge, KindOfAFailedRequest) {
    struct Case {
        int32_t status;
        const char* code;
        int32_t network;
        int32_t kind;
    };
    const Case cases[] = {
        {200, "login_required", 0, 3},
        {401, "project_not_found", 0, 3},  // 401 is tested before the project codes
        {404, "project_not_found", 0, 5},
        {403, "invalid_link", 0, 4},
        {500, "network_unavailable", 0, 6},
        {503, nullptr, 0, 7},
        {422, "server_error", 0, 7},
        {422, "something_else", 0, 9},
        {422, "", 0, 9},  // an empty code matches none
        {401, nullptr, 0, 3},
        {403, nullptr, 0, 4},
        {404, nullptr, 0, 9},
        {200, "login_required", 1, 6},  // no answer at all, whatever the code says
        {0, nullptr, 1, 6},
        {404, "Project_Not_Found", 0, 9},  // codes compare exactly
        {400, "scene_load_timeout", 0, 11},
        {400, "project_context_required", 0, 10},
    };
    for (const Case& c : cases) {
        // A null code is replaced before joining, since appending a null pointer to a std::string
        // is undefined.
        SCOPED_TRACE(std::to_string(c.status) + " " + (c.code != nullptr ? c.code : "(null)"));
        EXPECT_EQ(vorn_client_state_kind(c.status, c.code, c.network), c.kind);
    }
}

// Full rows are checked for a sample of the kinds; 5 and 7 get a single field each at the end.
TEST(ClientStateBridge, RowsAndUnknownKinds) {
    // The actions are numbers, and in these rows 0 always goes with an empty label.
    struct Row {
        uint32_t kind;
        uint32_t primary, secondary;
        int32_t retryable, blocks;
        const char *code, *title, *primaryLabel, *secondaryLabel;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0, "", "", "", ""},
        {3, 1, 0, 0, 1, "login_required", "Sign in to Vorn", "Sign in", ""},
        {4, 3, 4, 0, 1, "project_access_denied", "You need access to this project", "Request Access",
         "Choose Another Project"},
        {6, 2, 0, 1, 1, "network_unavailable", "Vorn could not connect", "Retry", ""},
        {9, 2, 0, 1, 0, "request_failed", "Vorn could not complete that request", "Retry", ""},
        {11, 2, 4, 1, 1, "scene_load_timeout", "This scene is taking too long to open", "Retry",
         "Choose Another Project"},
        // Outside the table: the request_failed row.
        {12, 2, 0, 1, 0, "request_failed", "Vorn could not complete that request", "Retry", ""},
        {0xFFFFFFFFu, 2, 0, 1, 0, "request_failed", "Vorn could not complete that request", "Retry", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(vorn_client_state_primary_action(r.kind), r.primary);
        EXPECT_EQ(vorn_client_state_secondary_action(r.kind), r.secondary);
        // Both sides are reduced to true or false, so any nonzero return counts as set.
        EXPECT_EQ(vorn_client_state_retryable(r.kind) != 0, r.retryable != 0);
        EXPECT_EQ(vorn_client_state_blocks_project(r.kind) != 0, r.blocks != 0);
        // Compares the characters, not the pointers.
        EXPECT_STREQ(vorn_client_state_code(r.kind), r.code);
        EXPECT_STREQ(vorn_client_state_title(r.kind), r.title);
        EXPECT_STREQ(vorn_client_state_primary_label(r.kind), r.primaryLabel);
        EXPECT_STREQ(vorn_client_state_secondary_label(r.kind), r.secondaryLabel);
    }
    EXPECT_STREQ(vorn_client_state_icon(5), "folder");
    EXPECT_STREQ(vorn_client_state_message(7), "Your project was not changed. Try again in a moment.");
    // Runs through kinds 0 to 11 and 12, the first one outside the table. Only the presence of a
    // string is checked, not its text.
    for (uint32_t kind = 0; kind < 13; ++kind) {
        EXPECT_NE(vorn_client_state_icon(kind), nullptr);
        EXPECT_NE(vorn_client_state_message(kind), nullptr);
    }
}

}  // namespace
