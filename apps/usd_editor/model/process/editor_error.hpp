#pragma once

// An error the editor makes itself: the domain "TovelUsdEditor", a code and
// the text the status line shows. Every code the editor gives is listed in
// EditorErrorCode; the two open ranges (an HTTP status, a helper's exit
// status) pass through unchanged as the number they are, so the failure log
// line names the status the peer gave.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tovel::editor {

inline constexpr const char* kEditorErrorDomain = "TovelUsdEditor";
// A failed project-server request: the code is the HTTP status.
inline constexpr const char* kEditorHTTPErrorDomain = "TovelUsdEditorHTTP";

// The small codes. Their numbers travel in log lines ("nativeCode=") and are
// compared by the edit helper's retry logic: never renumber one.
enum class EditorErrorCode : std::int64_t {
    // The edit helper is not running; a run was cancelled; a remote stage
    // URL does not parse; a reply does not decode.
    failed = 1,
    // An edit command could not be encoded for the helper.
    commandNotEncoded = 2,
    // The edit helper stopped before answering (its exit status and the end
    // of its error output are in the text).
    helperStopped = 3,
    // The edit helper answered "ping" with a refusal.
    helperNotReady = 4,
    // The edit helper's reply line passed its 1 MiB bound.
    helperReplyTooLarge = 5,
    // A project server reply passed the request layer's cap.
    serverReplyTooLarge = 9,
};

class EditorError : public std::runtime_error {
public:
    EditorError(EditorErrorCode code, const std::string& description)
        : EditorError(static_cast<std::int64_t>(code), description) {}
    // An HTTP status (the refresh path) or a helper's exit status.
    EditorError(std::int64_t status, const std::string& description)
        : std::runtime_error(description), code_(status) {}
    std::int64_t code() const { return code_; }
    bool is(EditorErrorCode code) const {
        return domain_ == kEditorErrorDomain && code_ == static_cast<std::int64_t>(code);
    }
    const char* domain() const { return domain_; }

private:
    friend EditorError httpError(std::int64_t statusCode, const std::string& description);

    std::int64_t code_;
    const char* domain_ = kEditorErrorDomain;
};

// The error of a failed project-server request: domain "TovelUsdEditorHTTP",
// the HTTP status as its code, the caller's description as its text.
inline EditorError httpError(std::int64_t statusCode, const std::string& description) {
    EditorError error(statusCode, description);
    error.domain_ = kEditorHTTPErrorDomain;
    return error;
}

}  // namespace tovel::editor
