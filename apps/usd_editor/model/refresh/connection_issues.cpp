/*
 * Gives every kind of request failure one form, an issue whose wording and actions come from the
 * client core's table. Replies enter through replyConnectionFailure and exceptions through
 * vornConnectionIssue, and both end in classifyConnectionIssue unless the exception already
 * carries an issue. The remaining functions inspect the exception's dynamic type to answer whether
 * sign-in is needed and what to log.
 */
#include "apps/usd_editor/model/refresh/connection_issues.hpp"

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "client/connection_state.h"

namespace tovel::editor {
namespace {

// Building a std::string from a null pointer is undefined, so a null table text becomes "".
std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

// A number with no matching action becomes none.
VornConnectionAction action(std::int32_t raw) {
    return vornConnectionActionFromRaw(raw).value_or(VornConnectionAction::none);
}

}  // namespace

VornConnectionIssue classifyConnectionIssue(int statusCode, const std::optional<std::string>& code,
                                            bool networkError, const std::optional<VornConnectionProject>& project,
                                            std::string diagnostic) {
    // An absent code is passed as "", never null: it then reads like an
    // unknown code.
    const std::string codeText = code.value_or("");
    // The kind returned here selects the table row that supplies the texts, flags and actions
    // below.
    const int kind = vorn_connection_classify(statusCode, codeText.c_str(), networkError ? 1 : 0);
    const VornConnectionDescriptor* row = vorn_connection_descriptor(static_cast<unsigned>(kind));
    VornConnectionIssue issue;
    issue.kind = row->kind;
    issue.code = text(row->code);
    issue.icon = text(row->icon);
    issue.title = text(row->title);
    issue.message = text(row->message);
    issue.primaryLabel = text(row->primary_label);
    issue.primaryAction = action(row->primary_action);
    issue.secondaryLabel = text(row->secondary_label);
    issue.secondaryAction = action(row->secondary_action);
    issue.retryable = row->retryable != 0;
    issue.blocksProject = row->blocks_project != 0;
    // Project details change the wording only when the row offers an access request; for other
    // issues the project is merely attached.
    if (issue.primaryAction == VornConnectionAction::requestAccess && project) {
        if (project->name) {
            // A blank name keeps the table's title; " Harbor " gives "Harbor needs permission".
            const std::string_view name = trimmedWhitespace(*project->name);
            if (!name.empty()) issue.title = std::string(name) + " needs permission";
        }
        if (project->requestStatus == std::optional<std::string>("pending")) {
            // A request is already waiting, so the button loses its action and its label reports
            // the state instead.
            issue.primaryAction = VornConnectionAction::none;
            issue.primaryLabel = "Access Requested";
            issue.message =
                "Your access request is pending. Choose another project while you wait for the owner to approve it.";
        }
    }
    issue.project = project;
    issue.diagnostic = std::move(diagnostic);
    return issue;
}

VornConnectionIssue vornConnectionIssue(const std::exception& error) {
    // A carried issue is returned as it is; classifying again would lose its status, code and
    // project.
    if (const auto* request = dynamic_cast<const VornClientRequestError*>(&error)) return request->issue();
    if (dynamic_cast<const NetworkTransportError*>(&error) != nullptr) {
        return classifyConnectionIssue(0, std::string("network_unavailable"), true, std::nullopt, error.what());
    }
    return classifyConnectionIssue(0, std::string("request_failed"), false, std::nullopt, error.what());
}

// Request errors are judged by their issue's action, not by a number. For the rest,
// errorNativeCode gives 0 unless the error is an EditorError, so only those can match 401.
bool isUnauthorizedError(const std::exception& error) {
    if (const auto* request = dynamic_cast<const VornClientRequestError*>(&error)) {
        return request->issue().primaryAction == VornConnectionAction::login;
    }
    return errorNativeCode(error) == 401;
}

std::string errorDomain(const std::exception& error) {
    if (dynamic_cast<const VornClientRequestError*>(&error) != nullptr) return "VornClientRequestError";
    if (dynamic_cast<const NetworkTransportError*>(&error) != nullptr) return "NetworkTransportError";
    if (const auto* editor = dynamic_cast<const EditorError*>(&error)) return editor->domain();
    return kEditorErrorDomain;
}

std::int64_t errorNativeCode(const std::exception& error) {
    if (const auto* editor = dynamic_cast<const EditorError*>(&error)) return editor->code();
    return 0;
}

std::optional<VornConnectionIssue> replyConnectionFailure(int status, std::string_view body) {
    // Not Modified is a usable answer outside the 2xx range, so it leaves before the body is read.
    if (status == 304) return std::nullopt;
    std::optional<VornErrorEnvelope> envelope;
    try {
        envelope = decode_record<VornErrorEnvelope>(body);
    } catch (const std::exception&) {
        // Not an error envelope: the status alone decides.
    }
    // A 2xx fails only with an explicit refusal: `accepted` false with code "busy" is a failure,
    // but a missing `accepted` or an empty code is a success.
    if (status >= 200 && status <= 299) {
        if (!envelope || envelope->accepted != std::optional<bool>(false) || !envelope->code ||
            envelope->code->empty()) {
            return std::nullopt;
        }
    }
    // The server's own message is preferred; without one, status 503 gives "HTTP 503".
    std::string diagnostic = envelope && envelope->message ? *envelope->message : "HTTP " + std::to_string(status);
    return classifyConnectionIssue(status, envelope ? envelope->code : std::nullopt, false,
                                   envelope ? envelope->project : std::nullopt, std::move(diagnostic));
}

}  // namespace tovel::editor
