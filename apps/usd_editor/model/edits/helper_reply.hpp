#pragma once

// One helper round trip's outcome as it travels from a worker thread to the
// GUI thread: the decoded reply, or the error that sending or decoding
// raised. Every round trip of the edits (queue, prim batches, gizmo commits,
// open scene) reads and hands on its outcome this one way.

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

struct HelperReply {
    std::optional<EditClientResponse> reply;
    std::exception_ptr error;
};

// Runs `send` (blocking; on a worker thread) and decodes its line as one
// EditClientResponse; any exception is kept, never thrown.
HelperReply readHelperReply(const std::function<std::string()>& send);

// Calls `onReply` with the reply, or `onFailure` with the error (anything
// that is not a std::exception becomes "Unknown edit failure").
void dispatchHelperReply(const HelperReply& outcome, const std::function<void(const EditClientResponse&)>& onReply,
                         const std::function<void(const std::exception&)>& onFailure);

}  // namespace tovel::editor
