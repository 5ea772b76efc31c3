/*
 * Turns viewport drags into live preview values and, at the end of a drag, into batched Transform
 * edits that are published beside the edit queue. A final commit waits in pending_ until
 * flushViewportGizmoCommitIfReady() finds neither this object nor the queue busy; the batch then
 * makes a round trip on a worker thread. The reply or failure either schedules a retry, during
 * which inFlight_ stays set, or ends in endCommit(), which lets newer commits or the queue go on.
 * commitEpoch_ ties a batch and its retries to the queue's epoch, so a reset drops them.
 */
#include "apps/usd_editor/model/edits/gizmo_commits.hpp"

#include <cmath>

#include <QMetaObject>
#include <QPointer>

#include "apps/usd_editor/model/edits/helper_reply.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "libs/base/number_text.hpp"

namespace tovel::editor {

// Commas stand between values and not at the ends: three values give two commas, an empty vector
// gives empty text.
std::string gizmoValuesText(const std::vector<double>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ',';
        append_general6_text(text, values[i]);
    }
    return text;
}

GizmoCommits::GizmoCommits(Stores stores, Services services, Hooks hooks, QObject* parent)
    : QObject(parent), stores_(stores), services_(std::move(services)), hooks_(std::move(hooks)) {}

// The flush and retry tasks capture this, so each one still waiting has to be cancelled before the
// members go.
GizmoCommits::~GizmoCommits() {
    if (flushTask_) services_.scheduler.cancel(*flushTask_);
    for (Scheduler::TaskId task : retryTasks_) services_.scheduler.cancel(task);
    stopWorkInFlight();
}

void GizmoCommits::handleViewportTransformCommit(const std::string& entityPath, const std::string& propertyName,
                                                 const std::vector<double>& values,
                                                 const std::string& previewSessionId, bool final,
                                                 bool duplicateRequested) {
    if (services_.log.timingLogsEnabled()) {
        services_.log.log("Tovel editor timing gizmo transformCommit entity=" + entityPath + " property=" +
                          propertyName + " final=" + (final ? "1" : "0") + " values=" + gizmoValuesText(values));
    }
    const ProjectTransitionStore& transitions = stores_.transitions;
    // Drops the drag without a status text. A seamless transition is let through: the preview goes
    // on and the flush holds the commit until the destination is ready.
    if (stores_.history.preview() || (!transitions.seamlessWorkspaceTransitionInFlight() &&
                                      transitions.preserveViewportDuringTransition() &&
                                      transitions.stageRefreshInFlight())) {
        return;
    }
    // Checked before any values[i] is used below. Values past the third are accepted but neither
    // checked nor sent.
    if (entityPath.empty() || propertyName.empty() || values.size() < 3 || !std::isfinite(values[0]) ||
        !std::isfinite(values[1]) || !std::isfinite(values[2])) {
        return;
    }
    if (hooks_.isInstanceProxyPath && hooks_.isInstanceProxyPath(entityPath)) {
        if (hooks_.instanceProxyRefusalStatus) stores_.status.setStatus(hooks_.instanceProxyRefusalStatus(entityPath));
        return;
    }
    // For a duplicating drag, the preview and the edit both go to the copy. Without a path for the
    // copy the commit is dropped, so the original is not moved in its place.
    std::string target = entityPath;
    if (duplicateRequested) {
        std::optional<std::string> duplicate =
            hooks_.viewportDuplicatePath ? hooks_.viewportDuplicatePath(entityPath, previewSessionId) : std::nullopt;
        if (!duplicate) return;
        target = std::move(*duplicate);
    }
    if (services_.noteViewportTransformActivity) services_.noteViewportTransformActivity();
    const std::string value = gizmoValuesText({values[0], values[1], values[2]});
    // Keyed by target and property, so each step of a drag overwrites the one before it.
    stores_.livePreview.pendingValues[livePropertyPreviewKey(target, "Transform", propertyName)] = value;
    // Intermediate steps end here. A drag that reports 1, 2 and then 3 as final writes three
    // preview values but queues one edit, with 3.
    if (!final) {
        stores_.livePreview.schedulePublish();
        return;
    }
    // The last value is published at once instead of being left to the schedule, before the edit
    // is queued.
    stores_.livePreview.publishPendingValues();
    ComponentAtomicOperation operation;
    operation.kind = ComponentOperationKind::set;
    operation.entityPath = target;
    operation.componentType = "Transform";
    operation.propertyName = propertyName;
    operation.value = value;
    queueViewportGizmoCommit(operation, true);
}

// At most one flush is scheduled. A new request replaces the earlier one together with its delay.
void GizmoCommits::scheduleFlush(std::uint64_t delayNanoseconds) {
    if (flushTask_) services_.scheduler.cancel(*flushTask_);
    flushTask_ = services_.scheduler.postAfter(delayNanoseconds, [this] { flushViewportGizmoCommitIfReady(); });
}

