/*
 * Decides whether a failed property write deserves another attempt, and arranges that attempt. The
 * two free functions judge a server reply by its revision and wording;
 * schedulePropertyOperationRetry() then counts attempts per replacement key, puts the edit back at
 * the head of the queue and posts one delayed task. That task asks for a helper and calls
 * submitNextOperation(), so a retry takes the same path as a first attempt.
 */
#include "apps/usd_editor/model/edits/edit_retries.hpp"

#include <algorithm>
#include <array>

#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {
namespace {

// The message alone is lowercased, so the phrases must be written in lower case or they never
// match. An empty message matches none of them.
template <std::size_t N>
bool containsAny(std::string_view message, const std::array<std::string_view, N>& phrases) {
    const std::string lower = path_text::asciiLowercased(message);
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; });
}

}  // namespace

bool responseMeansPropertyIsAlreadyApplied(std::string_view message) {
    static constexpr std::array<std::string_view, 3> kPhrases{"no valid authored change", "did not change the scene",
                                                              "already up to date"};
    return containsAny(message, kPhrases);
}

bool shouldRetryPropertyResponse(const EditClientResponse& response, const AtomicOperation& operation,
                                 std::uint64_t previousRevision) {
    // Comes first because neither a moved revision nor a lost connection makes it right to repeat
    // a write that is not idempotent.
    if (!operationIsIdempotentPropertyWrite(operation)) return false;
    // Revision 0 means the reply carried none, and then the message decides. With previous
    // revision 7, a reply at 9 is retried whatever it says; a reply at 7 is retried for "Deadline
    // exceeded" but not for "invalid value".
    if (response.revision != 0 && response.revision != previousRevision) return true;
    static constexpr std::array<std::string_view, 6> kTransient{"unavailable", "deadline", "connection",
                                                                "transport",   "socket",   "temporarily"};
    return containsAny(response.message, kTransient);
}

EditRetries::~EditRetries() {
    // The task captures this, so it must not outlive the object.
    if (task_) services_.scheduler.cancel(*task_);
}

// An edit already put back at the head of the queue stays there; the next submitNextOperation()
// from elsewhere still sends it.
void EditRetries::cancelRetries() {
    if (task_) services_.scheduler.cancel(*task_);
    task_.reset();
    attempts_.clear();
}

void EditRetries::queueNext(const AtomicOperation& operation) {
    if (std::optional<std::string> refusal = services_.queue.admissionRefusal()) {
        stores_.status.setStatus(std::move(*refusal));
        return;
    }
    // The failed edit must have been taken out of flight before this call, otherwise it equals the
    // one in flight and is not put back.
    if (services_.queue.inFlightOperation() == operation) return;
    services_.queue.requeueAtHead(operation);
}

bool EditRetries::schedulePropertyOperationRetry(const AtomicOperation& operation, const std::string& message) {
    const std::string key = replacementKey(operation);
    const std::vector<AtomicOperation>& pending = services_.queue.pendingOperations();
    // Only an edit the queue would coalesce with this one stands in for it:
    // an enable and a set of "enabled" share a key but not a class.
    if (std::any_of(pending.begin(), pending.end(),
                    [&](const AtomicOperation& waiting) { return coalesces(waiting, operation); })) {
        // The newer value starts with a full set of retries instead of inheriting the failures of
        // the one it replaces.
        attempts_.erase(key);
        stores_.status.setStatus("Publishing latest edit");
        services_.queue.submitNextOperation();
        return true;
    }
    const auto found = attempts_.find(key);
    const int attempt = (found == attempts_.end() ? 0 : found->second) + 1;
    // The first failure gives attempt 1 and a 50 ms wait, the second attempt 2 and 100 ms. The
    // third gives 3 > 2 and returns before the helper, the queue or the count is changed.
    if (attempt > kRetriesPerKey) return false;
    attempts_[key] = attempt;
    services_.helper.retirePersistentEditClient();
    queueNext(operation);
    stores_.status.setStatus("Reconnecting live edit");
    // One task serves all keys, since it submits the head of the queue and not a particular edit.
    if (task_) services_.scheduler.cancel(*task_);
    task_ = services_.scheduler.postAfter(static_cast<std::uint64_t>(attempt) * kRetryStepNanoseconds, [this] {
        // Cleared before submitting, so retryScheduled() no longer reports a task that has begun
        // to run.
        task_.reset();
        // A fresh helper: the retired one is gone.
        const EditorConfiguration& configuration = stores_.project.configuration();
        services_.helper.persistentEditClient(configuration.resolvedHelperPath(configuration.editClientPath));
        services_.queue.submitNextOperation();
    });
    if (services_.log.timingLogsEnabled()) {
        services_.log.log("Vorn property edit retry " + std::to_string(attempt) + ": " + message);
    }
    return true;
}

}  // namespace tovel::editor
