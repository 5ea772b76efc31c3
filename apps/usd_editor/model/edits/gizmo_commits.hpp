#pragma once

// Viewport gizmo transform commits. Live commits of a drag only update the
// live preview; the final commit turns the latest value of each property
// into a Transform `set` that travels, with any other pending gizmo values,
// as one "components" line on a path of its own beside the edit queue. Only
// one gizmo batch is in flight, never together with a queued edit: each
// waits for the other. A failed or stale final commit is sent again after
// 0.08 s and 0.16 s, unless a newer drag's values are waiting by then, which
// go instead.
//
// Every delay is a task of the injected scheduler: at most one scheduled
// flush, and the retry waits, all cancelled when the commits go. The round
// trip runs on a thread of the model's WorkerThreads and comes back by a
// queued call guarded by QPointer. GUI thread only.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/edits/edit_queue_controller.hpp"
#include "apps/usd_editor/model/process/edit_helper_controller.hpp"
#include "apps/usd_editor/model/settings/editor_log.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/stores/live_property_preview_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

// A rejected final commit (`refreshAfter`) is tried again, at most as
// attempts 1 and 2, only while the server keeps moving to a new revision,
// no newer gizmo edit waits, and the message does not say "no valid
// authored change" (any case): retrying that could never succeed.
bool shouldRetryViewportGizmoCommit(const EditClientResponse& response, bool refreshAfter, int attempt,
                                    bool newerOperationsWaiting, std::uint64_t previousRevision);

class GizmoCommits : public QObject {
    Q_OBJECT
public:
    struct Stores {
        const HistoryPreviewStore& history;
        const ProjectTransitionStore& transitions;
        StatusLineStore& status;
        StageStore& stage;
        const ProjectStore& project;
        LivePropertyPreviewStore& livePreview;
    };
    struct Services {
        EditQueueController& queue;
        EditHelperController& helper;
        WorkerThreads& workers;
        Scheduler& scheduler;
        const EditorLog& log;
        std::function<void(double delaySeconds)> scheduleStageRefresh;
        std::function<void()> noteViewportTransformActivity;
    };
    struct Hooks {
        std::function<bool(const std::string& path)> isInstanceProxyPath;
        std::function<std::string(const std::string& path)> instanceProxyRefusalStatus;
        std::function<std::optional<std::string>(const std::string& sourcePath, const std::string& previewSessionId)>
            viewportDuplicatePath;
        std::function<void(const std::string& message)> cancelDeferredWorkspaceSwitchForSaveFailure;
        std::function<void()> continueDeferredScopeSwitchIfReady;
    };

    static constexpr int kMaxRetries = 2;
    static constexpr std::uint64_t kRetryStepNanoseconds = 80'000'000;
    static constexpr std::uint64_t kCalmFlushNanoseconds = 150'000'000;

    GizmoCommits(Stores stores, Services services, Hooks hooks = {}, QObject* parent = nullptr);
    ~GizmoCommits() override;
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    void handleViewportTransformCommit(const std::string& entityPath, const std::string& propertyName,
                                       const std::vector<double>& values, const std::string& previewSessionId,
                                       bool final, bool duplicateRequested);
    void queueViewportGizmoCommit(const ComponentAtomicOperation& operation, bool final);
    void flushViewportGizmoCommitIfReady();
    void submitViewportGizmoCommit(const std::vector<ComponentAtomicOperation>& operations, bool refreshAfter,
                                   int attempt);
    void retryViewportGizmoCommit(const std::vector<ComponentAtomicOperation>& operations, bool refreshAfter,
                                  int attempt);
    void handleViewportGizmoCommitResponse(const EditClientResponse& response,
                                           const std::vector<ComponentAtomicOperation>& operations, bool refreshAfter,
                                           int attempt);
    void flushPendingViewportGizmoCommitAfterInFlight();

    bool viewportGizmoCommitInFlight() const { return inFlight_; }
    // A commit is scheduled and not yet sent.
    bool viewportGizmoCommitScheduled() const { return flushTask_.has_value(); }
    const std::map<std::string, ComponentAtomicOperation>& pendingViewportGizmoOperations() const { return pending_; }

    // The transforms not yet sent are dropped, the scheduled send with them;
    // a commit in flight is left to the queue's epoch.
    void discardPendingCommits();

    void stopWorkInFlight();

private:
    void handleFailure(const std::exception& error, const std::vector<ComponentAtomicOperation>& operations,
                       bool refreshAfter, int attempt);
    void endCommit();
    // True, after ending the commit quietly, when the queue was reset since
    // the commit was sent: its answer belongs to the scene before.
    bool droppedAfterReset();
    void scheduleFlush(std::uint64_t delayNanoseconds);

    Stores stores_;
    Services services_;
    Hooks hooks_;
    std::map<std::string, ComponentAtomicOperation> pending_;
    bool refreshAfter_ = false;
    bool inFlight_ = false;
    std::uint64_t commitEpoch_ = 0;  // the queue's epoch when the commit in flight was sent
    std::optional<Scheduler::TaskId> flushTask_;
    std::set<Scheduler::TaskId> retryTasks_;
    std::shared_ptr<PersistentEditClient> activeHelper_;
};

// "%.6g" of each value joined with ",".
std::string gizmoValuesText(const std::vector<double>& values);

}  // namespace tovel::editor
