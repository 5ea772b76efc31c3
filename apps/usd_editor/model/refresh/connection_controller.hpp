#pragma once

// The failure path of project server requests: the request layer's verdict
// on a reply, the failure of a request (one log line, the issue shown, the
// status line, the start-up sheet), and the forced sign-out. GUI thread only.
//
// A sign-out forgets the stored token and ends the session in the stores;
// the connection store's signedOut, which comes last, is where the model
// stops the refreshes and drops the results in flight.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/model/settings/editor_log.hpp"
#include "apps/usd_editor/model/stores/connection_issue_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"

namespace tovel::editor {

// What an authorised request hands back: the reply and the request layer's
// verdict on it (null when the caller reads the reply).
using AuthorizedReply = std::function<void(HttpGetResult, std::shared_ptr<const std::exception> failure)>;

class ConnectionController {
public:
    struct Stores {
        ConnectionIssueStore& connection;
        StatusLineStore& status;
        ProjectStore& project;
        UserIdentityStore& identity;
        ProjectTransitionStore& transitions;
        const StageStore& stage;
    };
    // Removes the session token stored for a project server.
    using ForgetSessionToken = std::function<void(const std::string& serverURL)>;

    ConnectionController(Stores stores, const EditorLog& log, ForgetSessionToken forgetSessionToken)
        : stores_(stores), log_(log), forgetSessionToken_(std::move(forgetSessionToken)) {}

    // Null when the caller reads the reply (2xx, or a 304), else the error to
    // fail with; the issue is shown when `publishConnectionIssue`.
    std::shared_ptr<const std::exception> registerConnectionFailureIfNeeded(const HttpGetResult& reply,
                                                                 bool publishConnectionIssue);
    // Logs the failure, shows its issue and sets the status (after `prefix`
    // and ": " when given); before the first stage of a remote project the
    // start-up sheet shows it too.
    void handleConnectionFailure(const std::exception& error, const std::optional<std::string>& prefix);
    // Forgets the stored token (when the session held one) and signs out.
    // With an expected token, only while that token is still the current one.
    void requireVornSignIn(const std::optional<std::string>& expectedSessionToken = std::nullopt);

private:
    Stores stores_;
    const EditorLog& log_;
    ForgetSessionToken forgetSessionToken_;
};

}  // namespace tovel::editor
