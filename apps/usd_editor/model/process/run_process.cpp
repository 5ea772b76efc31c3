/*
 * Spawns a child without an input pipe, collects its output until it ends or the run is cancelled,
 * then reaps the child and turns its exit status into text or an exception. ProcessCancellation
 * links the running thread to the cancelling one through a flag, a signal and a wakeable
 * descriptor. ProcessRunRegistration exposes the child to it only while runProcess reads and
 * reaps.
 */
#include "apps/usd_editor/model/process/run_process.hpp"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include <QString>

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"
#include "apps/usd_editor/records/json_fields.hpp"

namespace tovel::editor {

ProcessCancellation::ProcessCancellation() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ProcessCancellation::~ProcessCancellation() {
    if (event_ >= 0) ::close(event_);
}

void ProcessCancellation::cancel() {
    const std::lock_guard guard(lock_);
    cancelled_ = true;
    if (child_ != nullptr) child_->signal(SIGTERM);
    if (event_ >= 0) {
        const std::uint64_t one = 1;
        // Nothing reads the counter back, so the descriptor stays readable once written and a
        // cancellation cannot be reset for another run.
        [[maybe_unused]] const auto written = ::write(event_, &one, sizeof one);
    }
}

bool ProcessCancellation::cancelled() const {
    const std::lock_guard guard(lock_);
    return cancelled_;
}

// Ties a running child to its cancellation for the length of the run.
class ProcessRunRegistration {
public:
    ProcessRunRegistration(ProcessCancellation* cancellation, ChildProcess* child) : cancellation_(cancellation) {
        if (cancellation_ == nullptr) return;
        const std::lock_guard guard(cancellation_->lock_);
        cancellation_->child_ = child;
        // Covers a cancel() that came after runProcess's first check but before this registration:
        // it found child_ null and had nothing to signal.
        if (cancellation_->cancelled_) child->signal(SIGTERM);
    }
    ~ProcessRunRegistration() {
        if (cancellation_ == nullptr) return;
        const std::lock_guard guard(cancellation_->lock_);
        // Cleared under the lock while the child still exists, so a late cancel() cannot signal
        // through a dangling pointer.
        cancellation_->child_ = nullptr;
    }

private:
    ProcessCancellation* cancellation_;
};

namespace {

// Decoding replaces malformed bytes with U+FFFD, so the round trip differs: a lone FF byte comes
// back as EF BF BD.
bool validUtf8(const std::string& text) {
    const QString decoded = QString::fromUtf8(text);
    return decoded.toUtf8() == QByteArray::fromStdString(text);
}

}  // namespace

std::string runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                       std::string_view authorizationToken, bool acceptJSONResponseOnFailure,
                       const std::shared_ptr<ProcessCancellation>& cancellation) {
    if (cancellation && cancellation->cancelled()) throw EditorError(EditorErrorCode::failed, "Process cancelled");
    SpawnRequest request;
    request.program = executable;
    request.arguments = arguments;
    request.environment = childEnvironment(authorizationToken);
    request.pipeInput = false;
    auto child = ChildProcess::spawn(request);
    std::string output;
    int status = -1;
    {
        const ProcessRunRegistration registration(cancellation.get(), child.get());
        const int wake = cancellation ? cancellation->descriptor() : -1;
        char chunk[65536];
        for (;;) {
            const long count = child->readOutputUnless(wake, chunk, sizeof chunk);
            if (count <= 0) break;
            output.append(chunk, static_cast<std::size_t>(count));
        }
        // A cancelled child gets SIGTERM, then SIGKILL after its grace; a
        // finished one is reaped. Neither waits for the end of its output.
        status = cancellation && cancellation->cancelled() ? child->stop() : child->wait();
    }
    // Checked again after reaping: a cancel that arrives as the child finishes discards the output
    // even when the status is 0.
    if (cancellation && cancellation->cancelled()) throw EditorError(EditorErrorCode::failed, "Process cancelled");
    if (status == 0) return validUtf8(output) ? output : std::string();
    if (acceptJSONResponseOnFailure) {
        // Decoding serves only as a test. The raw output is returned, and a decoding failure falls
        // through to the error below.
        try {
            (void)decode_record<EditClientResponse>(output);
            return output;
        } catch (...) {
        }
    }
    const std::string error = child->drainedStandardError();
    throw EditorError(status, error.empty() ? output : error);
}

}  // namespace tovel::editor