void GizmoCommits::queueViewportGizmoCommit(const ComponentAtomicOperation& operation, bool final) {
    (void)final;  // every queued commit asks for the refresh afterwards
    // A second commit of the same key replaces the first, while different keys wait side by side.
    // Commits that arrive before the flush task runs therefore leave as one batch.
    pending_.insert_or_assign(operation.replacementKey(), operation);
    refreshAfter_ = true;
    scheduleFlush(0);
}

void GizmoCommits::flushViewportGizmoCommitIfReady() {
    flushTask_.reset();
    // Nothing waits: a drained queue asks here too, and must not touch the status.
    if (pending_.empty()) return;
    EditQueueController& queue = services_.queue;
    // No new flush is scheduled here; endCommit() or the drained queue brings the commit back.
    if (inFlight_ || queue.submitInFlight()) {
        stores_.status.setStatus("Queued transform");
        return;
    }
    const ProjectTransitionStore& transitions = stores_.transitions;
    if (transitions.seamlessWorkspaceTransitionInFlight() ||
        (transitions.preserveViewportDuringTransition() && transitions.stageRefreshInFlight())) {
        stores_.status.setStatus("Saving transform when the destination is ready");
        return;
    }
    // Edits already waiting in the queue go first. The transform stays in pending_ and gets its
    // turn once the queue has drained.
    if (!queue.pendingOperations().empty()) {
        stores_.status.setStatus("Queued transform");
        queue.submitNextOperation();
        return;
    }
    std::vector<ComponentAtomicOperation> operations;
    // The batch leaves pending_ before it is sent, so whatever is in pending_ during the round
    // trip is newer than the batch. The retry decisions below rely on that.
    for (auto& [key, operation] : pending_) operations.push_back(std::move(operation));
    pending_.clear();
    const bool refreshAfter = std::exchange(refreshAfter_, false);
    inFlight_ = true;
    // Taken once per batch and not renewed by retries, so a retry that wakes after a reset is
    // recognised as stale too.
    commitEpoch_ = queue.submissionEpoch();
    stores_.status.setStatus("Publishing transform");
    submitViewportGizmoCommit(operations, refreshAfter, 0);
}

void GizmoCommits::submitViewportGizmoCommit(const std::vector<ComponentAtomicOperation>& operations,
                                             bool refreshAfter, int attempt) {
    const EditorConfiguration& configuration = stores_.project.configuration();
    std::shared_ptr<PersistentEditClient> helper =
        services_.helper.persistentEditClient(configuration.resolvedHelperPath(configuration.editClientPath));
    // The command is built anew for each attempt. A retry after a rejection thus carries the
    // revision that the rejection brought, not the one that was refused.
    const std::string command = ComponentAtomicOperation::stdioBatchCommand(stores_.stage.revision(), operations);
    activeHelper_ = helper;
    services_.workers.start([self = QPointer<GizmoCommits>(this), target = this, helper, command, operations,
                             refreshAfter, attempt] {
        // Component sets are idempotent: the connection may resend after an unexpected exit.
        HelperReply outcome = readHelperReply([&] { return helper->submit(command, true); });
        QMetaObject::invokeMethod(
            target,
            [self, operations, refreshAfter, attempt, outcome = std::move(outcome)] {
                // droppedAfterReset() also ends the commit when it answers true, so it is asked
                // once, before either handler runs.
                if (!self || self->droppedAfterReset()) return;
                dispatchHelperReply(
                    outcome,
                    [&](const EditClientResponse& reply) {
                        self->handleViewportGizmoCommitResponse(reply, operations, refreshAfter, attempt);
                    },
                    [&](const std::exception& failure) {
                        self->handleFailure(failure, operations, refreshAfter, attempt);
                    });
            },
            Qt::QueuedConnection);
    });
}

void GizmoCommits::handleFailure(const std::exception& error, const std::vector<ComponentAtomicOperation>& operations,
                                 bool refreshAfter, int attempt) {
    activeHelper_.reset();
    // Newer waiting values make a retry pointless, since they would overwrite it. inFlight_ is
    // left set on this path, which keeps the queue and other flushes from starting during the
    // wait.
    if (refreshAfter && attempt < kMaxRetries && pending_.empty()) {
        retryViewportGizmoCommit(operations, true, attempt + 1);
        return;
    }
    // Must be cleared before endCommit(): a flush that still finds inFlight_ set reports "Queued
    // transform" and returns.
    inFlight_ = false;
    const std::string description = error.what();
    stores_.status.setStatus("Gizmo edit failed: " + description);
    if (hooks_.cancelDeferredWorkspaceSwitchForSaveFailure) {
        hooks_.cancelDeferredWorkspaceSwitchForSaveFailure(description);
    }
    if (refreshAfter) services_.scheduleStageRefresh(0.25);
    endCommit();
}

