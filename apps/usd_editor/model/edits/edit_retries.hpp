#pragma once

// Second and third attempts of an edit that a retry may cure (the helper
// closed, the server reported a transient transport problem, its revision
// moved under the edit): the edit goes back to the head of the queue, the
// helper is retired, and after attempt x 50 ms a fresh helper takes the
// queue again. Two retries per replacement key; the third failure is final
// and the caller reports it. A newer waiting edit of the same key
// supersedes the failed one instead ("Publishing latest edit"), with no
// helper restart.
//
// At most one delayed resubmission exists: scheduling another cancels it.
// The delay is a task of the injected scheduler, cancelled when the retries
// go. GUI thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "apps/usd_editor/model/edits/edit_queue_controller.hpp"
#include "apps/usd_editor/model/process/edit_helper_controller.hpp"
#include "apps/usd_editor/model/settings/editor_log.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

// The reply says the edit is in place already ("no valid authored change",
// "did not change the scene", "already up to date"; any letter case).
bool responseMeansPropertyIsAlreadyApplied(std::string_view message);
// A rejected idempotent property write is worth another try when the
// server's revision moved, or when the message names a transient failure.
bool shouldRetryPropertyResponse(const EditClientResponse& response, const AtomicOperation& operation,
                                 std::uint64_t previousRevision);

class EditRetries {
public:
    struct Stores {
        StatusLineStore& status;
        const ProjectStore& project;
    };
    struct Services {
        EditQueueController& queue;
        EditHelperController& helper;
        Scheduler& scheduler;
        const EditorLog& log;
    };

    static constexpr int kRetriesPerKey = 2;
    static constexpr std::uint64_t kRetryStepNanoseconds = 50'000'000;

    EditRetries(Stores stores, Services services) : stores_(stores), services_(services) {}
    ~EditRetries();
    EditRetries(const EditRetries&) = delete;
    EditRetries& operator=(const EditRetries&) = delete;

    // Puts the edit at the head of the queue (no submission, no optimistic
    // effect, no instance gate); refused only while history is previewed or
    // a project opens.
    void queueNext(const AtomicOperation& operation);
    // True when the retry took charge of the failed edit; false when its
    // retries are spent.
    bool schedulePropertyOperationRetry(const AtomicOperation& operation, const std::string& message);

    // Retries made so far, by replacement key (also the prim batches' keys).
    std::map<std::string, int>& operationRetryAttempts() { return attempts_; }
    const std::map<std::string, int>& operationRetryAttempts() const { return attempts_; }
    bool retryScheduled() const { return task_.has_value(); }
    // The scheduled retry never runs and the counts start again.
    void cancelRetries();

private:
    Stores stores_;
    Services services_;
    std::map<std::string, int> attempts_;
    std::optional<Scheduler::TaskId> task_;
};

}  // namespace tovel::editor
