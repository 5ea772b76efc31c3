#pragma once

// A connection or access problem as the user meets it: the state kind with
// its texts and the actions its buttons take.

#include <cstdint>
#include <string>

namespace tovel::runtime {

struct NativeVornIssue {
    std::int32_t kind = 0;
    std::int32_t primary_action = 0;    // 0 none, 1 sign in, 2 retry, 3 request access, 4 choose project
    std::int32_t secondary_action = 0;
    std::string code;
    std::string icon;
    std::string title;
    std::string message;
    std::string primary_label;
    std::string secondary_label;
    std::string project_id;
    std::string project_name;
    bool request_pending = false;
    bool retryable = false;
    bool blocks_project = false;

    // Kinds 0 to 2 are no problem.
    [[nodiscard]] bool is_failure() const { return kind >= 3; }
};

// The state table's row for `kind`; kinds from 12 up read as kind 9.
[[nodiscard]] NativeVornIssue native_vorn_issue_for_kind(std::int32_t kind);

// A browser sign-in that ended without an answer (the browser did not start,
// or no callback came in time): the issue of a request that failed without a
// response, so the sheet offers Retry.
[[nodiscard]] NativeVornIssue sign_in_failure_issue();

// The sheet's headline and explanation, with the fallbacks an empty title
// or message gets.
[[nodiscard]] std::string native_issue_alert_title(const NativeVornIssue& issue);
[[nodiscard]] std::string native_issue_alert_text(const NativeVornIssue& issue);

}  // namespace tovel::runtime
