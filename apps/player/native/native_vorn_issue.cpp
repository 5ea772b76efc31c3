/*
 * Turns a connection state kind into the texts, actions and flags a sheet shows, by copying one
 * row of the descriptor table. The project fields and request_pending keep their defaults here.
 */
#include "apps/player/native/native_vorn_issue.hpp"

#include "client/connection_state.h"

namespace tovel::runtime {

NativeVornIssue native_vorn_issue_for_kind(std::int32_t kind) {
    // Negative kinds use row 9 as well: -1 and 12 both give it, while 11 keeps its own row.
    const unsigned row = kind < 0 || kind > 11 ? 9u : static_cast<unsigned>(kind);
    const VornConnectionDescriptor* descriptor = vorn_connection_descriptor(row);
    // A null text becomes an empty string, because std::string must not be built from a null
    // pointer.
    auto text = [](const char* value) { return value != nullptr ? std::string(value) : std::string(); };
    NativeVornIssue issue;
    issue.kind = descriptor->kind;
    issue.primary_action = descriptor->primary_action;
    issue.secondary_action = descriptor->secondary_action;
    issue.code = text(descriptor->code);
    issue.icon = text(descriptor->icon);
    issue.title = text(descriptor->title);
    issue.message = text(descriptor->message);
    issue.primary_label = text(descriptor->primary_label);
    issue.secondary_label = text(descriptor->secondary_label);
    issue.retryable = descriptor->retryable != 0;
    issue.blocks_project = descriptor->blocks_project != 0;
    return issue;
}

NativeVornIssue sign_in_failure_issue() {
    // No status and no code, only the transport error flag.
    return native_vorn_issue_for_kind(vorn_connection_classify(0, nullptr, 1));
}

std::string native_issue_alert_title(const NativeVornIssue& issue) {
    return issue.title.empty() ? std::string("Vorn could not connect") : issue.title;
}

std::string native_issue_alert_text(const NativeVornIssue& issue) {
    return issue.message.empty() ? std::string("The connection was interrupted. Your project was not changed.")
                                 : issue.message;
}

}  // namespace tovel::runtime