void GizmoCommits::retryViewportGizmoCommit(const std::vector<ComponentAtomicOperation>& operations,
                                            bool refreshAfter, int attempt) {
    stores_.status.setStatus("Retrying transform");
    // The commit stays in flight while the retry waits.
    const auto id = std::make_shared<Scheduler::TaskId>(0);
    *id = services_.scheduler.postAfter(
        static_cast<std::uint64_t>(attempt) * kRetryStepNanoseconds, [this, id, operations, refreshAfter, attempt] {
            retryTasks_.erase(*id);
            if (droppedAfterReset()) return;
            if (!pending_.empty()) {
                // A newer drag's values supersede the retried ones.
                inFlight_ = false;
                flushPendingViewportGizmoCommitAfterInFlight();
                return;
            }
            submitViewportGizmoCommit(operations, refreshAfter, attempt);
        });
    retryTasks_.insert(*id);
}

// Attempts 0 and 1 may be followed by another, attempt 2 may not. With previous revision 12, a
// rejection at 14 on attempt 0 is retried; one at 12, one without a revision (0), or one saying
// "no valid authored change" is final.
bool shouldRetryViewportGizmoCommit(const EditClientResponse& response, bool refreshAfter, int attempt,
                                    bool newerOperationsWaiting, std::uint64_t previousRevision) {
    return refreshAfter && attempt >= 0 && attempt <= 1 && response.revision != 0 && !newerOperationsWaiting &&
           response.revision != previousRevision &&
           path_text::asciiLowercased(response.message).find("no valid authored change") == std::string::npos;
}

void GizmoCommits::handleViewportGizmoCommitResponse(const EditClientResponse& response,
                                                     const std::vector<ComponentAtomicOperation>& operations,
                                                     bool refreshAfter, int attempt) {
    activeHelper_.reset();
    if (response.accepted) {
        inFlight_ = false;
        // An accepted reply without a revision still moves the local one on by one, from 12 to 13,
        // for example.
        stores_.stage.setRevision(response.revision != 0 ? response.revision : stores_.stage.revision() + 1);
        if (refreshAfter) {
            services_.scheduleStageRefresh(0.25);
            stores_.status.setStatus("Updated");
        }
        endCommit();
        return;
    }
    // Must be read before the next statement stores the reply's revision. Read afterwards, the two
    // would be equal and no rejection would be retried.
    const std::uint64_t previous = stores_.stage.revision();
    if (response.revision != 0) stores_.stage.setRevision(response.revision);
    inFlight_ = false;
    if (shouldRetryViewportGizmoCommit(response, refreshAfter, attempt, !pending_.empty(), previous)) {
        if (services_.log.timingLogsEnabled()) {
            services_.log.log("Vorn viewport gizmo commit rejected at revision " + std::to_string(previous) +
                              "; retrying at " + std::to_string(stores_.stage.revision()) + ": " + response.message);
        }
        // In flight again while the retry waits.
        inFlight_ = true;
        retryViewportGizmoCommit(operations, true, attempt + 1);
        return;
    }
    stores_.status.setStatus("Gizmo edit rejected: " + response.message);
    if (hooks_.cancelDeferredWorkspaceSwitchForSaveFailure) {
        hooks_.cancelDeferredWorkspaceSwitchForSaveFailure(response.message);
    }
    if (refreshAfter) services_.scheduleStageRefresh(0.25);
    endCommit();
}

// More than a test: when the epoch has moved on it logs the drop, clears the in-flight state and
// ends the commit, so the caller must return at once and touch nothing more.
bool GizmoCommits::droppedAfterReset() {
    if (commitEpoch_ == services_.queue.submissionEpoch()) return false;
    services_.log.log(kStaleEditReplyLog);
    activeHelper_.reset();
    inFlight_ = false;
    // The queue of the new scene may wait behind this commit.
    endCommit();
    return true;
}

void GizmoCommits::endCommit() {
    flushPendingViewportGizmoCommitAfterInFlight();
    // Runs after every ended commit, including failed, rejected and dropped ones, so a deferred
    // scope switch does not depend on success.
    if (hooks_.continueDeferredScopeSwitchIfReady) hooks_.continueDeferredScopeSwitchIfReady();
}

void GizmoCommits::flushPendingViewportGizmoCommitAfterInFlight() {
    if (pending_.empty()) {
        // The queue refuses to send while a gizmo commit is in flight, so with no newer commit
        // waiting it has to be started again here.
        services_.queue.submitNextOperation();
        return;
    }
    scheduleFlush(refreshAfter_ ? 0 : kCalmFlushNanoseconds);
}

// Affects commits that were not sent yet. A batch in flight, or one waiting for its retry, goes
// on.
void GizmoCommits::discardPendingCommits() {
    if (flushTask_) services_.scheduler.cancel(*flushTask_);
    flushTask_.reset();
    pending_.clear();
    refreshAfter_ = false;
}

void GizmoCommits::stopWorkInFlight() {
    // Null between round trips and while a retry waits, because both reply handlers reset it;
    // there is no helper call to interrupt then.
    if (activeHelper_) activeHelper_->interrupt();
}

}  // namespace tovel::editor
