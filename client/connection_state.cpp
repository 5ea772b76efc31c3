/*
 * Maps the outcome of a failed request to a numbered connection state, and maps that number to the
 * fixed texts, icon and actions to show for it. The classifier's result is meant to be passed to
 * the descriptor lookup, which uses it directly as an index into one constant table. That table is
 * never written, so the returned pointers stay valid for the whole run and need neither freeing
 * nor locking.
 */
#include "client/connection_state.h"

#include <cstring>
#include <string_view>

namespace {

// A row's position must equal its first field and the enum value, because the lookup indexes by
// position and never searches. In row 11 the leading 2 and 4 are Retry and ChooseProject, and the
// closing 1, 1 are retryable and blocks_project. Missing texts are empty strings rather than null.
constexpr VornConnectionDescriptor kDescriptors[] = {
    {0, 0, 0, "", "circle", "", "", "", "", 0, 0},
    {1, 0, 0, "connecting", "arrow.triangle.2.circlepath", "Connecting to Vorn",
     "Your project will appear as soon as the connection is ready.", "", "", 1, 0},
    {2, 0, 0, "connected", "checkmark.circle.fill", "Connected", "", "", "", 0, 0},
    {3, 1, 0, "login_required", "person.badge.key", "Sign in to Vorn",
     "Your session may have expired. Sign in again to continue. Your work is still safe.", "Sign in", "", 0, 1},
    {4, 3, 4, "project_access_denied", "lock", "You need access to this project",
     "This project has not been shared with your account. Request access or choose another project.",
     "Request Access", "Choose Another Project", 0, 1},
    {5, 4, 0, "project_not_found", "folder", "That project is unavailable",
     "It may have been moved or deleted. Choose another project to continue.", "Choose Another Project", "", 0, 1},
    {6, 2, 0, "network_unavailable", "wifi.exclamationmark", "Vorn could not connect",
     "Check your connection, then try again. No project data was changed.", "Retry", "", 1, 1},
    {7, 2, 0, "server_error", "exclamationmark.triangle", "Vorn hit a server problem",
     "Your project was not changed. Try again in a moment.", "Retry", "", 1, 1},
    {8, 0, 0, "invalid_link", "link.badge.plus", "That Vorn link is not valid",
     "Ask the project owner for a new link, then try opening it again.", "", "", 0, 1},
    {9, 2, 0, "request_failed", "exclamationmark.triangle", "Vorn could not complete that request",
     "Nothing was changed. Try again, or return to your projects.", "Retry", "", 1, 0},
    {10, 4, 0, "project_context_required", "folder", "Choose a project",
     "Select one of your Vorn projects to continue.", "Choose Project", "", 0, 1},
    {11, 2, 4, "scene_load_timeout", "clock.badge.exclamationmark", "This scene is taking too long to open",
     "Vorn reached the project, but the scene data did not arrive. Retry now or choose another project.", "Retry",
     "Choose Another Project", 1, 1},
};
constexpr unsigned kKindCount = sizeof kDescriptors / sizeof kDescriptors[0];
// Catches an added or dropped row, but not two rows that were swapped.
static_assert(kKindCount == 12);

}  // namespace

extern "C" {

int vorn_connection_classify(int http_status, const char* error_code, int transport_failure) {
    if (transport_failure != 0) return VornConnectionStateNetworkUnavailable;
    // A string_view must not be built from null, so without a code the status alone decides. An
    // empty code is not null and takes the longer path below.
    if (error_code == nullptr) {
        if (http_status == 401) return VornConnectionStateLoginRequired;
        if (http_status == 403) return VornConnectionStateProjectAccessDenied;
        if (http_status >= 500) return VornConnectionStateServerError;
        return VornConnectionStateRequestFailed;
    }
    const std::string_view code(error_code);
    if (code == "network_unavailable") return VornConnectionStateNetworkUnavailable;
    // A 401 outranks every code tested from here on: 401 with "project_not_found" still asks for a
    // login.
    if (http_status == 401 || code == "login_required" || code == "session_expired") {
        return VornConnectionStateLoginRequired;
    }
    if (code == "project_context_required") return VornConnectionStateProjectContextRequired;
    if (code == "scene_load_timeout") return VornConnectionStateSceneLoadTimeout;
    // The order matters for 403 too: with "scene_load_timeout" it has already answered as a
    // timeout, but with "project_not_found" it ends here as access denied.
    if (http_status == 403 || code == "project_access_denied") return VornConnectionStateProjectAccessDenied;
    if (code == "project_not_found") return VornConnectionStateProjectNotFound;
    if (code == "invalid_link" || code == "invalid_deep_link") return VornConnectionStateInvalidLink;
    // Tested last so that a specific code beats a general status: 503 with "invalid_link" gives
    // InvalidLink.
    if (http_status >= 500 || code == "server_error") return VornConnectionStateServerError;
    return VornConnectionStateRequestFailed;
}

const VornConnectionDescriptor* vorn_connection_descriptor(unsigned kind) {
    // A negative int passed as the kind converts to a huge unsigned value and so also lands on row
    // 9.
    return &kDescriptors[kind < kKindCount ? kind : static_cast<unsigned>(VornConnectionStateRequestFailed)];
}

const char* vorn_connection_kind_name(unsigned kind) { return vorn_connection_descriptor(kind)->code; }

}  // extern "C"
