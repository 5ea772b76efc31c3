#pragma once

// What went wrong with a project server request, as the user sees it: the
// classification of a status, a server code and a transport failure into an
// issue (from the client core's state table), the issue of any error, and
// the reading of a reply that may carry the server's error envelope.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "apps/usd_editor/records/connection_issue_records.hpp"

namespace tovel::editor {

// A request that got no HTTP reply at all (refused, reset, timed out): the
// network layer's failure, classified as "network_unavailable".
class NetworkTransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

VornConnectionIssue classifyConnectionIssue(int statusCode, const std::optional<std::string>& code,
                                            bool networkError, const std::optional<VornConnectionProject>& project,
                                            std::string diagnostic);

// The carried issue of a request error; "network_unavailable" for a transport
// failure; "request_failed" for anything else, with its text as diagnostic.
VornConnectionIssue vornConnectionIssue(const std::exception& error);

// A request error whose issue asks for sign-in, or any other error with code 401.
bool isUnauthorizedError(const std::exception& error);

// The error's domain and numeric code for the failure log lines.
std::string errorDomain(const std::exception& error);
std::int64_t errorNativeCode(const std::exception& error);

// The failure a reply stands for, if any: every status outside 200 to 299
// except 304, and a 2xx whose body is an error envelope with `accepted` false
// and a code.
std::optional<VornConnectionIssue> replyConnectionFailure(int status, std::string_view body);

}  // namespace tovel::editor
